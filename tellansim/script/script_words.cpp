#include "tellansim/script/script_words.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "tellanlib200/automation/ascii.h"
#include "tellanlib200/automation/quoted_text.h"

namespace tellan::ctl {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An integer: optional sign, then decimal digits or 0x and hex digits. Beyond 32 bits the value
// goes on as a double, so 5000000000 still reaches the member and fails there as an overflow.
std::optional<Variant> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  double magnitude = 0;
  for (char c : text) {
    const int digit = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
  }
  const double value = negative ? -magnitude : magnitude;
  if (value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return Variant(static_cast<std::int32_t>(value));
  }
  return Variant(value);
}

// A decimal number with a point and at least one digit: 1.5, -2., .25 (no exponent).
std::optional<Variant> ParseDecimal(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : body) {
    if (IsDigit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (points != 1 || digits == 0) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return Variant(text.front() == '-' ? -value : value);
}

std::string FormatDouble(double value) {
  // Plain digits, never an exponent (which the reader does not take): the shortest fixed form
  // that reads back to the same double. 1e308 and 5e-324 take about 330 characters.
  char buffer[400];
  const auto [end, ec] =
      std::isfinite(value)
          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
          : std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // Keep the point so the value reads back as a decimal number rather than an integer.
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// An array of 16-bit integers: [] or [v, v, ...], each v an integer of -32768..32767.
std::optional<Variant> ParseArray(std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::vector<std::int16_t> values;
  const auto trim = [](std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
  };
  if (trim(text).empty()) return Variant(SafeArray::Vector({}));
  while (true) {
    const std::size_t comma = text.find(',');
    const auto value = ParseInteger(trim(text.substr(0, comma)));
    if (!value || value->Type() != VT_I4 ||
        value->I4() < std::numeric_limits<std::int16_t>::min() ||
        value->I4() > std::numeric_limits<std::int16_t>::max()) {
      return std::nullopt;
    }
    values.push_back(static_cast<std::int16_t>(value->I4()));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return Variant(SafeArray::Vector(std::move(values)));
}

}  // namespace

std::string ErrorLine(const ShellError& error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.code));
  return "error " + std::string(code) + ' ' + error.text;
}

bool SplitWords(std::string_view line, std::vector<Word>& words, std::string& error) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    Word word;
    if (line[i] == '"') {
      std::string_view rest = line.substr(i);
      if (!UnquoteText(rest, word.text)) {
        error =
            "unterminated string or bad escape (use \\\" and \\\\): " + std::string(line.substr(i));
        return false;
      }
      word.quoted = true;
      i = line.size() - rest.size();
      if (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
        error = "a string must be followed by a blank: " + std::string(line.substr(i));
        return false;
      }
    } else if (line[i] == '[') {
      // An array is one word, blanks and all, up to its closing bracket.
      const std::size_t close = line.find(']', i);
      if (close == std::string_view::npos) {
        error = "an array without its closing ]: " + std::string(line.substr(i));
        return false;
      }
      word.text = std::string(line.substr(i, close + 1 - i));
      i = close + 1;
      if (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
        error = "an array must be followed by a blank: " + std::string(line.substr(i));
        return false;
      }
    } else {
      const std::size_t start = i;
      while (i < line.size() && !IsBlank(line[i]) && line[i] != '#' && line[i] != '"') ++i;
      if (i < line.size() && line[i] == '"') {
        error = "a string must be preceded by a blank: " + std::string(line.substr(start));
        return false;
      }
      word.text = std::string(line.substr(start, i - start));
    }
    words.push_back(std::move(word));
  }
  return true;
}

std::optional<Variant> ParseValue(const Word& word) {
  if (word.quoted) return Variant(word.text);
  if (EqualsIgnoreCase(word.text, "true")) return Variant(true);
  if (EqualsIgnoreCase(word.text, "false")) return Variant(false);
  if (!word.text.empty() && word.text.front() == '[') return ParseArray(word.text);
  if (word.text.find('.') != std::string::npos) return ParseDecimal(word.text);
  return ParseInteger(word.text);
}

std::string FormatValue(const Variant& value) {
  const Variant& v = value.Deref();
  switch (v.Type()) {
    case VT_EMPTY: return "(nothing)";
    case VT_I2: return std::to_string(v.I2());
    case VT_I4: return std::to_string(v.I4());
    case VT_R8: return FormatDouble(v.R8());
    case VT_BSTR: return QuoteText(v.Bstr());
    case VT_BOOL: return static_cast<bool>(v.Bool()) ? "true" : "false";
    case VT_ARRAY | VT_I2: {
      std::string text = "[";
      const char* separator = "";
      for (std::int16_t sample : v.Array().Data()) {
        text += separator;
        text += std::to_string(sample);
        separator = ", ";
      }
      return text + "]";
    }
    default: return v.ToDebugString();
  }
}

}  // namespace tellan::ctl
