/*
 * Carries out the two conversions by calls to an automation object: GsmToWave and Sig2Wave hand
 * Call a dispatch id and their arguments, and Call brings the answer down to a 16-bit code. A call
 * that fails throws, whereas a nonzero code from a conversion that ran is returned for the caller
 * to judge.
 */
#include "tellanplayer/converter.h"

#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/guid.h"
#include "tellanlib200/automation/object_client.h"
#include "tellanlib200/control/identity.h"

namespace tellan::player {

namespace {

// The control's dispatch ids of the two conversions; they never change.
constexpr DISPID kDispidSig2Wave = 35;
constexpr DISPID kDispidGsmToWave = 105;

}  // namespace

std::unique_ptr<ControlConverter> ControlConverter::Create(const Registry& registry) {
  // Parsed on the first call and kept for later ones.
  static const Guid clsid = *Guid::Parse(identity::kControlClassId);
  return std::make_unique<ControlConverter>(CreateObject(clsid, registry));
}

ControlConverter::ControlConverter(std::shared_ptr<IDispatchObject> control)
    : control_(std::move(control)) {}

int16_t ControlConverter::Call(DISPID dispid, std::vector<Variant> args) {
  InvokeResult result = control_->Invoke(dispid, InvokeKind::kMethod, args);
  if (!result.ok()) throw AutomationError(result.ErrorCode(), result.ErrorText());
  Variant code;
  // The answer may arrive in another variant type, so it is converted instead of read directly;
  // one that cannot become a 16-bit integer counts as a failed call.
  if (Failed(ChangeType(result.value, VT_I2, code))) {
    throw AutomationError(DISP_E_TYPEMISMATCH, "the conversion returned no result code");
  }
  return code.I2();
}

int16_t ControlConverter::GsmToWave(const std::string& source, const std::string& destination) {
  return Call(kDispidGsmToWave, {Variant(source), Variant(destination)});
}

int16_t ControlConverter::Sig2Wave(const std::string& source, const std::string& destination,
                                   double gain) {
  return Call(kDispidSig2Wave, {Variant(source), Variant(destination), Variant(gain)});
}

}  // namespace tellan::player
