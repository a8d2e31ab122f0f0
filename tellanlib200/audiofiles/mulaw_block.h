#pragma once
// Mu-law compression of many samples at once, for the conversions and the recordings: the same
// bytes as MuLawEncode, sample for sample.
#include <cstddef>
#include <cstdint>

namespace tellan {

// Compresses `count` 16-bit little-endian samples at `le` (2 * count bytes) into `count` stored
// mu-law bytes at `out`. The two ranges do not overlap.
void MuLawEncodeSamplesLE(const std::uint8_t* le, std::size_t count, std::uint8_t* out);

}  // namespace tellan
