/*
 * Escapes byte strings into a one-line quoted form and reads them back. QuoteText maps byte by
 * byte; UnquoteText undoes it and consumes just the quoted part, so callers go on parsing from the
 * advanced view.
 */
#include "tellanlib200/automation/quoted_text.h"

#include "tellanlib200/automation/ascii.h"

namespace tellan {

std::string QuoteText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    // Compared as unsigned, since UTF-8 bytes would be negative in a signed char and be taken for
    // control characters. Byte 0x1B becomes \x1B.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

bool UnquoteText(std::string_view& in, std::string& text) {
  if (in.empty() || in.front() != '"') return false;
  // Collected in a local, so that `text` and `in` stay unchanged when the string turns out
  // malformed.
  std::string out;
  std::size_t i = 1;
  while (i < in.size()) {
    const char c = in[i++];
    if (c == '"') {
      text = std::move(out);
      in.remove_prefix(i);
      return true;
    }
    if (c == '\n' || c == '\r') return false;  // a quoted string never spans lines
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= in.size()) return false;
    const char e = in[i++];
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Both digits must be present before either is read.
        if (i + 2 > in.size()) return false;
        const int hi = HexDigitValue(in[i]);
        const int lo = HexDigitValue(in[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return false;  // no closing quote
}

}  // namespace tellan
