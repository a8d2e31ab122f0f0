#pragma once
// The two WAV header images the library writes, and the fixed-offset view of a 46-byte header
// that the simple WAV readers use.
//
// WaveHeader (46 bytes): RIFF, WAVE, an 18-byte fmt chunk (extra format bytes 0), data.
// WaveFactHeader (58 bytes): the linear WaveHeader's fmt part, then a fact chunk holding the
// number of samples, then data. Audio is always 8000 samples per second, one channel.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tellan {

inline constexpr size_t kWaveHeaderSize = 46;
inline constexpr size_t kWaveFactHeaderSize = 58;
using WaveHeader = std::array<uint8_t, kWaveHeaderSize>;
using WaveFactHeader = std::array<uint8_t, kWaveFactHeaderSize>;

// The two sample kinds of a WaveHeader.
enum class WaveSamples {
  kMuLaw,   // format tag 7, 8000 bytes per second, block align 1, 8 bits
  kLinear,  // format tag 1, 16000 bytes per second, block align 2, 16 bits
};

inline constexpr uint16_t kFormatTagLinear = 1;
inline constexpr uint16_t kFormatTagMuLaw = 7;

// The most data bytes each header can describe: its RIFF size (data + 38, data + 50) is 32 bits.
// A writer that would go beyond stops rather than let a size wrap round.
inline constexpr uint64_t kMaxWaveDataBytes = UINT32_MAX - 38;
inline constexpr uint64_t kMaxWaveFactDataBytes = UINT32_MAX - 50;

// The final header of a file with `dataBytes` bytes of samples: RIFF size dataBytes + 38.
WaveHeader MakeWaveHeader(WaveSamples kind, uint32_t dataBytes);
// The final header of a linear file with `dataBytes` bytes of samples: RIFF size dataBytes + 50,
// fact value dataBytes / 2.
WaveFactHeader MakeWaveFactHeader(uint32_t dataBytes);

// What a conversion writes before its samples, while the length is unknown: the same header
// with every size field (RIFF size, fact value, data size) 0. It stays in a file whose
// conversion failed.
WaveHeader MakeWaveHeaderPlaceholder(WaveSamples kind);
WaveFactHeader MakeWaveFactHeaderPlaceholder();

// The fields of a 46-byte WAV header taken at their fixed offsets, without any check. Readers
// that do not scan for chunks (Wave2Sig, playback) decide on these.
struct FixedWaveFields {
  uint32_t riffSize = 0;       // offset 4
  uint32_t fmtSize = 0;        // offset 16
  uint16_t formatTag = 0;      // offset 20
  uint16_t channels = 0;       // offset 22
  uint32_t samplesPerSec = 0;  // offset 24
  uint32_t bytesPerSec = 0;    // offset 28
  uint16_t blockAlign = 0;     // offset 32
  uint16_t bitsPerSample = 0;  // offset 34
  uint32_t dataBytes = 0;      // offset 42
};
FixedWaveFields ReadFixedWaveFields(const WaveHeader& header);

}  // namespace tellan
