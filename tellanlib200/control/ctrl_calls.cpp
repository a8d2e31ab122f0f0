#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

int16_t CTellanLib200Ctrl::SetCallBusyPhrase(int16_t port, const std::string& fileName) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)fileName;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallFlashTime(int16_t port, int32_t flashTime) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)flashTime;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallPauseBeforeAnalysis(int16_t port, int16_t pauseBefore) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)pauseBefore;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallWaitForDialTone(int16_t port, bool waitDialTone) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)waitDialTone;
  return 1;
}

bool CTellanLib200Ctrl::IsCallInProgress(int16_t port) {
  (void)port;
  return false;
}

int16_t CTellanLib200Ctrl::MakeCall(int16_t port, int16_t callType, const std::string& number, const std::string& initialPhrase, bool withAnalysis, int16_t dialType) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)callType; (void)number; (void)initialPhrase; (void)withAnalysis; (void)dialType;
  return 1;
}

int16_t CTellanLib200Ctrl::AbortCall(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallStartFlash(int16_t port, int16_t count, const std::string& digit, int16_t pauseAfterFlash, int16_t pauseAfterDigit) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)count; (void)digit; (void)pauseAfterFlash; (void)pauseAfterDigit;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallBusyReturnFlash(int16_t port, int16_t count, const std::string& digit, int16_t pauseAfter) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)count; (void)digit; (void)pauseAfter;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallNoAnswerReturnFlash(int16_t port, int16_t count, const std::string& digit, int16_t pauseAfter) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)count; (void)digit; (void)pauseAfter;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallAfterPickup(int16_t port, const std::string& digit, int16_t pauseAfter) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)digit; (void)pauseAfter;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallNoAnswerPhrase(int16_t port, const std::string& fileName) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)fileName;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallNoAnswerRingCount(int16_t port, int16_t ringCount) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)ringCount;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallAfterAnswer(int16_t port, const std::string& fileName, int16_t pause, bool autoHangUp) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)fileName; (void)pause; (void)autoHangUp;
  return 1;
}
}  // namespace tellan
