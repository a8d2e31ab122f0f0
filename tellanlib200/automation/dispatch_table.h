#pragma once
// DispatchTable: the one table of an automation interface, from which late-bound calls work.
//
// Each entry is a member: DISPID, name, kind (method or property), parameter types and result
// type, bound to a typed C++ member function. Types are deduced from the member's signature
// (automation_types.h lists the mapping). Build the table once, e.g. in a function-local static,
// and use it from any thread: lookups and Invoke never change it.
//
//   const DispatchTable<Ctrl>& Ctrl::DispatchMap() {
//     static const DispatchTable<Ctrl> table = [] {
//       DispatchTable<Ctrl> t;
//       t.Method(18, "PickUp", &Ctrl::PickUp)              // int16_t PickUp(int16_t, int32_t)
//           .ParamNames({"Port", "PauseAfterPickUp"});     // optional, for listings
//       t.Property(1, "DialType", &Ctrl::GetDialType, &Ctrl::SetDialType);
//       t.ReadOnlyProperty(8, "DriverEnabled", &Ctrl::GetDriverEnabled);
//       t.Method(107, "PutSamples", &Ctrl::PutSamples);    // int16_t PutSamples(int16_t, Variant*)
//       t.Method(-552, "AboutBox", &Ctrl::AboutBox);       // void AboutBox()
//       return t;
//     }();
//     return table;
//   }
//
// An entry may declare automation types other than its C++ types with .ParamTypes({...}):
// Invoke converts each argument to the declared type first (overflow and type checks happen
// there) and then to the C++ type (checked again). A member whose type library declares a
// 16-bit parameter but which must accept a 32-bit value simply takes int32_t: its entry then
// declares VT_I4 and a value above 32767 passes.
//
// Invoke(obj, dispid, kind, args) takes the arguments in their natural order (first parameter
// first, unlike the platform's reversed DISPPARAMS) and never throws. It returns InvokeResult:
//   hr S_OK, value = the result (VT_EMPTY for void members and property writes), or
//   DISP_E_MEMBERNOTFOUND  no member with this DISPID, or not of this kind (a write to a method)
//   DISP_E_BADPARAMCOUNT   wrong number of arguments (a property write takes exactly one)
//   DISP_E_PARAMNOTOPTIONAL an argument given as Variant::Missing() for a typed parameter
//   DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW  an argument that does not convert (argErr = its
//                          0-based position in natural order)
//   DISP_E_EXCEPTION       the member threw; excep holds AutomationError's code and description
//                          (any other exception: scode E_FAIL with its what(), E_OUTOFMEMORY
//                          for bad_alloc as hr itself)
// A write to a read-only property fails as the member threw AutomationError(
// CTL_E_SETNOTSUPPORTED, "Property is read-only.").
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/automation_types.h"
#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/variant.h"

namespace tellan {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_ABOUTBOX = -552;

// What a call asks of a member, as the platform's DISPATCH_ flags. Clients may combine Method
// and PropertyGet (a script's "x = obj.Name" does); PropertyPut wins over both.
enum class InvokeKind : std::uint16_t { kMethod = 1, kPropertyGet = 2, kPropertyPut = 4 };
constexpr InvokeKind operator|(InvokeKind a, InvokeKind b) {
  return static_cast<InvokeKind>(static_cast<std::uint16_t>(a) | static_cast<std::uint16_t>(b));
}
constexpr bool Has(InvokeKind set, InvokeKind k) {
  return (static_cast<std::uint16_t>(set) & static_cast<std::uint16_t>(k)) != 0;
}

enum class MemberKind { kMethod, kProperty };

// One member as clients see it (listings, --help).
struct MemberInfo {
  DISPID dispid = DISPID_UNKNOWN;
  std::string name;
  MemberKind kind = MemberKind::kMethod;
  VARTYPE type = VT_VOID;               // a method's result type, or the property's type
  std::vector<VARTYPE> params;          // declared parameter types (methods)
  std::vector<std::string> paramNames;  // empty, or one name per parameter
  bool readOnly = false;                // properties
};

// "short PickUp(short Port, long PauseAfterPickUp)", "short CardsCount (read-only)".
std::string DescribeMember(const MemberInfo& member);

// What a member's exception left, as the platform's EXCEPINFO: either wCode (a bare error
// number) or scode is set, never both.
struct ExcepInfo {
  std::uint16_t wCode = 0;
  HRESULT scode = S_OK;
  std::string source;
  std::string description;
};

struct InvokeResult {
  HRESULT hr = S_OK;
  Variant value;
  ExcepInfo excep;  // filled when hr == DISP_E_EXCEPTION
  std::uint32_t argErr =
      0;  // the offending argument for DISP_E_TYPEMISMATCH / OVERFLOW / PARAMNOTOPTIONAL

