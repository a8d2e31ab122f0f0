#pragma once
// The final header of a recording, written over the first bytes of the file when it stops (or
// when a write to it fails).
#include <cstdint>
#include <vector>

#include "tellanlib200/audiofiles/file.h"

namespace tellan {

// TxEnumFileFormat's values; audiofiles sits below the layer that defines the enumeration.
inline constexpr int16_t kFormatWave = 0;
inline constexpr int16_t kFormatSig = 1;
inline constexpr int16_t kFormatWavePcm = 2;
inline constexpr int16_t kFormatGsm610 = 3;

// `format` is the recording's TxEnumFileFormat value (the type library's enumeration, defined
// with the other type-library enumerations): ffWave 0, ffSig 1, ffWavePCM 2, ffGsm610 3.
//
// The header image for a recording of `bytesAfterHeader` bytes (N; frame bytes for GSM):
//   ffWave, ffWavePCM: the 46-byte WaveHeader of the matching kind, data N, RIFF size N + 38;
//   ffGsm610: the 302-byte GsmHeader with fmt size 18, data N / 2, RIFF size N / 2 + 38;
//   ffSig: empty (a SIG recording keeps the SigRecordingHeader it started with);
//   any other value: empty.
std::vector<uint8_t> RecordingHeaderImage(uint32_t bytesAfterHeader, int16_t format);

// Rewinds `file` and writes RecordingHeaderImage over its first bytes; the file is left just
// after the header. The caller must have ended every other writer of the file. Returns false when
// the header could not be written (callers of the recording path do not report it).
bool WriteRecordingHeader(File& file, uint32_t bytesAfterHeader, int16_t format);

}  // namespace tellan
