#pragma once
// PropertyBag: named Variant values in the order they were first written, which a container
// saves with its document and gives back to the control (the platform's property bag).
//
// Names compare case-insensitively (ASCII) and keep the case they were first written with.
//
// Text form (ToText / FromText), UTF-8, one property per line, lines ending in "\n":
//
//   tellan-property-bag 1
//   "AutoClearDigits" BOOL true
//   "CardType" I2 0
//   "_Version" I4 131080
//   "Gain" R8 0.5
//   "StockSigPath" BSTR "./"
//   "Nothing" EMPTY
//   "Samples" ARRAY_I2 [3@0] 10 -20 30
//
// The first line names the format and its version. Each property line is the quoted name (see
// quoted_text.h), its type, and its value: I2 and I4 in decimal, R8 in the shortest decimal form
// that reads back to the same double ("inf", "-inf", "nan" for the special values), BOOL as
// true / false, BSTR quoted, ARRAY_I2 as [elements@lowerBound,...] per dimension (first
// dimension first) followed by every element in storage order. Items are separated by one or
// more blanks; empty lines and lines starting with '#' are ignored, and "\r\n" is accepted.
// Reading is strict: any malformed line, unknown type, value out of range or repeated name
// rejects the whole text with the line number, so a damaged document is never half loaded.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/variant.h"

namespace tellan {

class PropertyBag {
 public:
  struct Entry {
    std::string name;
    Variant value;
  };

  // Adds the property at the end, or replaces the value of an existing one in its place. A
  // reference is stored as the value it refers to. Throws AutomationError(E_INVALIDARG) for an
  // empty name or a missing-argument value.
  void Write(std::string_view name, const Variant& value);
  // The stored value, or nullptr.
  const Variant* Find(std::string_view name) const;
  // The value converted to `type` (ChangeType), or as stored for VT_EMPTY. E_INVALIDARG when
  // there is no such property; ChangeType's errors when it does not convert.
  HRESULT Read(std::string_view name, VARTYPE type, Variant& value) const;
  bool Remove(std::string_view name);
  void Clear() { entries_.clear(); }

  const std::vector<Entry>& Entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  std::string ToText() const;
  // Throws AutomationError(E_INVALIDARG, "property bag line N: ...") for bad text.
  static PropertyBag FromText(std::string_view text);

  friend bool operator==(const PropertyBag&, const PropertyBag&);

 private:
  std::vector<Entry>::const_iterator Locate(std::string_view name) const;

  std::vector<Entry> entries_;
};

}  // namespace tellan