  bool ok() const { return Succeeded(hr); }
  // The code a client reports: for DISP_E_EXCEPTION the exception's own (scode, or
  // ControlErrorCode(wCode)), otherwise hr.
  HRESULT ErrorCode() const;
  // The exception's description, or the standard text of hr ("Type mismatch").
  std::string ErrorText() const;
};

namespace detail {

// Thrown by argument conversion inside Invoke and caught there; never escapes.
struct ArgumentError {
  HRESULT hr;
  std::uint32_t index;
};

// Converts one argument to the declared type and then to the C++ type; throws ArgumentError.
Variant CoerceArgument(const Variant& arg, VARTYPE declared, VARTYPE native, std::uint32_t index);

template <class P>
typename AutomationTypeOf<P>::Stored ConvertArgument(Variant& arg, VARTYPE declared,
                                                     std::uint32_t index) {
  using A = AutomationTypeOf<P>;
  if constexpr (A::vt == (VT_VARIANT | VT_BYREF)) {
    return arg.IsByRef() ? arg.RefTarget() : &arg;
  } else if constexpr (A::vt == VT_VARIANT) {
    return arg.Deref();
  } else {
    return A::Take(CoerceArgument(arg, declared, A::vt, index));
  }
}

// Splits a pointer to member function into class, result and parameters.
template <class F>
struct MemberFn;
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...)> {
  using Class = C;
  using Result = R;
  using Params = std::tuple<P...>;
};
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...) const> : MemberFn<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...) noexcept> : MemberFn<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...) const noexcept> : MemberFn<R (C::*)(P...)> {};

template <class F>
using ParamsOf = typename MemberFn<F>::Params;
template <class F>
inline constexpr std::size_t kArity = std::tuple_size_v<ParamsOf<F>>;

template <class F, std::size_t... I>
std::vector<VARTYPE> ParamTypes(std::index_sequence<I...>) {
  return {AutomationTypeOf<std::tuple_element_t<I, ParamsOf<F>>>::vt...};
}

template <class T, class F, std::size_t... I>
Variant CallMember(T& obj, F fn, [[maybe_unused]] std::vector<Variant>& args,
                   [[maybe_unused]] std::span<const VARTYPE> declared, std::index_sequence<I...>) {
  using R = typename MemberFn<F>::Result;
  // A braced list converts the arguments left to right, so the first bad one is reported.
  std::tuple<typename AutomationTypeOf<std::tuple_element_t<I, ParamsOf<F>>>::Stored...> converted{
      ConvertArgument<std::tuple_element_t<I, ParamsOf<F>>>(args[I], declared[I],
                                                            static_cast<std::uint32_t>(I))...};
  if constexpr (std::is_void_v<R>) {
    (obj.*fn)(std::get<I>(converted)...);
    return Variant();
  } else {
    return AutomationTypeOf<R>::Make((obj.*fn)(std::get<I>(converted)...));
  }
}

}  // namespace detail

class DispatchTableBase;

// Returned by the table's adders to refine the entry just added.
class MemberBuilder {
 public:
  MemberBuilder(DispatchTableBase& table, std::size_t index) : table_(table), index_(index) {}
  // Names of the parameters, for listings. Throws std::logic_error on a count mismatch.
  MemberBuilder& ParamNames(std::initializer_list<std::string> names);
  // Declared automation types (see the header comment). Only scalar types (I2, I4, R8, BSTR,
  // BOOL) may replace scalar C++ types; VARIANT parameters keep theirs. Throws std::logic_error.
  MemberBuilder& ParamTypes(std::initializer_list<VARTYPE> types);

 private:
  DispatchTableBase& table_;
  std::size_t index_;
};

// The part of a table that does not depend on the object's class.
class DispatchTableBase {
 public:
  // Case-insensitive (ASCII) lookup of a member's name; DISP_E_UNKNOWNNAME when there is none.
  HRESULT GetIDsOfNames(std::string_view name, DISPID& dispid) const;
  const MemberInfo* Find(DISPID dispid) const;
  // Every member, in the order they were added.
  const std::vector<MemberInfo>& Members() const { return members_; }
  template <class F>
  void ForEach(F&& visit) const {
    for (const MemberInfo& m : members_) visit(m);
  }

 protected:
  enum class Slot { kMethod, kGet, kPut };
  using Caller = std::function<Variant(std::size_t member, Slot slot, std::vector<Variant>& args)>;

  // Adds a member; throws std::logic_error when its DISPID or name (in any case) is taken.
  std::size_t AddMember(MemberInfo info);
  // Finds the member and slot, checks the argument count, calls, and turns every failure into
  // a result (see the header comment).
  InvokeResult InvokeWith(DISPID dispid, InvokeKind kind, std::vector<Variant>& args,
                          const Caller& call) const;

