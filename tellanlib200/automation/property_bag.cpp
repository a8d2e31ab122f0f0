/*
 * Keeps named values in a vector in the order they were added and turns them into a strict
 * line-based text and back. Locate does the name lookup that Write, Find and Remove build on; Read
 * goes through Find and leaves conversion to ChangeType. ToText emits a header and one line per
 * entry. FromText cuts the text into lines, lets LineReader split each one and ParseValue build
 * its value; a defect ends in Bad, which throws, so the half-filled local bag is dropped and the
 * caller gets nothing.
 */
#include "tellanlib200/automation/property_bag.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "tellanlib200/automation/ascii.h"
#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/quoted_text.h"

namespace tellan {
namespace {

constexpr std::string_view kHeader = "tellan-property-bag 1";

template <class Number>
void AppendNumber(std::string& out, Number value) {
  // Forty characters hold the longest result for the number types used here (a double such as
  // -1.7976931348623157e+308 takes 24), so the error code is not looked at.
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// The special values are spelled here because to_chars may add a sign or a suffix to a NaN, and
// ParseDouble accepts just these three words.
void AppendDouble(std::string& out, double value) {
  if (std::isnan(value))
    out += "nan";
  else if (std::isinf(value))
    out += value > 0 ? "inf" : "-inf";
  else
    AppendNumber(out, value);  // shortest form that reads back exactly
}

// Reads the blank-separated items of one line.
class LineReader {
 public:
  // The line is viewed, not copied, so its text must outlive the reader and the words it hands
  // out.
  explicit LineReader(std::string_view line) : rest_(line) {}

  bool AtEnd() {
    SkipBlanks();
    return rest_.empty();
  }
  // A string must be followed by a blank or the end of the line: "Gain"R8 is refused even though
  // its quotes match. In that case the reader has already moved past the string, so the caller
  // must give up on the line.
  std::optional<std::string> Quoted() {
    SkipBlanks();
    std::string text;
    if (!UnquoteText(rest_, text)) return std::nullopt;
    if (!rest_.empty() && !IsBlank(rest_.front())) return std::nullopt;
    return text;
  }
  // At the end of the line this gives an empty word, which ParseWhole refuses; that is how a
  // missing value is noticed.
  std::string_view Word() {
    SkipBlanks();
    std::size_t n = 0;
    while (n < rest_.size() && !IsBlank(rest_[n])) ++n;
    const std::string_view word = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return word;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

// The whole word must be used up and the number must fit the type: for int16_t, "12x" fails on the
// leftover x and "40000" on the range. After a failure `value` may still have been changed ("12x"
// leaves 12), so use it only on true.
template <class Number>
bool ParseWhole(std::string_view word, Number& value) {
  if (word.empty()) return false;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

bool ParseDouble(std::string_view word, double& value) {
  if (word == "nan") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (word == "inf") {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (word == "-inf") {
    value = -std::numeric_limits<double>::infinity();
    return true;
  }
  // from_chars would also take "infinity" and "nan(...)": only our own spellings are valid.
  for (char c : word) {
    // Decimal numbers, exponent included, contain neither letter, so no ordinary number is lost by
    // this test.
    if (c == 'i' || c == 'I' || c == 'n' || c == 'N') return false;
  }
  return ParseWhole(word, value);
}

// "[3@0]" or "[2@1,4@0]".
bool ParseBounds(std::string_view word, std::vector<SafeArrayBound>& bounds) {
  // The size test comes first because front() and back() must not be called on an empty view.
  if (word.size() < 2 || word.front() != '[' || word.back() != ']') return false;
  word = word.substr(1, word.size() - 2);
  if (word.empty()) return true;  // an array without dimensions
  while (true) {
    const std::size_t comma = word.find(',');
    const std::string_view item = word.substr(0, comma);
    const std::size_t at = item.find('@');
    SafeArrayBound b;
    // For "2@1,4@0" the first round stores 2 elements from lower bound 1, the second 4 elements
    // from 0. A trailing comma leaves an empty item, which has no '@' and fails here.
    if (at == std::string_view::npos || !ParseWhole(item.substr(0, at), b.elements) ||
        !ParseWhole(item.substr(at + 1), b.lowerBound)) {
      return false;
    }
    bounds.push_back(b);
    if (comma == std::string_view::npos) return true;
    word.remove_prefix(comma + 1);
  }
}

[[noreturn]] void Bad(std::size_t line, const std::string& what) {
  throw AutomationError(E_INVALIDARG, "property bag line " + std::to_string(line) + ": " + what);
}

// `lineLength` bounds the array size: every element takes at least two characters, so a short
// line can never make the reader allocate a huge array.
Variant ParseValue(LineReader& in, std::string_view type, std::size_t line,
                   std::size_t lineLength) {
  // No word is consumed, so anything after EMPTY is caught by the AtEnd test in FromText.
  if (type == "EMPTY") return Variant();
  if (type == "BSTR") {
    std::optional<std::string> text = in.Quoted();
    if (!text) Bad(line, "bad string");
    return Variant(std::move(*text));
  }
  if (type == "ARRAY_I2") {
    std::vector<SafeArrayBound> bounds;
    if (!ParseBounds(in.Word(), bounds)) Bad(line, "bad array bounds");
    // An array with a dimension of no elements has none at all, however long the others.
    const bool none = std::any_of(bounds.begin(), bounds.end(),
                                  [](const SafeArrayBound& b) { return b.elements == 0; });
    std::size_t count = bounds.empty() || none ? 0 : 1;
    for (const SafeArrayBound& b : bounds) {
      // A zero dimension would make the division below divide by zero.
      if (none) break;
      // Dividing before multiplying keeps the product from overflowing. With a line of 40
      // characters, [5@0,9@0] passes at 5 (1 <= 40/5) and fails at 9, because 5 > 40/9 = 4.
      if (count > lineLength / b.elements) Bad(line, "more elements than given");
      count *= b.elements;
    }
    SafeArray array;
    try {
      array = SafeArray(std::move(bounds));
    } catch (const AutomationError& e) {
      // Rethrown through Bad so that a refusal by SafeArray also carries the line number.
      Bad(line, e.description());
    }
    // The bounds decide how many words are read. Too few give an empty word and fail here; surplus
    // ones stay in the line and fail the AtEnd test in FromText.
    for (std::int16_t& element : array.Data()) {
      if (!ParseWhole(in.Word(), element)) Bad(line, "bad or missing array element");
    }
    return Variant(std::move(array));
  }
  const std::string_view word = in.Word();
  if (type == "I2") {
    std::int16_t v;
    if (ParseWhole(word, v)) return Variant(v);
  } else if (type == "I4") {
    std::int32_t v;
    if (ParseWhole(word, v)) return Variant(v);
  } else if (type == "R8") {
    double v;
    if (ParseDouble(word, v)) return Variant(v);
  } else if (type == "BOOL") {
    if (word == "true") return Variant(true);
    if (word == "false") return Variant(false);
  } else {
    Bad(line, "unknown type \"" + std::string(type) + "\"");
  }
  // Reached when the type is known but its word did not parse, as with I2 40000.
  Bad(line, "bad " + std::string(type) + " value");
}

}  // namespace

std::vector<PropertyBag::Entry>::const_iterator PropertyBag::Locate(std::string_view name) const {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (EqualsIgnoreCase(it->name, name)) return it;
  }
  return entries_.end();
}

void PropertyBag::Write(std::string_view name, const Variant& value) {
  // The checks and the copy work on the value behind a reference, so the bag does not depend on
  // the caller's variable afterwards.
  const Variant& v = value.Deref();
  if (name.empty() || v.IsMissing() || v.IsByRef()) {
    throw AutomationError(E_INVALIDARG, "property bag: empty name or value without a type");
  }
  const auto it = Locate(name);
  if (it != entries_.end()) {
    // Locate yields a const iterator, so the entry is reached by index to be changed. Its name is
    // left alone and keeps its first spelling.
    entries_[static_cast<std::size_t>(it - entries_.begin())].value = v;
  } else {
    entries_.push_back({std::string(name), v});
  }
}

// The pointer leads into the vector: adding a property, Remove or Clear can make it invalid.
const Variant* PropertyBag::Find(std::string_view name) const {
  const auto it = Locate(name);
  return it == entries_.end() ? nullptr : &it->value;
}

// When the property is absent, `value` is left untouched.
HRESULT PropertyBag::Read(std::string_view name, VARTYPE type, Variant& value) const {
  const Variant* stored = Find(name);
  if (stored == nullptr) return E_INVALIDARG;
  if (type == VT_EMPTY) {
    value = *stored;
    return S_OK;
  }
  return ChangeType(*stored, type, value);
}

bool PropertyBag::Remove(std::string_view name) {
  const auto it = Locate(name);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

// Stricter than lookup: entries must stand in the same order and their names must match in case
// too.
bool operator==(const PropertyBag& a, const PropertyBag& b) {
  if (a.entries_.size() != b.entries_.size()) return false;
  for (std::size_t i = 0; i < a.entries_.size(); ++i) {
    if (a.entries_[i].name != b.entries_[i].name) return false;
    const Variant& x = a.entries_[i].value;
    const Variant& y = b.entries_[i].value;
    // NaN never equals itself; for a stored document two NaNs are the same value.
    const bool bothNan =
        x.Type() == VT_R8 && y.Type() == VT_R8 && std::isnan(x.R8()) && std::isnan(y.R8());
    if (!(x == y) && !bothNan) return false;
  }
  return true;
}

std::string PropertyBag::ToText() const {
  std::string out(kHeader);
  out += '\n';
  for (const Entry& e : entries_) {
    out += QuoteText(e.name);
    const Variant& v = e.value;
    switch (v.Type()) {
      case VT_EMPTY: out += " EMPTY"; break;
      case VT_I2:
        out += " I2 ";
        AppendNumber(out, v.I2());
        break;
      case VT_I4:
        out += " I4 ";
        AppendNumber(out, v.I4());
        break;
      case VT_R8:
        out += " R8 ";
        AppendDouble(out, v.R8());
        break;
      case VT_BOOL: out += static_cast<bool>(v.Bool()) ? " BOOL true" : " BOOL false"; break;
      case VT_BSTR:
        out += " BSTR ";
        out += QuoteText(v.Bstr());
        break;
      default: {  // VT_ARRAY | VT_I2: Write admits nothing else
        const SafeArray& a = v.Array();
        // An array without dimensions gives "[]", which ParseBounds accepts.
        out += " ARRAY_I2 [";
        for (std::size_t d = 0; d < a.Bounds().size(); ++d) {
          if (d > 0) out += ',';
          AppendNumber(out, a.Bounds()[d].elements);
          out += '@';
          AppendNumber(out, a.Bounds()[d].lowerBound);
        }
        out += ']';
        for (std::int16_t element : a.Data()) {
          out += ' ';
          AppendNumber(out, element);
        }
      }
    }
    out += '\n';
  }
  return out;
}

PropertyBag PropertyBag::FromText(std::string_view text) {
  PropertyBag bag;
  bool sawHeader = false;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Skipped lines have already been counted, so error messages give the line's true position in
    // the text. The '#' must be the first character; after a blank it is not a comment.
    if (line.empty() || line.front() == '#') continue;
    if (!sawHeader) {
      if (line != kHeader) Bad(lineNumber, "not a property bag of version 1");
      sawHeader = true;
      continue;
    }
    LineReader in(line);
    std::optional<std::string> name = in.Quoted();
    if (!name || name->empty()) Bad(lineNumber, "bad property name");
    // Find ignores case, so "Gain" and "gain" count as the same property.
    if (bag.Find(*name) != nullptr) Bad(lineNumber, "property \"" + *name + "\" given twice");
    const std::string_view type = in.Word();
    Variant value = ParseValue(in, type, lineNumber, line.size());
    if (!in.AtEnd()) Bad(lineNumber, "unexpected text after the value");
    // Appending directly is enough, since the name is known to be non-empty and new.
    bag.entries_.push_back({std::move(*name), std::move(value)});
  }
  if (!sawHeader) Bad(lineNumber, "empty text, not a property bag");
  return bag;
}

}  // namespace tellan
