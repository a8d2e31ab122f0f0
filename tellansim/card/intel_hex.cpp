/*
 * Turns Intel HEX text into addressed 16-bit words in a single pass, each field being read by a
 * helper that fails on a bad digit or the end of the text. A malformed record gives up the whole
 * parse, but a wrong checksum is only counted, so callers that care must look at badChecksums. The
 * trailer is a view into the caller's text and lives no longer than it.
 */
#include "tellansim/card/intel_hex.h"

namespace tellan::sim {

namespace {

// Reads 2 * bytes hex digits at `pos` as a big-endian number; nullopt on a bad or missing digit.
std::optional<std::uint32_t> ReadHex(std::string_view text, std::size_t pos, std::size_t bytes) {
  if (pos + 2 * bytes > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 2 * bytes; ++i) {
    const char c = text[pos + i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::optional<HexImage> ParseIntelHex(std::string_view text) {
  HexImage image;
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ':') {
    const auto count = ReadHex(text, pos + 1, 1);
    const auto address = ReadHex(text, pos + 3, 2);
    const auto type = ReadHex(text, pos + 7, 1);
    if (!count || !address || !type || *count % 2 != 0 || *type > 1) return std::nullopt;
    // All bytes of a record, checksum included, add up to 0 modulo 256: count 02, address 0000,
    // type 00 and data 1234 sum to 0x48, so the checksum is B8.
    std::uint32_t sum = *count + (*address >> 8) + (*address & 0xFF) + *type;
    std::size_t at = pos + 9;
    for (std::uint32_t i = 0; i < *count / 2; ++i, at += 4) {
      const auto word = ReadHex(text, at, 2);
      if (!word) return std::nullopt;
      if (*type == 0) {
        image.words.push_back({*address + i, static_cast<std::uint16_t>(*word)});
      }
      sum += (*word >> 8) + (*word & 0xFF);
    }
    const auto checksum = ReadHex(text, at, 1);
    if (!checksum) return std::nullopt;
    if (((sum + *checksum) & 0xFF) != 0) ++image.badChecksums;
    ++image.records;
    if (*type == 0) ++image.dataRecords;
    // The next ':' must follow at once; a line break here ends the loop.
    pos = at + 2;
  }
  image.trailer = text.substr(pos);
  return image;
}

}  // namespace tellan::sim