  std::vector<MemberInfo> members_;
  // The C++ types of each method's parameters, to check ParamTypes overrides.
  std::vector<std::vector<VARTYPE>> nativeParams_;

 private:
  friend class MemberBuilder;
  std::map<DISPID, std::size_t> byId_;
  std::map<std::string, std::size_t> byLowerName_;
};

template <class T>
class DispatchTable : public DispatchTableBase {
 public:
  // A method. F: a pointer to a member function of T (or of a base of T).
  template <class F>
  MemberBuilder Method(DISPID dispid, std::string name, F fn) {
    static_assert(std::is_base_of_v<typename detail::MemberFn<F>::Class, T>);
    constexpr std::size_t n = detail::kArity<F>;
    MemberInfo info;
    info.dispid = dispid;
    info.name = std::move(name);
    info.kind = MemberKind::kMethod;
    info.type = ResultType<typename detail::MemberFn<F>::Result>();
    info.params = detail::ParamTypes<F>(std::make_index_sequence<n>());
    const std::size_t index =
        Add(std::move(info), Thunks{[fn](T& obj, std::vector<Variant>& args, const MemberInfo& m) {
                                      return detail::CallMember(obj, fn, args, m.params,
                                                                std::make_index_sequence<n>());
                                    },
                                    nullptr, nullptr});
    return MemberBuilder(*this, index);
  }

  // A read/write property: G takes nothing and returns the value, S takes one value.
  template <class G, class S>
  MemberBuilder Property(DISPID dispid, std::string name, G get, S set) {
    static_assert(detail::kArity<S> == 1, "a property setter takes exactly one value");
    return AddProperty(
        dispid, std::move(name), get,
        [set](T& obj, std::vector<Variant>& args, const MemberInfo& m) {
          return detail::CallMember(obj, set, args, std::span(&m.type, 1),
                                    std::make_index_sequence<1>());
        },
        false);
  }

  // A read-only property: a write fails with CTL_E_SETNOTSUPPORTED and changes nothing.
  template <class G>
  MemberBuilder ReadOnlyProperty(DISPID dispid, std::string name, G get) {
    return AddProperty(
        dispid, std::move(name), get,
        [](T&, std::vector<Variant>&, const MemberInfo&) -> Variant {
          throw AutomationError(CTL_E_SETNOTSUPPORTED, "Property is read-only.");
        },
        true);
  }

  InvokeResult Invoke(T& obj, DISPID dispid, InvokeKind kind, std::vector<Variant>& args) const {
    return InvokeWith(dispid, kind, args,
                      [&](std::size_t member, Slot slot, std::vector<Variant>& a) {
                        const Thunks& t = thunks_[member];
                        const Thunk& thunk = slot == Slot::kMethod ? t.method
                                             : slot == Slot::kGet  ? t.get
                                                                   : t.put;
                        return thunk(obj, a, members_[member]);
                      });
  }
  InvokeResult Invoke(T& obj, DISPID dispid, InvokeKind kind, std::vector<Variant>&& args) const {
    return Invoke(obj, dispid, kind, args);
  }

 private:
  using Thunk = std::function<Variant(T&, std::vector<Variant>&, const MemberInfo&)>;
  struct Thunks {
    Thunk method, get, put;
  };

  std::size_t Add(MemberInfo info, Thunks thunks) {
    const std::size_t index = AddMember(std::move(info));
    thunks_.push_back(std::move(thunks));
    return index;
  }

  template <class G>
  MemberBuilder AddProperty(DISPID dispid, std::string name, G get, Thunk put, bool readOnly) {
    static_assert(std::is_base_of_v<typename detail::MemberFn<G>::Class, T>);
    static_assert(detail::kArity<G> == 0, "a property getter takes no parameters");
    static_assert(!std::is_void_v<typename detail::MemberFn<G>::Result>,
                  "a property getter returns the value");
    MemberInfo info;
    info.dispid = dispid;
    info.name = std::move(name);
    info.kind = MemberKind::kProperty;
    info.type = ResultType<typename detail::MemberFn<G>::Result>();
    info.readOnly = readOnly;
    Thunk getThunk = [get](T& obj, std::vector<Variant>& args, const MemberInfo&) {
      return detail::CallMember(obj, get, args, {}, std::make_index_sequence<0>());
    };
    return MemberBuilder(
        *this, Add(std::move(info), Thunks{nullptr, std::move(getThunk), std::move(put)}));
  }

  std::vector<Thunks> thunks_;  // parallel to members_
};

}  // namespace tellan
