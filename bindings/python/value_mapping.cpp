/*
 * Converts Python values to the control's Variants and back. Going in, the type declared in the
 * dispatch table decides which Python types are accepted, and a misfit raises TypeError,
 * OverflowError or ValueError naming the argument, instead of being rounded or truncated. Integers
 * pass a type check first and a range check second, for single values and for the items of a
 * sample sequence alike. Coming out, the Variant's actual type decides.
 */
#include "bindings/python/value_mapping.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "tellanlib200/automation/safe_array.h"

namespace tellan::py {

namespace {

[[noreturn]] void WrongType(const MemberInfo& member, std::size_t index, const char* wanted,
                            const pyb::handle& value) {
  throw pyb::type_error(ArgumentName(member, index) + " must be " + wanted + ", not " +
                        std::string(pyb::str(pyb::type::handle_of(value).attr("__name__"))));
}

bool IsInteger(const pyb::handle& value) {
  // bool is an int to Python, but True for a port is a mistake; numpy integers have __index__.
  if (pyb::isinstance<pyb::bool_>(value)) return false;
  // A float has no __index__, so 3.0 is refused where an int is wanted.
  return pyb::isinstance<pyb::int_>(value) || pyb::hasattr(value, "__index__");
}

[[noreturn]] void Overflow(const std::string& text) {
  PyErr_SetString(PyExc_OverflowError, text.c_str());
  throw pyb::error_already_set();
}

// An integer within [low, high].
std::int32_t Integer(const pyb::handle& value, long long low, long long high,
                     const MemberInfo& member, std::size_t index) {
  // PyNumber_Index returns a new reference, hence the steal. It is null when the object's
  // __index__ raised, and that exception is passed on.
  const pyb::object number = pyb::reinterpret_steal<pyb::object>(PyNumber_Index(value.ptr()));
  if (!number) throw pyb::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // For a number too big for long long the call returns -1 and only sets the flag, so without the
  // flag 2**70 would pass as -1. A value of 40000 for a 16-bit parameter fails the range test and
  // is reported as outside -32768..32767.
  if (overflow != 0 || v < low || v > high) {
    Overflow(ArgumentName(member, index) + " = " + std::string(pyb::str(number)) + " is outside " +
             std::to_string(low) + ".." + std::to_string(high));
  }
  // Loses nothing, because the callers' ranges all lie within 32 bits.
  return static_cast<std::int32_t>(v);
}

Variant Samples(const pyb::handle& value, const MemberInfo& member, std::size_t index) {
  // str and bytes are iterable too and need refusing by name: b"ab" would otherwise turn into the
  // samples 97 and 98.
  if (pyb::isinstance<pyb::str>(value) || pyb::isinstance<pyb::bytes>(value) ||
      !pyb::isinstance<pyb::iterable>(value)) {
    WrongType(member, index, "a sequence of 16-bit integers (list, tuple, array or ndarray)",
              value);
  }
  std::vector<std::int16_t> samples;
  // Only a hint for the allocation; a generator has no length and is still accepted.
  if (pyb::hasattr(value, "__len__")) samples.reserve(pyb::len(value));
  for (const pyb::handle item : value) {
    // One bad item refuses the whole sequence, and the message names the item's type, not the
    // container's.
    if (!IsInteger(item)) {
      WrongType(member, index, "a sequence of 16-bit integers (list, tuple, array or ndarray)",
                item);
    }
    const std::int32_t v = Integer(item, std::numeric_limits<std::int16_t>::min(),
                                   std::numeric_limits<std::int16_t>::max(), member, index);
    samples.push_back(static_cast<std::int16_t>(v));
  }
  if (samples.size() > SafeArray::kMaxElements) {
    throw pyb::value_error(ArgumentName(member, index) + ": too many samples");
  }
  return Variant(SafeArray::Vector(std::move(samples)));
}

}  // namespace

// Indexes count from 0 and the text from 1, so index 1 reads "argument 2". The name in brackets is
// left out when the table has none for that position.
std::string ArgumentName(const MemberInfo& member, std::size_t index) {
  std::string name = member.name + "() argument " + std::to_string(index + 1);
  if (index < member.paramNames.size()) name += " (" + member.paramNames[index] + ")";
  return name;
}

Variant ToVariant(const pyb::handle& value, VARTYPE declared, const MemberInfo& member,
                  std::size_t index) {
  switch (declared) {
    case VT_I2:
      if (!IsInteger(value)) WrongType(member, index, "an int", value);
      return Variant(static_cast<std::int16_t>(
          Integer(value, std::numeric_limits<std::int16_t>::min(),
                  std::numeric_limits<std::int16_t>::max(), member, index)));
    case VT_I4:
      if (!IsInteger(value)) WrongType(member, index, "an int", value);
      return Variant(Integer(value, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max(), member, index));
    case VT_R8:
      // bool is excluded explicitly because it is a subclass of int. An object that merely has
      // __index__ is refused here, unlike for the integer types.
      if (pyb::isinstance<pyb::bool_>(value) ||
          !(pyb::isinstance<pyb::int_>(value) || pyb::isinstance<pyb::float_>(value))) {
        WrongType(member, index, "a float or an int", value);
      }
      return Variant(value.cast<double>());
    case VT_BSTR:
      if (!pyb::isinstance<pyb::str>(value)) WrongType(member, index, "a str", value);
      return Variant(value.cast<std::string>());
    case VT_BOOL:
      // Integers are accepted as well, and any non-zero one counts as true, so 2 gives true.
      if (!pyb::isinstance<pyb::bool_>(value) && !IsInteger(value)) {
        WrongType(member, index, "a bool", value);
      }
      return Variant(PyObject_IsTrue(value.ptr()) == 1);
    default:  // VARIANT: the samples of PutSamples
      if (value.is_none()) WrongType(member, index, "a sequence of 16-bit integers", value);
      return Samples(value, member, index);
  }
}

pyb::object FromVariant(const Variant& value) {
  // Follows a by-reference Variant to its value first, so the cases below see only the value's
  // type.
  const Variant& v = value.Deref();
  switch (v.Type()) {
    case VT_I2: return pyb::int_(v.I2());
    case VT_I4: return pyb::int_(v.I4());
    case VT_R8: return pyb::float_(v.R8());
    case VT_BSTR: return pyb::str(v.Bstr());
    case VT_BOOL: return pyb::bool_(static_cast<bool>(v.Bool()));
    case VT_ARRAY | VT_I2: {
      const auto data = v.Array().Data();
      pyb::list samples(data.size());
      for (std::size_t i = 0; i < data.size(); ++i) samples[i] = pyb::int_(data[i]);
      try {
        // The dtype is given explicitly, so even an empty array comes back as int16.
        return pyb::module_::import("numpy").attr("array")(samples, "int16");
      } catch (const pyb::error_already_set& e) {
        // Only a failed import of numpy falls back to the plain list; other errors from building
        // the array go to the caller.
        if (!e.matches(PyExc_ImportError)) throw;
        return samples;
      }
    }
    // Types without a case above come out as None, an empty result among them.
    default: return pyb::none();
  }
}

}  // namespace tellan::py
