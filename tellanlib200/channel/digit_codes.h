#pragma once
// The sixteen digits as the boards number them, in dial words and in digit events alike:
// '0'-'9' are 0-9, 'A'-'D' are 10-13, '*' is 14 and '#' is 15.
#include <cstdint>
#include <optional>

namespace tellan {

inline constexpr char kDigitCharacters[] = "0123456789ABCD*#";

// The code of a digit character ('a'-'d' count as 'A'-'D'), or nothing for any other character.
constexpr std::optional<std::uint16_t> DigitCode(char c) {
  if (c >= 'a' && c <= 'd') c = static_cast<char>(c - 'a' + 'A');
  for (std::uint16_t code = 0; code < 16; ++code) {
    if (kDigitCharacters[code] == c) return code;
  }
  return std::nullopt;
}

// The character of a digit code 0-15, or nothing for a larger value.
constexpr std::optional<char> DigitCharacter(std::uint16_t code) {
  if (code >= 16) return std::nullopt;
  return kDigitCharacters[code];
}

}  // namespace tellan
