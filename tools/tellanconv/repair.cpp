/*
 * Completes the headers of recordings that were cut off and gives each file one line and one
 * status. Repair runs RepairOne over the list; RepairOne leaves the work to RepairRecording and
 * turns its result into a message. When a file cannot be opened for writing, a read-only diagnosis
 * decides whether writing was needed at all.
 */
#include "tools/tellanconv/repair.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/recording_repair.h"
#include "tools/tellanconv/tellanconv.h"

namespace tellan::conv {

namespace {

// Any value but 0, 1 and 2 is called GSM, so the name means something only when a recording was
// found; the last message in RepairOne leaves it out.
const char* KindName(int16_t format) {
  switch (format) {
    case 0: return "mu-law WAV";
    case 1: return "SIG";
    case 2: return "16-bit WAV";
    default: return "GSM";
  }
}

// What a file that cannot be opened for writing holds, read without writing (a recording on a
// read-only disk may well be complete); nullopt when it cannot be read either.
std::optional<RecordingDiagnosis> DiagnoseReadOnly(const std::string& path) {
  File file = File::OpenForReading(path);
  if (!file.IsOpen()) return std::nullopt;
  std::array<uint8_t, 302> head{};
  const size_t got = file.Read(head);
  const std::optional<uint64_t> size = file.Size();
  if (!size) return std::nullopt;
  // Only the bytes read are passed on, so the zeros behind a short file are not taken for header
  // fields.
  return DiagnoseRecording(std::span(head.data(), got), *size);
}

// One file: the line it gets and its exit status.
int RepairOne(const std::string& path, std::ostream& out, std::ostream& err) {
  RepairReport report = RepairRecording(path);
  if (report.result == RepairResult::kCannotOpen && !IsSpecialFile(path)) {
    const int openError = errno;
    // Nothing to repair needs no writing: only a cut-off recording fails for want of it.
    const auto diagnosis = DiagnoseReadOnly(path);
    // Any other state replaces the failure: a complete recording then ends with 0 and a file that
    // is no recording with 3, while a cut-off one keeps status 1.
    if (diagnosis && diagnosis->state != RecordingState::kCutOff) {
      report = RepairReport{RepairResult::kUnchanged, *diagnosis};
    }
    // The second open and its reads may have changed errno, while the message below must give the
    // reason the first open failed.
    errno = openError;
  }
  const RecordingDiagnosis& d = report.diagnosis;
  const std::string kind = KindName(d.format);
  switch (report.result) {
    case RepairResult::kCannotOpen:
      if (IsSpecialFile(path)) {
        err << "tellanconv: " << path
            << ": not a regular file (a folder, device, FIFO or socket)\n";
      } else {
        err << "tellanconv: " << path << ": cannot open for writing: " << std::strerror(errno)
            << "\n";
      }
      return 1;
    case RepairResult::kCannotWrite:
      err << "tellanconv: " << path << ": cannot write the header: " << std::strerror(errno)
          << "\n";
      return 2;
    case RepairResult::kRepaired:
      out << path << ": repaired " << kind << " recording, " << d.soundBytes << " bytes of sound\n";
      return 0;
    // Goes on to the second switch, where the state tells why nothing was written.
    case RepairResult::kUnchanged: break;
  }
  switch (d.state) {
    case RecordingState::kComplete:
      out << path << ": " << kind << " recording already complete, " << d.soundBytes
          << " bytes of sound\n";
      return 0;
    case RecordingState::kSig:
      out << path << ": SIG recording, whose header never counts its sound: nothing to repair\n";
      return 0;
    case RecordingState::kOtherSize:
      err << "tellanconv: " << path << ": " << kind
          << " recording whose header counts another size than the file holds, but not an empty "
             "one: left as it is\n";
      return 3;
    case RecordingState::kTooLarge:
      err << "tellanconv: " << path << ": more sound than a " << kind
          << " header can count: left as it is\n";
      return 3;
    case RecordingState::kCutOff:  // repaired above
    case RecordingState::kNotARecording: break;
  }
  err << "tellanconv: " << path << ": not a WAV, SIG or GSM recording of this library\n";
  return 3;
}

}  // namespace

int Repair(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  if (files.empty()) {
    err << "tellanconv: repair: needs at least one file\n";
    return kUsageError;
  }
  int status = 0;
  for (const std::string& file : files) {
    const int code = RepairOne(file, out, err);
    // Keeps the first failure while later files still run: codes 0, 3 and 1 return 3.
    if (status == 0) status = code;
  }
  return status;
}

}  // namespace tellan::conv
