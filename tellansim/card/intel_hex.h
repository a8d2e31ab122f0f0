#pragma once
// A small reader of the DSP firmware's Intel HEX text, so the simulated DSP can tell whether its
// memory holds a valid image. Addresses are DSP word addresses; data bytes form 16-bit words,
// high byte first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tellan::sim {

struct HexWord {
  std::uint32_t address = 0;
  std::uint16_t value = 0;
};

struct HexImage {
  std::vector<HexWord> words;  // in text order
  std::size_t records = 0;     // all records, end-of-file records included
  std::size_t dataRecords = 0;
  std::size_t badChecksums = 0;  // records whose checksum does not match
  std::string_view trailer;      // the text after the last record ("***")
};

// Reads records (":" count address type data checksum) one after the other until the text no
// longer starts with ':'. Nullopt on a malformed record: a non-hex digit, a truncated record,
// an odd byte count, or a record type other than 00 (data) and 01 (end of file).
std::optional<HexImage> ParseIntelHex(std::string_view text);

}  // namespace tellan::sim
