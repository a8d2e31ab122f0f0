#pragma once
// GsmHeader (302 bytes): 256 spaces, then a RIFF header with form type "GSM6" whose fmt fields
// describe the decoded audio (16-bit linear, 8000 samples per second, one channel), then "data"
// and a size. 33-byte GSM 06.10 frames follow. Readers look only at "GSM6" (playback) or skip
// the 302 bytes (GsmToWave); the two size fields are informative.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tellan {

inline constexpr size_t kGsmHeaderSize = 302;
inline constexpr size_t kGsmFrameBytes = 33;
inline constexpr size_t kGsmFrameSamples = 160;
using GsmHeader = std::array<uint8_t, kGsmHeaderSize>;

// The fmt chunk size field says 14 in files from WaveToGsm and 18 in recordings; all 302 bytes
// are written either way.
inline constexpr uint32_t kGsmFmtSizeConverted = 14;
inline constexpr uint32_t kGsmFmtSizeRecorded = 18;

GsmHeader MakeGsmHeader(uint32_t fmtSize, uint32_t riffSize, uint32_t dataSize);

// True when a header image is a GSM file's: "GSM6" at offset 264.
bool HasGsmSignature(const GsmHeader& header);

}  // namespace tellan
