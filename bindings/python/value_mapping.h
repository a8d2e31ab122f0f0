#pragma once
// Python values to the control's automation values and back, as a Python program expects them:
//
//   short, long (VT_I2, VT_I4)    int (or anything with __index__, numpy integers among them);
//                                 bool and float are refused, a str is never read as a number
//   double (VT_R8)                int or float
//   BSTR                          str (UTF-8 inside)
//   BOOL                          bool (or an int, 0 false)
//   VARIANT (samples)             a list or tuple of ints, an array.array or a NumPy array of
//                                 16-bit values; results come back as a NumPy int16 array when
//                                 NumPy can be imported, as a list of ints otherwise
//   nothing (VT_EMPTY)            None
//
// A value of the wrong type raises TypeError naming the member and the parameter; a number that
// does not fit raises OverflowError the same way.
#include <pybind11/pybind11.h>
#include <string>

#include "tellanlib200/automation/dispatch_table.h"
#include "tellanlib200/automation/variant.h"

namespace tellan::py {

namespace pyb = pybind11;

// One argument of `member` (its position `index`) for the member's declared type `declared`.
Variant ToVariant(const pyb::handle& value, VARTYPE declared, const MemberInfo& member,
                  std::size_t index);

// A value a member answered, or an event's argument.
pyb::object FromVariant(const Variant& value);

// "PlayFile() argument 2 (FileName)": how errors name an argument.
std::string ArgumentName(const MemberInfo& member, std::size_t index);

}  // namespace tellan::py
