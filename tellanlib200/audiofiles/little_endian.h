#pragma once
// Little-endian fields of the file headers. Every multi-byte field of WAV, SIG and GSM headers is
// little-endian whatever the host, so headers are built and read byte by byte.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tellan {

// b0 + b1·2^8 + b2·2^16 + b3·2^24 of the first four bytes.
constexpr uint32_t ReadLE32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

constexpr uint16_t ReadLE16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// Store a field at `offset`; the caller guarantees the field fits in `out`.
constexpr void PutLE16(std::span<uint8_t> out, size_t offset, uint16_t v) {
  out[offset] = static_cast<uint8_t>(v);
  out[offset + 1] = static_cast<uint8_t>(v >> 8);
}

constexpr void PutLE32(std::span<uint8_t> out, size_t offset, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Four ASCII characters (a chunk tag or magic) at `offset`.
constexpr void PutTag(std::span<uint8_t> out, size_t offset, const char (&tag)[5]) {
  for (size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(tag[i]);
}

// Signed 16-bit samples to and from their little-endian bytes (out holds 2 × in.size() bytes).
inline void StoreSamplesLE(std::span<const int16_t> in, uint8_t* out) {
  for (int16_t s : in) {
    const auto u = static_cast<uint16_t>(s);
    *out++ = static_cast<uint8_t>(u);
    *out++ = static_cast<uint8_t>(u >> 8);
  }
}

inline void LoadSamplesLE(const uint8_t* in, std::span<int16_t> out) {
  for (int16_t& s : out) {
    s = static_cast<int16_t>(ReadLE16(in));
    in += 2;
  }
}

}  // namespace tellan
