#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/channel/command_words.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

namespace {

// Queues a command on the channel of `port` (which the caller has checked). False when the
// channel's CommandFifo is full.
bool QueueOnPort(Library& library, int port, CommandCode code,
                 std::initializer_list<std::uint16_t> data = {}) {
  if (!library.block) return false;
  const PortAddress at = library.ports.ResolvePort(port);
  return EnqueueCommand(library.libraryLock, *library.block, at.card, at.channel, code, data);
}

}  // namespace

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
  QueueOnPort(library_, port, CommandCode::kDisableCallProgress);
  // The single-line (and ISA) boards run busy detection apart from call progress.
  if (library_.cardType != ctTBPCI) QueueOnPort(library_, port, CommandCode::kDisableBusyDetection);
  return 0;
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
  QueueOnPort(library_, port, CommandCode::kDisableAnswerDetection);
  return 0;
}

int16_t CTellanLib200Ctrl::PhoneOn(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::PhoneOff(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  QueueOnPort(library_, port, CommandCode::kPhoneOff);
  return 0;
}

int16_t CTellanLib200Ctrl::MicOn(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::MicOff(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  QueueOnPort(library_, port, CommandCode::kMicOff);
  return 0;
}

int16_t CTellanLib200Ctrl::EnablePulseDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::DisablePulseDetection(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  QueueOnPort(library_, port, CommandCode::kDisablePulseDetection);
  return 0;
}

int16_t CTellanLib200Ctrl::ClearDigits(int16_t port) {
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::SetDetectionType(int16_t port, int16_t detectionType) {
  if (!StartedWithPort(port)) return 3;
  // Stored as given; the card only knows DTMF (1) and MFP (2).
  library_.Port(port)->detectionType = detectionType;
  QueueOnPort(library_, port, CommandCode::kSetDetectionType, {DetectionTypeWord(detectionType)});
  return 0;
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
  // No entry check of its own; a library that is not running or a port it does not serve gets
  // 3, as from the methods that check, and nothing is sent.
  if (!StartedWithPort(port)) return 3;
  return QueueOnPort(library_, port, CommandCode::kSetRecordGain, {RecordGainWord(gain)}) ? 0 : 1;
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
