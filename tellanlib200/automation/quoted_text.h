#pragma once
// The quoted-string form that the registry file and the property bag text share.
//
// A string is written between double quotes; backslash, double quote, newline, carriage return
// and tab are written \\ \" \n \r \t, every other byte below 0x20 and 0x7F as \xHH (two hex
// digits), and all remaining bytes (UTF-8 sequences included) as they are. The quoted form
// therefore never spans lines, and any byte string survives a round trip.
#include <string>
#include <string_view>

namespace tellan {

std::string QuoteText(std::string_view text);

// Reads one quoted string at the very start of `in`. On success stores its text, advances `in`
// past the closing quote and returns true; on a malformed string returns false and leaves `in`.
bool UnquoteText(std::string_view& in, std::string& text);

}  // namespace tellan
