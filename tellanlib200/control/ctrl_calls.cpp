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

int16_t CTellanLib200Ctrl::MenuErrorSettings(int16_t port, const std::string& invalidDigitPhrase, int16_t invalidDigitRetries, const std::string& timeOutPhrase) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)invalidDigitPhrase; (void)invalidDigitRetries; (void)timeOutPhrase;
  return 1;
}

int16_t CTellanLib200Ctrl::MenuAbort(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::MenuStart(int16_t port, const std::string& message, const std::string& validDigits, int16_t timeOut) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)message; (void)validDigits; (void)timeOut;
  return 1;
}

int16_t CTellanLib200Ctrl::PromptSettings(int16_t port, const std::string& playbackPhrase, const std::string& confirmationPhrase, const std::string& retryDigit, const std::string& confirmationDigit, const std::string& cancelDigit) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)playbackPhrase; (void)confirmationPhrase; (void)retryDigit; (void)confirmationDigit; (void)cancelDigit;
  return 1;
}

int16_t CTellanLib200Ctrl::PromptAbort(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::PromptStart(int16_t port, const std::string& message, int16_t minDigit, int16_t maxDigit, int16_t timeOut, int16_t interdigitTimeOut, const std::string& termDigits, bool withConfirmation, bool withPlayback, int16_t retries) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)message; (void)minDigit; (void)maxDigit; (void)timeOut; (void)interdigitTimeOut; (void)termDigits; (void)withConfirmation; (void)withPlayback; (void)retries;
  return 1;
}

int16_t CTellanLib200Ctrl::IdleSettings(int16_t port, bool autoPickUp, int16_t ringCount, int16_t pauseAfterPickUp, bool watchTrunkBefore, bool watchTrunkAfter, int16_t format, int16_t timeOut, int16_t max, const std::string& termDigits) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)autoPickUp; (void)ringCount; (void)pauseAfterPickUp; (void)watchTrunkBefore; (void)watchTrunkAfter; (void)format; (void)timeOut; (void)max; (void)termDigits;
  return 1;
}

int16_t CTellanLib200Ctrl::IdleStart(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::IdleAbort(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::SetCallAfterAnswer(int16_t port, const std::string& fileName, int16_t pause, bool autoHangUp) {
  if (!CallSettingsAllowed(port)) return 3;
  (void)port; (void)fileName; (void)pause; (void)autoHangUp;
  return 1;
}
}  // namespace tellan
