#pragma once
// Repairing a recording that was cut off (the program recording it was killed, the machine went
// down). A recording's file starts with the header of an empty recording, written when the
// recording started, and gets its final header only when it stops; a cut-off recording keeps the
// empty one in front of its sound. Its size tells how much sound it holds, so the final header
// can be written afterwards: WAV (mu-law and 16-bit linear) and GSM recordings get the header
// their stop would have written, counting the whole samples or frames present (a partial last
// sample or frame stays in the file, uncounted). A SIG recording's header never counts its sound,
// so a cut-off SIG recording is already whole.
//
// Run it on a recording no program is still writing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tellan {

enum class RecordingState {
  kNotARecording,  // the file does not start with a recording header of this library
  kCutOff,         // the header of an empty recording in front of sound: to be repaired
  kComplete,       // the header counts what the file holds (or the recording is empty)
  kSig,            // a SIG recording: its header holds no size, nothing to repair
  kOtherSize,      // a final header that counts another size than the file holds: left alone
  kTooLarge,       // more sound than a header can count
};

struct RecordingDiagnosis {
  RecordingState state = RecordingState::kNotARecording;
  int16_t format = -1;       // the recording's TxEnumFileFormat (ffWave 0 ... ffGsm610 3)
  uint32_t soundBytes = 0;   // kCutOff, kComplete: what the final header counts
  uint64_t headerBytes = 0;  // the length of the recording's header
};

// Looks at the first bytes of a file (`head`, up to 302 of them) of `fileSize` bytes.
RecordingDiagnosis DiagnoseRecording(std::span<const uint8_t> head, uint64_t fileSize);

enum class RepairResult {
  kRepaired,     // the final header was written
  kUnchanged,    // nothing to repair (see the diagnosis): the file was not written
  kCannotOpen,   // no such regular file, or it cannot be opened for writing
  kCannotWrite,  // the header could not be written
};

struct RepairReport {
  RepairResult result = RepairResult::kCannotOpen;
  RecordingDiagnosis diagnosis;
};

RepairReport RepairRecording(const std::string& path);

}  // namespace tellan
