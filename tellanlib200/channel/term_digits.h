#pragma once
// Terminating digits, as plays, recordings, lists and digit collections take them: "" none, "@"
// any digit, otherwise the listed characters.
#include <cstddef>
#include <string_view>

namespace tellan {

// How a digit matches a text of terminating digits: "@" takes any digit, otherwise the digit
// must be one of the first `limit` characters. An empty text matches nothing.
enum class TermMatch { kNone, kAny, kListed };

inline TermMatch MatchTermDigits(std::string_view terms, char digit,
                                 std::size_t limit = std::string_view::npos) {
  if (terms.empty()) return TermMatch::kNone;
  if (terms == "@") return TermMatch::kAny;
  return terms.substr(0, limit).find(digit) != std::string_view::npos ? TermMatch::kListed
                                                                      : TermMatch::kNone;
}

inline bool IsTerminatingDigit(std::string_view terms, char digit) {
  return MatchTermDigits(terms, digit) != TermMatch::kNone;
}

}  // namespace tellan
