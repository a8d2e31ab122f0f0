/*
 * Tells which type a value holds, gives checked access to it and converts it to other types.
 * ChangeType follows a reference first and then chooses by target type. Numeric targets go through
 * NumericValue, which turns a scalar source into a double, and ToInteger then rounds and
 * range-checks that double. Text targets are formatted directly from the source type. Each
 * conversion finishes its work before it assigns `out`, so a failure leaves the caller's value as
 * it was.
 */
#include "tellanlib200/automation/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "tellanlib200/automation/ascii.h"
#include "tellanlib200/automation/automation_error.h"

namespace tellan {

Variant Variant::ByRef(Variant& target) {
  Variant ref;
  // Flattening happens only at this moment. A target that is itself assigned a reference later
  // does form a chain, which is why ToDebugString and ChangeType test for one.
  ref.data_ = target.IsByRef() ? target.RefTarget() : &target;
  return ref;
}

Variant Variant::Missing() {
  Variant missing;
  missing.data_ = ErrorValue{DISP_E_PARAMNOTFOUND};
  return missing;
}

VARTYPE Variant::Type() const {
  return std::visit(
      [](const auto& v) -> VARTYPE {
        using T = std::decay_t<decltype(v)>;
        // The last branch takes whatever the others do not name, so a new alternative without its
        // own test here would report VT_ERROR.
        if constexpr (std::is_same_v<T, std::monostate>)
          return VT_EMPTY;
        else if constexpr (std::is_same_v<T, std::int16_t>)
          return VT_I2;
        else if constexpr (std::is_same_v<T, std::int32_t>)
          return VT_I4;
        else if constexpr (std::is_same_v<T, double>)
          return VT_R8;
        else if constexpr (std::is_same_v<T, std::string>)
          return VT_BSTR;
        else if constexpr (std::is_same_v<T, VariantBool>)
          return VT_BOOL;
        else if constexpr (std::is_same_v<T, SafeArray>)
          return VT_ARRAY | VT_I2;
        else if constexpr (std::is_same_v<T, Variant*>)
          return VT_BYREF | VT_VARIANT;
        else
          return VT_ERROR;
      },
      data_);
}

namespace {

// `Data` is deduced because the variant's type includes the private ErrorValue, which a free
// function cannot name.
template <class T, class Data>
const T& Get(const Data& data) {
  if (const T* p = std::get_if<T>(&data)) return *p;
  throw AutomationError(DISP_E_TYPEMISMATCH, "Type mismatch");
}

}  // namespace

// None of these accessors follows a reference: I2 on a VT_BYREF value throws even when the target
// holds a VT_I2, so call Deref first.
std::int16_t Variant::I2() const { return Get<std::int16_t>(data_); }
std::int32_t Variant::I4() const { return Get<std::int32_t>(data_); }
double Variant::R8() const { return Get<double>(data_); }
const std::string& Variant::Bstr() const { return Get<std::string>(data_); }
VariantBool Variant::Bool() const { return Get<VariantBool>(data_); }
const SafeArray& Variant::Array() const { return Get<SafeArray>(data_); }
// The cast only takes off the const that Get adds; this overload runs on a non-const Variant, so
// the array itself is not const.
SafeArray& Variant::Array() { return const_cast<SafeArray&>(Get<SafeArray>(data_)); }
Variant* Variant::RefTarget() const { return Get<Variant*>(data_); }

std::string Variant::ToDebugString() const {
  char text[64];
  switch (Type()) {
    case VT_EMPTY: return "EMPTY";
    case VT_I2: return "I2 " + std::to_string(I2());
    case VT_I4: return "I4 " + std::to_string(I4());
    case VT_R8: std::snprintf(text, sizeof text, "R8 %.17g", R8()); return text;
    case VT_BSTR: return "BSTR \"" + Bstr() + "\"";
    case VT_BOOL: return static_cast<bool>(Bool()) ? "BOOL true" : "BOOL false";
    case VT_ARRAY | VT_I2: return "ARRAY|I2 of " + std::to_string(Array().Count());
    case VT_BYREF | VT_VARIANT:
      // Following one level only keeps a reference that leads back to itself from recursing
      // without end.
      return "BYREF -> " +
             (RefTarget()->IsByRef() ? std::string("BYREF") : RefTarget()->ToDebugString());
    default: return "ERROR (missing)";
  }
}

namespace {

// Half to even, independent of the floating-point environment's rounding mode.
double RoundHalfEven(double x) {
  const double r = std::round(x);  // half away from zero
  // Exact halves go to the even neighbour: 2.5 halves to 1.25, rounds to 1 and doubles to 2, while
  // 3.5 goes through 1.75 and 2 to 4.
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Text to a finite double. DISP_E_TYPEMISMATCH for anything that is not a plain decimal number
// (infinities and NaN spelt out are not numbers to automation), DISP_E_OVERFLOW beyond double.
HRESULT ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);  // from_chars refuses '+'
  if (text.empty()) return DISP_E_TYPEMISMATCH;
  // from_chars would read "inf" and "nan" as numbers, so letters other than the exponent's are
  // refused beforehand.
  for (char c : text) {
    const bool numeric =
        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!numeric) return DISP_E_TYPEMISMATCH;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  // from_chars stops at the first character it cannot use: "1.5-2" yields 1.5 with "-2" left over,
  // and the comparison with the end refuses it.
  if (ec != std::errc() || end != text.data() + text.size()) return DISP_E_TYPEMISMATCH;
  return S_OK;
}

// The numeric value of a scalar source, or the error that stops its conversion to a number.
HRESULT NumericValue(const Variant& v, double& value) {
  switch (v.Type()) {
    case VT_EMPTY: value = 0; return S_OK;
    case VT_I2: value = v.I2(); return S_OK;
    case VT_I4: value = v.I4(); return S_OK;
    case VT_R8: value = v.R8(); return S_OK;
    // True counts as -1, not 1, and that carries through to the integer and VT_R8 results.
    case VT_BOOL: value = v.Bool().value; return S_OK;
    case VT_BSTR: return ParseNumber(v.Bstr(), value);
    default: return DISP_E_TYPEMISMATCH;
  }
}

template <class Int>
HRESULT ToInteger(const Variant& v, Variant& out) {
  double value = 0;
  if (HRESULT hr = NumericValue(v, value); Failed(hr)) return hr;
  // NaN compares false with both limits, so it would pass the range check below and reach a cast
  // that is undefined for it.
  if (std::isnan(value)) return DISP_E_OVERFLOW;
  // Rounding comes before the range check: for VT_I2, 32767.4 becomes 32767 and fits, but 32767.5
  // becomes 32768 and overflows. Infinities stay infinite and fail the check.
  value = RoundHalfEven(value);
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    return DISP_E_OVERFLOW;
  }
  out = Variant(static_cast<Int>(value));
  return S_OK;
}

