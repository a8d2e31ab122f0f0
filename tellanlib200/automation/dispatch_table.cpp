/*
 * Holds the class-independent half of a dispatch table: registering members, looking them up and
 * running a call. AddMember gives each member an index, and the DISPID map, the name map and the
 * parallel vectors all meet at that index. InvokeWith uses it to choose a slot and check the
 * argument count, then hands over to the typed caller, which converts arguments through
 * CoerceArgument. Failures travel as exceptions up to InvokeWith and as an InvokeResult from there
 * on.
 */
#include "tellanlib200/automation/dispatch_table.h"

#include <new>
#include <stdexcept>

#include "tellanlib200/automation/ascii.h"

namespace tellan {
namespace {

bool IsScalar(VARTYPE vt) {
  return vt == VT_I2 || vt == VT_I4 || vt == VT_R8 || vt == VT_BSTR || vt == VT_BOOL;
}

// The platform's own texts for the dispatch errors.
const char* StandardText(HRESULT hr) {
  switch (hr) {
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case DISP_E_OVERFLOW: return "Overflow";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional";
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_BADVARTYPE: return "Bad variable type";
    case E_OUTOFMEMORY: return "Out of memory";
    default: return nullptr;
  }
}

}  // namespace

std::string DescribeMember(const MemberInfo& member) {
  std::string text(TypeName(member.type));
  text += ' ';
  text += member.name;
  if (member.kind == MemberKind::kProperty) {
    if (member.readOnly) text += " (read-only)";
    return text;
  }
  text += '(';
  for (std::size_t i = 0; i < member.params.size(); ++i) {
    if (i > 0) text += ", ";
    text += TypeName(member.params[i]);
    // Names are optional, so a method without them lists types only, as in "short PickUp(short,
    // long)".
    if (i < member.paramNames.size()) {
      text += ' ';
      text += member.paramNames[i];
    }
  }
  text += ')';
  return text;
}

HRESULT InvokeResult::ErrorCode() const {
  if (hr != DISP_E_EXCEPTION) return hr;
  // A wCode takes precedence because InvokeWith leaves scode at S_OK beside it; returning scode
  // then would report success.
  return excep.wCode != 0 ? ControlErrorCode(excep.wCode) : excep.scode;
}

std::string InvokeResult::ErrorText() const {
  if (hr == DISP_E_EXCEPTION) return excep.description;
  // Codes without a standard text fall through to FormatHResult.
  if (const char* text = StandardText(hr)) return text;
  return FormatHResult(hr);
}

namespace detail {

// Converting in two steps makes the declared type a real limit: 70000 for a parameter declared
// VT_I2 overflows in the first step, even if the C++ type is int32_t and could hold it.
Variant CoerceArgument(const Variant& arg, VARTYPE declared, VARTYPE native, std::uint32_t index) {
  // Tested before any conversion so that an omitted argument gets its own error code; Deref also
  // catches a reference to a missing value.
  if (arg.Deref().IsMissing()) throw ArgumentError{DISP_E_PARAMNOTOPTIONAL, index};
  Variant asDeclared;
  HRESULT hr = ChangeType(arg, declared, asDeclared);
  Variant asNative;
  if (Succeeded(hr)) hr = ChangeType(asDeclared, native, asNative);
  if (Failed(hr)) throw ArgumentError{hr, index};
  return asNative;
}

}  // namespace detail

MemberBuilder& MemberBuilder::ParamNames(std::initializer_list<std::string> names) {
  MemberInfo& m = table_.members_[index_];
  if (m.kind != MemberKind::kMethod || names.size() != m.params.size()) {
    throw std::logic_error("ParamNames: one name per parameter of a method (" + m.name + ")");
  }
  m.paramNames.assign(names);
  return *this;
}

MemberBuilder& MemberBuilder::ParamTypes(std::initializer_list<VARTYPE> types) {
  MemberInfo& m = table_.members_[index_];
  // Checked against the C++ types rather than m.params, which an earlier ParamTypes call may
  // already have replaced.
  const std::vector<VARTYPE>& native = table_.nativeParams_[index_];
  if (m.kind != MemberKind::kMethod || types.size() != native.size()) {
    throw std::logic_error("ParamTypes: one type per parameter of a method (" + m.name + ")");
  }
  std::size_t i = 0;
  for (VARTYPE declared : types) {
    const bool same = declared == native[i];
    // An identical type passes even when it is not scalar, so a VARIANT parameter can be restated
    // in the list but not changed.
    if (!same && !(IsScalar(declared) && IsScalar(native[i]))) {
      throw std::logic_error("ParamTypes: parameter " + std::to_string(i + 1) + " of " + m.name +
                             " cannot be declared " + std::string(TypeName(declared)));
    }
    ++i;
  }
  // Assigned only after the whole list has passed, so a rejected list leaves the entry's declared
  // types as they were.
  m.params.assign(types);
  return *this;
}

HRESULT DispatchTableBase::GetIDsOfNames(std::string_view name, DISPID& dispid) const {
  // Keys were lowered by the same function in AddMember, so both sides must keep using it. An
  // unknown name leaves dispid untouched.
  const auto it = byLowerName_.find(ToLowerAscii(name));
  if (it == byLowerName_.end()) return DISP_E_UNKNOWNNAME;
  dispid = members_[it->second].dispid;
  return S_OK;
}

const MemberInfo* DispatchTableBase::Find(DISPID dispid) const {
  const auto it = byId_.find(dispid);
  // The pointer refers into members_, so adding another member can invalidate it.
  return it == byId_.end() ? nullptr : &members_[it->second];
}

std::size_t DispatchTableBase::AddMember(MemberInfo info) {
  // Both duplicate checks come before the first insertion, so a refused member leaves the table
  // unchanged.
  if (byId_.count(info.dispid) != 0) {
    throw std::logic_error("DISPID " + std::to_string(info.dispid) + " used twice (" + info.name +
                           ")");
  }
  std::string lower = ToLowerAscii(info.name);
  if (info.name.empty() || byLowerName_.count(lower) != 0) {
    throw std::logic_error("member name empty or used twice: \"" + info.name + "\"");
  }
  const std::size_t index = members_.size();
  byId_.emplace(info.dispid, index);
  byLowerName_.emplace(std::move(lower), index);
  // Copies the parameter types before info is moved from on the next line. ParamTypes may later
  // alter the copy in members_, while this one keeps the C++ types.
  nativeParams_.push_back(info.params);
  members_.push_back(std::move(info));
  return index;
}

InvokeResult DispatchTableBase::InvokeWith(DISPID dispid, InvokeKind kind,
                                           std::vector<Variant>& args, const Caller& call) const {
  InvokeResult result;
  const auto it = byId_.find(dispid);
  if (it == byId_.end()) {
    result.hr = DISP_E_MEMBERNOTFOUND;
    return result;
  }
  const MemberInfo& m = members_[it->second];
  Slot slot;
  std::size_t expected;
  // The order of these tests settles combined kinds: kMethod | kPropertyGet calls a method but
  // reads a property, and a property asked for both put and get is written.
  if (m.kind == MemberKind::kMethod && Has(kind, InvokeKind::kMethod)) {
    slot = Slot::kMethod;
    expected = m.params.size();
  } else if (m.kind == MemberKind::kProperty && Has(kind, InvokeKind::kPropertyPut)) {
    slot = Slot::kPut;
    expected = 1;
  } else if (m.kind == MemberKind::kProperty && Has(kind, InvokeKind::kPropertyGet)) {
    slot = Slot::kGet;
    expected = 0;
  } else {
    result.hr = DISP_E_MEMBERNOTFOUND;
    return result;
  }
  // CallMember indexes args by parameter position without a bounds check and relies on this test.
  if (args.size() != expected) {
    result.hr = DISP_E_BADPARAMCOUNT;
    return result;
  }
  // Nothing a member does may escape to the client as a C++ exception: each becomes a result.
  try {
    result.value = call(it->second, slot, args);
  } catch (const detail::ArgumentError& e) {
    // Arguments are all converted before the member runs, so on this path the member has not been
    // called.
    result.hr = e.hr;
    result.argErr = e.index;
  } catch (const AutomationError& e) {
    result.hr = DISP_E_EXCEPTION;
    result.excep.wCode = e.wCode();
    // Keeps the rule that only one of wCode and scode is set.
    result.excep.scode = e.wCode() != 0 ? S_OK : e.code();
    result.excep.description = e.description();
  } catch (const std::bad_alloc&) {
    // This handler must precede the std::exception one, which would otherwise catch bad_alloc as
    // its base class and report E_FAIL.
    result.hr = E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    result.hr = DISP_E_EXCEPTION;
    result.excep.scode = E_FAIL;
    result.excep.description = e.what();
  } catch (...) {
    result.hr = DISP_E_EXCEPTION;
    result.excep.scode = E_UNEXPECTED;
    result.excep.description = "unknown exception";
  }
  return result;
}

}  // namespace tellan
