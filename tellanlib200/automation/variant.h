#pragma once
// Variant: the automation value, carrying the types the control's interface uses.
//
//   VT_EMPTY              nothing (a default-constructed Variant)
//   VT_I2, VT_I4          16- and 32-bit signed integers ("short", "long")
//   VT_R8                 double
//   VT_BSTR               text, UTF-8 in a std::string
//   VT_BOOL               VARIANT_BOOL: true is -1 (VARIANT_TRUE), false 0
//   VT_ARRAY | VT_I2      a SafeArray of 16-bit integers
//   VT_BYREF | VT_VARIANT a reference to another Variant, which the callee may read and write
//   VT_ERROR              only as Variant::Missing(): an argument the caller left out
//
// ChangeType converts between them as automation converts arguments; see its contract below.
#include <cstdint>
#include <string>
#include <variant>

#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/safe_array.h"

namespace tellan {

using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;  // in declarations: "any type"
inline constexpr VARTYPE VT_VOID = 24;     // in declarations: no return value
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A Boolean as automation carries it. Always normalised: any non-zero raw value reads as -1.
struct VariantBool {
  VARIANT_BOOL value = VARIANT_FALSE;

  constexpr VariantBool() = default;
  constexpr VariantBool(bool b)
      : value(b ? VARIANT_TRUE : VARIANT_FALSE) {}  // NOLINT: implicit on purpose
  static constexpr VariantBool FromRaw(VARIANT_BOOL raw) { return VariantBool(raw != 0); }
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(VariantBool, VariantBool) = default;
};

class Variant {
 public:
  Variant() = default;
  Variant(std::int16_t v) : data_(v) {}              // VT_I2
  Variant(std::int32_t v) : data_(v) {}              // VT_I4
  Variant(double v) : data_(v) {}                    // VT_R8
  Variant(std::string v) : data_(std::move(v)) {}    // VT_BSTR
  Variant(const char* v) : data_(std::string(v)) {}  // VT_BSTR
  Variant(VariantBool v) : data_(v) {}               // VT_BOOL
  Variant(bool v) : data_(VariantBool(v)) {}         // VT_BOOL
  Variant(SafeArray v) : data_(std::move(v)) {}      // VT_ARRAY | VT_I2
  // A pointer would otherwise quietly become VT_BOOL true; references are made with ByRef.
  Variant(const void*) = delete;

  // VT_BYREF | VT_VARIANT referring to `target`, which must outlive every use of the reference.
  // A reference to a reference refers to the final target: references never chain.
  static Variant ByRef(Variant& target);
  // VT_ERROR DISP_E_PARAMNOTFOUND: an argument the caller omitted.
  static Variant Missing();

  VARTYPE Type() const;
  bool IsEmpty() const { return data_.index() == 0; }
  bool IsByRef() const { return std::holds_alternative<Variant*>(data_); }
  bool IsMissing() const { return std::holds_alternative<ErrorValue>(data_); }

  // Typed access. Each requires that Type() is the matching type and otherwise throws
  // AutomationError(DISP_E_TYPEMISMATCH); use ChangeType to convert.
  std::int16_t I2() const;
  std::int32_t I4() const;
  double R8() const;
  const std::string& Bstr() const;
  VariantBool Bool() const;
  const SafeArray& Array() const;
  SafeArray& Array();
  // The referenced Variant of a VT_BYREF value.
  Variant* RefTarget() const;

  // The value itself, or for a reference the Variant it refers to.
  const Variant& Deref() const { return IsByRef() ? *RefTarget() : *this; }
  Variant& Deref() { return IsByRef() ? *RefTarget() : *this; }

  // Same type and same value (references: the same target).
  friend bool operator==(const Variant& a, const Variant& b) { return a.data_ == b.data_; }

  // "I2 5", "BSTR \"text\"", ... for test output and diagnostics.
  std::string ToDebugString() const;

 private:
  struct ErrorValue {
    HRESULT scode;
    friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
  };
  // The order of the alternatives does not matter outside Type().
  std::variant<std::monostate, std::int16_t, std::int32_t, double, std::string, VariantBool,
               SafeArray, Variant*, ErrorValue>
      data_;
};

// Converts `from` (a reference is followed first) to type `to`, as automation converts an
// argument to the type a member declares. On failure `out` is left unchanged.
//   to VT_I2 / VT_I4: integers range-checked; doubles rounded half to even (2.5 -> 2, 3.5 -> 4);
//       Booleans give -1 / 0; text holding a number (leading and trailing blanks allowed,
//       decimal point, exponent) is read as that number; VT_EMPTY gives 0.
//   to VT_R8: numbers and Booleans exactly; text as above; VT_EMPTY gives 0.
//   to VT_BOOL: any non-zero number is true; text "True"/"False" in any case, or a number;
//       VT_EMPTY gives false.
//   to VT_BSTR: integers in decimal; doubles with up to 15 significant digits ("0.1", "1E+20");
//       Booleans as "-1" / "0" (the default of the platform's conversion); VT_EMPTY gives "".
//   to VT_ARRAY | VT_I2: only from an array (a copy).
//   to VT_EMPTY: always succeeds and gives VT_EMPTY.
// Errors: DISP_E_OVERFLOW when a number does not fit the target; DISP_E_TYPEMISMATCH for text
// that is not a number, arrays to or from scalars, a missing argument, a reference to a
// reference; DISP_E_BADVARTYPE for a target type not listed above.
HRESULT ChangeType(const Variant& from, VARTYPE to, Variant& out);

}  // namespace tellan
