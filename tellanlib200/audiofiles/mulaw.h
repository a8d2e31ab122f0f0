#pragma once
// ITU-T G.711 mu-law, the sample format of SIG files, mu-law WAV files and the boards' rings.
// Stored bytes are the code with all bits inverted, as G.711 specifies.
#include <array>
#include <bit>
#include <cstdint>

namespace tellan {

namespace mulaw_detail {
constexpr std::array<int16_t, 256> MakeTable() {
  std::array<int16_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const int c = b ^ 0xFF;
    const int segment = (c >> 4) & 7;
    const int mantissa = c & 0x0F;
    const int magnitude = ((2 * mantissa + 33) << segment) - 33;
    t[b] = static_cast<int16_t>((c & 0x80) ? -4 * magnitude : 4 * magnitude);
  }
  return t;
}
}  // namespace mulaw_detail

// Expansion of a stored mu-law byte to a 16-bit linear sample: -32124 to +32124; 0xFF and 0x7F
// both give 0.
inline constexpr std::array<int16_t, 256> MuLawTable = mulaw_detail::MakeTable();

// G.711 mu-law compression of the sample's 14-bit value (the sample shifted right by 2, rounding
// toward minus infinity), returned as the stored byte. 0 gives 0xFF, 32767 gives 0x80, -32768
// gives 0x00. MuLawEncode(MuLawTable[b]) == b for every byte except 0x7F (gives 0xFF).
constexpr uint8_t MuLawEncode(int16_t sample) {
  const int x = sample >> 2;  // -8192..8191
  const bool negative = x < 0;
  int m = negative ? -x : x;
  if (m > 8158) m = 8158;
  const unsigned v = static_cast<unsigned>(m) + 33;  // 33..8191: 6 to 13 significant bits
  // The segment is where v's top bit lies (bit 5 -> 0 ... bit 12 -> 7); the mantissa is the four
  // bits below the top bit.
  const int segment = static_cast<int>(std::bit_width(v)) - 6;
  const int mantissa = static_cast<int>(v >> (segment + 1)) & 0x0F;
  const int code = segment * 16 + mantissa + (negative ? 0x80 : 0);
  return static_cast<uint8_t>(code ^ 0xFF);
}

}  // namespace tellan