std::string FormatDouble(double value) {
  // NaN and the infinities get their own spelling, since %G would print NAN and INF. ParseNumber
  // does not read these words back.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char text[40];
  std::snprintf(text, sizeof text, "%.15G", value);
  return text;
}

}  // namespace

HRESULT ChangeType(const Variant& from, VARTYPE to, Variant& out) {
  const Variant& v = from.Deref();
  // This test comes before the switch, so a missing argument is refused even when the target is
  // VT_EMPTY.
  if (v.IsByRef() || v.IsMissing()) return DISP_E_TYPEMISMATCH;
  const VARTYPE vt = v.Type();
  switch (to) {
    case VT_EMPTY: out = Variant(); return S_OK;
    case VT_I2: return ToInteger<std::int16_t>(v, out);
    case VT_I4: return ToInteger<std::int32_t>(v, out);
    case VT_R8: {
      double value = 0;
      if (HRESULT hr = NumericValue(v, value); Failed(hr)) return hr;
      out = Variant(value);
      return S_OK;
    }
    case VT_BOOL: {
      // The two words are tried first because ParseNumber refuses letters. Other text is then read
      // as a number: "0" gives false, "-1" true, and "yes" is a type mismatch.
      if (vt == VT_BSTR) {
        const std::string_view text = Trim(v.Bstr());
        if (EqualsIgnoreCase(text, "true")) {
          out = Variant(true);
          return S_OK;
        }
        if (EqualsIgnoreCase(text, "false")) {
          out = Variant(false);
          return S_OK;
        }
      }
      double value = 0;
      if (HRESULT hr = NumericValue(v, value); Failed(hr)) return hr;
      out = Variant(value != 0);  // NaN is non-zero, as the platform has it
      return S_OK;
    }
    case VT_BSTR:
      switch (vt) {
        case VT_EMPTY: out = Variant(std::string()); return S_OK;
        case VT_I2: out = Variant(std::to_string(v.I2())); return S_OK;
        case VT_I4: out = Variant(std::to_string(v.I4())); return S_OK;
        case VT_R8: out = Variant(FormatDouble(v.R8())); return S_OK;
        case VT_BOOL: out = Variant(std::to_string(v.Bool().value)); return S_OK;
        case VT_BSTR: out = v; return S_OK;
        default: return DISP_E_TYPEMISMATCH;
      }
    case VT_ARRAY | VT_I2:
      if (vt != (VT_ARRAY | VT_I2)) return DISP_E_TYPEMISMATCH;
      // The assignment copies the elements, so later changes to the result do not reach the source
      // array.
      out = v;
      return S_OK;
    default: return DISP_E_BADVARTYPE;
  }
}

}  // namespace tellan
