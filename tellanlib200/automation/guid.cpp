/*
 * Converts a Guid to and from its 38-character braced text. Parse checks the length and
 * punctuation, then reads the fields from left to right through ReadHex and gives up at the first
 * bad digit. ToString writes the same layout, so its output parses back to an equal Guid.
 */
#include "tellanlib200/automation/guid.h"

#include <cstdio>

#include "tellanlib200/automation/ascii.h"

namespace tellan {
namespace {

// Reads `digits` hex digits at text[pos]; false on any other character.
bool ReadHex(std::string_view text, std::size_t pos, int digits, std::uint64_t& value) {
  // Cleared because Parse passes the same variable for each field.
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int v = HexDigitValue(text[pos + i]);
    if (v < 0) return false;
    value = value << 4 | static_cast<unsigned>(v);
  }
  return true;
}

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  Guid g;
  std::uint64_t v = 0;
  if (!ReadHex(text, 1, 8, v)) return std::nullopt;
  g.data1 = static_cast<std::uint32_t>(v);
  if (!ReadHex(text, 10, 4, v)) return std::nullopt;
  g.data2 = static_cast<std::uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return std::nullopt;
  g.data3 = static_cast<std::uint16_t>(v);
  for (int i = 0; i < 8; ++i) {
    // Steps over the dash at 24: i = 1 reads at 22, i = 2 at 25 and i = 7 at 35, just before the
    // closing brace.
    const std::size_t pos = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
    if (!ReadHex(text, pos, 2, v)) return std::nullopt;
    g.data4[i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

std::string Guid::ToString() const {
  // 38 characters and the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2], data4[3],
                data4[4], data4[5], data4[6], data4[7]);
  return text;
}

}  // namespace tellan
