#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

int16_t CTellanLib200Ctrl::PickUp(int16_t port, int32_t pauseAfterPickUp) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)pauseAfterPickUp;
  return 1;
}

int16_t CTellanLib200Ctrl::HangUp(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::EnableBusyDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::EnableCallProgress(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::DisableCallProgress(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::DisableBusyDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::Dial(int16_t port, const std::string& number, int32_t pauseAfterDial, int16_t dialType) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)number; (void)pauseAfterDial; (void)dialType;
  return 1;
}

int16_t CTellanLib200Ctrl::Flash(int16_t port, int32_t milliseconds, int32_t pauseAfterFlash) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)milliseconds; (void)pauseAfterFlash;
  return 1;
}

int16_t CTellanLib200Ctrl::EnableAnswerDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::DisableAnswerDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::PhoneOn(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::PhoneOff(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::MicOn(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::MicOff(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::EnablePulseDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::DisablePulseDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::ClearDigits(int16_t port) {
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::SetDetectionType(int16_t port, int16_t detectionType) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)detectionType;
  return 1;
}

std::string CTellanLib200Ctrl::ReadDigits(int16_t port) {
  (void)port;
  return {};
}

int16_t CTellanLib200Ctrl::GetPortStatus(int16_t port) {
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::GetDigits(int16_t port, int16_t maxDigits, const std::string& termDigits, int32_t digitsTimeOut, int32_t interDigitsTimeOut) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)maxDigits; (void)termDigits; (void)digitsTimeOut; (void)interDigitsTimeOut;
  return 1;
}

int16_t CTellanLib200Ctrl::SetFrequency(int16_t frequency) {
  (void)frequency;
  return 1;
}

int16_t CTellanLib200Ctrl::SetDTMFAttenuatingHigh(int32_t value) {
  if (!started_) return 3;
  (void)value;
  return 1;
}

int16_t CTellanLib200Ctrl::SetDTMFAttenuatingLow(int32_t value) {
  if (!started_) return 3;
  (void)value;
  return 1;
}

int16_t CTellanLib200Ctrl::SetDTMFDuration(int32_t value) {
  if (!started_) return 3;
  (void)value;
  return 1;
}

int16_t CTellanLib200Ctrl::SetDTMFPause(int32_t value) {
  if (!started_) return 3;
  (void)value;
  return 1;
}

int16_t CTellanLib200Ctrl::SetVolume(int16_t volume) {
  if (!started_) return 3;
  (void)volume;
  return 1;
}

int16_t CTellanLib200Ctrl::SetImpedance(int16_t impedance) {
  if (!started_) return 3;
  (void)impedance;
  return 1;
}

int16_t CTellanLib200Ctrl::SetFirstFaxFrequency(int16_t frequency) {
  (void)frequency;
  return 1;
}

int16_t CTellanLib200Ctrl::SetSecondFaxFrequency(int16_t frequency) {
  (void)frequency;
  return 1;
}

int16_t CTellanLib200Ctrl::SetAnswerSensitivity(int16_t factor) {
  (void)factor;
  return 1;
}

int16_t CTellanLib200Ctrl::SetAnswerThreshold(int16_t port, int16_t threshold) {
  (void)port; (void)threshold;
  return 1;
}

int16_t CTellanLib200Ctrl::SetDTMFTwist(int16_t twist1, int16_t twist2) {
  if (!started_) return 3;
  (void)twist1; (void)twist2;
  return 1;
}

int16_t CTellanLib200Ctrl::SetToneTwist(int16_t twist) {
  if (!started_) return 3;
  (void)twist;
  return 1;
}

int16_t CTellanLib200Ctrl::SetPlayFormat(int16_t port, int16_t fileFormat) {
  (void)port; (void)fileFormat;
  return 1;
}

int16_t CTellanLib200Ctrl::SetRecordFormat(int16_t port, int16_t fileFormat) {
  (void)port; (void)fileFormat;
  return 1;
}

int16_t CTellanLib200Ctrl::SetRecordGain(int16_t port, int16_t gain) {
  (void)port; (void)gain;
  return 1;
}

int16_t CTellanLib200Ctrl::SetFrequencyTime(int16_t duration) {
  (void)duration;
  return 1;
}

int16_t CTellanLib200Ctrl::CancelGetDigits(int16_t port) {
  if (!started_) return 0;
  (void)port;
  return 1;
}
}  // namespace tellan
