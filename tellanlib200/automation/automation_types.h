#pragma once
// How C++ types of typed members map to automation types, in both directions.
//
//   C++ type                              automation type   ODL name
//   int16_t                               VT_I2             short
//   int32_t                               VT_I4             long
//   double                                VT_R8             double
//   std::string, const std::string&       VT_BSTR           BSTR
//   VariantBool, bool                     VT_BOOL           VARIANT_BOOL
//   Variant, const Variant&               VT_VARIANT        VARIANT
//   Variant*                              VT_VARIANT|BYREF  VARIANT*
//   void (results only)                   VT_VOID           void
//
// A type not in this list does not compile as a parameter or result of a dispatch entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tellanlib200/automation/variant.h"

namespace tellan {

// The ODL name of a declared type: "short", "long", "double", "BSTR", "VARIANT_BOOL", "VARIANT",
// "VARIANT*", "void", "SAFEARRAY(short)"; "?" for anything else.
std::string_view TypeName(VARTYPE vt);

template <class T>
struct AutomationType {
  static_assert(sizeof(T) == 0,
                "no automation type for this C++ type: use int16_t, int32_t, double, "
                "std::string, VariantBool/bool, Variant or Variant*");
};

// Scalars: Stored is what a converted argument is kept in until the call.
template <>
struct AutomationType<std::int16_t> {
  static constexpr VARTYPE vt = VT_I2;
  using Stored = std::int16_t;
  static Stored Take(const Variant& v) { return v.I2(); }
  static Variant Make(std::int16_t x) { return Variant(x); }
};
template <>
struct AutomationType<std::int32_t> {
  static constexpr VARTYPE vt = VT_I4;
  using Stored = std::int32_t;
  static Stored Take(const Variant& v) { return v.I4(); }
  static Variant Make(std::int32_t x) { return Variant(x); }
};
template <>
struct AutomationType<double> {
  static constexpr VARTYPE vt = VT_R8;
  using Stored = double;
  static Stored Take(const Variant& v) { return v.R8(); }
  static Variant Make(double x) { return Variant(x); }
};
template <>
struct AutomationType<std::string> {
  static constexpr VARTYPE vt = VT_BSTR;
  using Stored = std::string;
  static Stored Take(const Variant& v) { return v.Bstr(); }
  static Variant Make(std::string x) { return Variant(std::move(x)); }
};
template <>
struct AutomationType<VariantBool> {
  static constexpr VARTYPE vt = VT_BOOL;
  using Stored = VariantBool;
  static Stored Take(const Variant& v) { return v.Bool(); }
  static Variant Make(VariantBool x) { return Variant(x); }
};
template <>
struct AutomationType<bool> {
  static constexpr VARTYPE vt = VT_BOOL;
  using Stored = bool;
  static Stored Take(const Variant& v) { return static_cast<bool>(v.Bool()); }
  static Variant Make(bool x) { return Variant(x); }
};
// A VARIANT parameter receives the argument's value (a reference is followed and copied).
template <>
struct AutomationType<Variant> {
  static constexpr VARTYPE vt = VT_VARIANT;
  using Stored = Variant;
  static Variant Make(Variant x) { return x; }
};
// A VARIANT* parameter receives the caller's Variant: the target of a reference argument, or
// the argument itself (in the caller's argument vector) when it was passed by value.
template <>
struct AutomationType<Variant*> {
  static constexpr VARTYPE vt = VT_VARIANT | VT_BYREF;
  using Stored = Variant*;
};

// The automation view of a parameter or result type as written in a member's signature.
template <class P>
using AutomationTypeOf =
    AutomationType<std::conditional_t<std::is_pointer_v<P>, P, std::remove_cvref_t<P>>>;

template <class R>
constexpr VARTYPE ResultType() {
  if constexpr (std::is_void_v<R>)
    return VT_VOID;
  else
    return AutomationTypeOf<R>::vt;
}

// Arguments for an event fired at a dispatch sink, from typed values:
//   sink->Invoke(13, EventArgs(port, status))   -> {I2 port, I2 status}
template <class... A>
std::vector<Variant> EventArgs(const A&... args) {
  return {AutomationTypeOf<A>::Make(args)...};
}

}  // namespace tellan
