#pragma once
// The two files of a phrase, written from its speech (8000 samples per second, mono, 16-bit).
//
// WAV: a 46-byte mu-law WaveHeader, then silence up to byte 92, then the speech in mu-law. A play
// of a WAV file starts at byte 92 whatever its header's length, so nothing before it is heard;
// the silent lead-in keeps the first syllable.
// SIG: made by the library's own Wave2Sig from a 46-byte-header linear WAV of the speech followed
// by 64 silent samples (Wave2Sig leaves the last 64 samples of its source out). Its sound starts
// right after the 138-byte header.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tellan::stock {

inline constexpr std::size_t kWavSoundStart = 92;
inline constexpr std::size_t kSigDroppedSamples = 64;

bool WriteStockWav(const std::string& path, std::span<const std::int16_t> speech,
                   std::string* error);

// `scratch` is a path for the linear WAV that Wave2Sig reads; it is left behind.
bool WriteStockSig(const std::string& path, const std::string& scratch,
                   std::span<const std::int16_t> speech, std::string* error);

}  // namespace tellan::stock
