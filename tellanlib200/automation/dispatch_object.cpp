/*
 * Implements late-bound calls by name. Each helper puts its arguments in a local vector, then
 * InvokeByName resolves the name to a DISPID, invokes it and returns the value or throws
 * AutomationError.
 */
#include "tellanlib200/automation/dispatch_object.h"

#include <string>

namespace tellan {

const std::vector<MemberInfo>& IDispatchObject::EventMembers() const {
  // Static because the caller gets a reference that must outlive this call.
  static const std::vector<MemberInfo> none;
  return none;
}

namespace {

Variant InvokeByName(IDispatchObject& object, std::string_view name, InvokeKind kind,
                     std::vector<Variant>& args) {
  DISPID dispid = DISPID_UNKNOWN;
  if (HRESULT hr = object.GetIDsOfNames(name, dispid); Failed(hr)) {
    throw AutomationError(hr, "Unknown name: \"" + std::string(name) + "\"");
  }
  InvokeResult result = object.Invoke(dispid, kind, args);
  if (result.ok()) return std::move(result.value);
  // Rebuilt through Numbered so that wCode() survives; the general throw below would keep only the
  // combined code.
  if (result.hr == DISP_E_EXCEPTION && result.excep.wCode != 0) {
    throw AutomationError::Numbered(result.excep.wCode, result.excep.description);
  }
  std::string text = result.ErrorText();
  // These are the errors for which argErr is meaningful. It is 0-based, so argErr 1 reads
  // "argument 2".
  if (result.hr == DISP_E_TYPEMISMATCH || result.hr == DISP_E_OVERFLOW ||
      result.hr == DISP_E_PARAMNOTOPTIONAL) {
    text += " (argument " + std::to_string(result.argErr + 1) + " of " + std::string(name) + ")";
  }
  throw AutomationError(result.ErrorCode(), text);
}

}  // namespace

Variant CallMethod(IDispatchObject& object, std::string_view name, std::vector<Variant> args) {
  return InvokeByName(object, name, InvokeKind::kMethod, args);
}

Variant GetProperty(IDispatchObject& object, std::string_view name) {
  std::vector<Variant> args;
  return InvokeByName(object, name, InvokeKind::kPropertyGet, args);
}

void PutProperty(IDispatchObject& object, std::string_view name, Variant value) {
  std::vector<Variant> args{std::move(value)};
  InvokeByName(object, name, InvokeKind::kPropertyPut, args);
}

}  // namespace tellan
