// Hook, dial, flash, detectors, digits, signal and audio settings: the entry checks, the
// control's own settings, and the line-control code that does the work (line/).
//
// Methods without an entry check of their own answer a port outside 1..PortsCount (which is
// every port while the library is not started) this way, never touching memory outside the
// PortTable: those that only read (ReadDigits, GetPortStatus) read any entry of the table,
// whatever the library's state, and give "" / spNone outside 1..40; those that would change
// a port (ClearDigits, SetAnswerThreshold, SetPlayFormat, SetRecordFormat, SetRecordGain)
// return 3, as the checked methods do, and change nothing; CancelGetDigits returns 0.
#include "tellanlib200/control/control_results.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/dialling.h"
#include "tellanlib200/line/digit_collection.h"
#include "tellanlib200/line/hook.h"
#include "tellanlib200/line/signal_settings.h"

namespace tellan {

namespace {

// The library that board-wide settings go to: none while this control does not run it (before
// StartTellanLib, after ShutdownTellanLib, or while another control runs the process's library).
Library* BoardsOf(bool started, Library& library) { return started ? &library : nullptr; }

}  // namespace

// ---- Hook, dial, flash, handset paths --------------------------------------------------------

int16_t CTellanLib200Ctrl::PickUp(int16_t port, int32_t pauseAfterPickUp) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // autoClearDigits_ is read at the moment of the call, so changing the property later does not
  // alter the value this pick-up was given.
  return line::PickUp(library_, port, pauseAfterPickUp, autoClearDigits_);
}

// A board restart hangs up its ports through this method too, so started_ must still be set while
// RestartBoard runs or the command would be refused with 3.
int16_t CTellanLib200Ctrl::HangUp(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::HangUp(library_, port);
}

int16_t CTellanLib200Ctrl::Dial(int16_t port, const std::string& number, int32_t pauseAfterDial,
                                int16_t dialType) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // The three delays are positional: comma, dot, semicolon. PropertiesForCalls() fills its delays
  // in the same order, so a change to DialDelays has to be carried to both places.
  return line::Dial(library_, port, number, pauseAfterDial, dialType,
                    DialDelays{delayComma_, delayDot_, delaySemicolon_});
}

int16_t CTellanLib200Ctrl::Flash(int16_t port, int32_t milliseconds, int32_t pauseAfterFlash) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::Flash(library_, port, milliseconds, pauseAfterFlash);
}

int16_t CTellanLib200Ctrl::PhoneOn(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::PhoneOn(library_, port);
}

int16_t CTellanLib200Ctrl::PhoneOff(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::PhoneOff(library_, port);
}

int16_t CTellanLib200Ctrl::MicOn(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::MicOn(library_, port);
}

int16_t CTellanLib200Ctrl::MicOff(int16_t port) {
  // Shutdown switches off port 1's microphone and phone paths through the public methods. That is
  // why ShutdownTellanLib clears started_ only after ShutdownLibrary returns: cleared earlier,
  // this check would refuse the command.
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::MicOff(library_, port);
}

int16_t CTellanLib200Ctrl::GetPortStatus(int16_t port) {
  return line::GetPortStatus(library_, port);
}

// ---- Detectors ---------------------------------------------------------------------------------

int16_t CTellanLib200Ctrl::EnableBusyDetection(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // The frequency time goes along as a plain value. A later SetFrequencyTime only changes the
  // member, so a port already enabled has to be enabled again to be given the new time.
  return line::EnableBusyDetection(library_, port, frequencyTime_);
}

int16_t CTellanLib200Ctrl::DisableBusyDetection(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::DisableBusyDetection(library_, port);
}

int16_t CTellanLib200Ctrl::EnableCallProgress(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::EnableCallProgress(library_, port, frequencyTime_);
}

int16_t CTellanLib200Ctrl::DisableCallProgress(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::DisableCallProgress(library_, port);
}

int16_t CTellanLib200Ctrl::EnableAnswerDetection(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // The sensitivity has already been through AnswerSensitivityOrDefault when SetAnswerSensitivity
  // stored it, or is the 6 that a start sets, so it is not checked again here.
  return line::EnableAnswerDetection(library_, port, answerSensitivity_);
}

int16_t CTellanLib200Ctrl::DisableAnswerDetection(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::DisableAnswerDetection(library_, port);
}

int16_t CTellanLib200Ctrl::EnablePulseDetection(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::EnablePulseDetection(library_, port);
}

int16_t CTellanLib200Ctrl::DisablePulseDetection(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::DisablePulseDetection(library_, port);
}

int16_t CTellanLib200Ctrl::SetDetectionType(int16_t port, int16_t detectionType) {
  // The start-up commands for each port pass this same check, so MarkStarted must have set
  // started_ before SendPortStartCommands runs; otherwise they would all come back with 3 and send
  // nothing.
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::SetDetectionType(library_, port, detectionType);
}

// ---- Digits ------------------------------------------------------------------------------------

int16_t CTellanLib200Ctrl::GetDigits(int16_t port, int16_t maxDigits, const std::string& termDigits,
                                     int32_t digitsTimeOut, int32_t interDigitsTimeOut) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // The clearing choice is taken from the property at this call, just as in PickUp, and is not a
  // parameter the client passes.
  return line::GetDigits(library_, port, maxDigits, termDigits, digitsTimeOut, interDigitsTimeOut,
                         autoClearDigits_);
}

int16_t CTellanLib200Ctrl::CancelGetDigits(int16_t port) {
  // Having nothing to cancel counts as success, so this does not use StartedWithPort, and the
  // control thread is not checked either. With the library running, port 0 fails Contains and
  // still gives 0.
  if (!started_) return control_result::kDone;
  if (library_.ports.Contains(port)) line::CancelGetDigits(library_, port);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::ClearDigits(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  line::ClearDigits(library_, port);
  return control_result::kDone;
}

std::string CTellanLib200Ctrl::ReadDigits(int16_t port) { return line::ReadDigits(library_, port); }

// ---- Board-wide signal settings ------------------------------------------------------------

int16_t CTellanLib200Ctrl::SetFrequency(int16_t frequency) {
  // The range is checked before anything else, so a bad frequency gives 1 even when the library is
  // stopped. A good one then gives 0 with no library to send to, and the control keeps no copy to
  // send at a later start.
  if (!line::IsToneFrequency(frequency)) return control_result::kOutOfRange;
  line::SendFrequency(BoardsOf(started_, library_), CommandCode::kSetToneFrequency, frequency);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetFirstFaxFrequency(int16_t frequency) {
  // The fax tones have a range test of their own, shared by the first and second frequency. Each
  // goes out under its own command code, so one can be changed without resending the other.
  if (!line::IsFaxFrequency(frequency)) return control_result::kOutOfRange;
  line::SendFrequency(BoardsOf(started_, library_), CommandCode::kSetFirstFaxFrequency, frequency);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetSecondFaxFrequency(int16_t frequency) {
  if (!line::IsFaxFrequency(frequency)) return control_result::kOutOfRange;
  line::SendFrequency(BoardsOf(started_, library_), CommandCode::kSetSecondFaxFrequency, frequency);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetDTMFAttenuatingHigh(int32_t value) {
  // The order is the reverse of SetFrequency: a stopped library answers 3 even for a value out of
  // range. The member changes only after both checks, so a refused call leaves the kept level as
  // it was.
  if (!started_) return control_result::kPortCheckFailed;
  if (!line::IsDtmfAttenuation(value)) return control_result::kOutOfRange;
  dtmfAttenuationHigh_ = value;
  // The low and high levels go out together, so each setter sends the other's kept value along
  // with its own. The arguments are low first, then high, in both setters.
  line::SendDtmfLevels(&library_, dtmfAttenuationLow_, dtmfAttenuationHigh_);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetDTMFAttenuatingLow(int32_t value) {
  if (!started_) return control_result::kPortCheckFailed;
  if (!line::IsDtmfAttenuation(value)) return control_result::kOutOfRange;
  dtmfAttenuationLow_ = value;
  line::SendDtmfLevels(&library_, dtmfAttenuationLow_, dtmfAttenuationHigh_);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetDTMFDuration(int32_t value) {
  if (!started_) return control_result::kPortCheckFailed;
  if (!line::IsDtmfTime(value)) return control_result::kOutOfRange;
  dtmfDuration_ = value;
  // The container learns of this one (and not of the pause): applications have saved it.
  MarkModified();
  // Duration and pause also travel as a pair: setting one repeats the kept value of the other.
  line::SendDtmfTiming(&library_, dtmfDuration_, dtmfPause_);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetDTMFPause(int32_t value) {
  if (!started_) return control_result::kPortCheckFailed;
  if (!line::IsDtmfTime(value)) return control_result::kOutOfRange;
  dtmfPause_ = value;
  line::SendDtmfTiming(&library_, dtmfDuration_, dtmfPause_);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetDTMFTwist(int16_t twist1, int16_t twist2) {
  if (!started_) return control_result::kPortCheckFailed;
  // Both values are checked before either is stored, so a good twist1 with a bad twist2 returns 2
  // and leaves the old pair whole.
  if (!line::IsTwist(twist1) || !line::IsTwist(twist2)) return control_result::kTwistOutOfRange;
  dtmfTwist1_ = twist1;
  dtmfTwist2_ = twist2;
  // The call carries the tone twist as well, because all three values go out together. Straight
  // after a start the kept values are 10, 0 and 5.
  line::SendTwist(&library_, dtmfTwist1_, dtmfTwist2_, toneTwist_);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetToneTwist(int16_t twist) {
  if (!started_) return control_result::kPortCheckFailed;
  if (!line::IsTwist(twist)) return control_result::kTwistOutOfRange;
  toneTwist_ = twist;
  // Stores the tone twist first, so that SetDTMFTwist picks it up when it sends all three. After a
  // start, an accepted tone twist of 7 is handed on with the DTMF twists 10 and 0. Those kept
  // twists pass through the range check again, and its result is what the caller gets.
  return SetDTMFTwist(dtmfTwist1_, dtmfTwist2_);
}

int16_t CTellanLib200Ctrl::SetVolume(int16_t volume) {
  if (!started_) return control_result::kPortCheckFailed;
  // The volume's result code comes from line::SetVolume as it is. The control keeps no copy of the
  // value, unlike the DTMF levels and times.
  return line::SetVolume(&library_, volume);
}

int16_t CTellanLib200Ctrl::SetImpedance(int16_t impedance) {
  if (!started_) return control_result::kPortCheckFailed;
  return line::SetImpedance(&library_, impedance);
}

// ---- Values kept for later commands ------------------------------------------------------------

int16_t CTellanLib200Ctrl::SetFrequencyTime(int16_t duration) {
  // Any value is kept; it goes out with the next EnableCallProgress.
  frequencyTime_ = duration;
  // There is no start check, so this also works on a stopped library, but a start sets the time
  // back to 1500. A client that wants another value sets it after StartTellanLib.
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetAnswerSensitivity(int16_t factor) {
  // An unsuitable factor is replaced instead of refused, so the caller gets 0 either way. As with
  // the frequency time, a start overwrites the kept value, here with 6.
  answerSensitivity_ = line::AnswerSensitivityOrDefault(factor);
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetAnswerThreshold(int16_t port, int16_t threshold) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::SetAnswerThreshold(library_, port, threshold);
}

// ---- Per-port audio settings -----------------------------------------------------------------

int16_t CTellanLib200Ctrl::SetRecordGain(int16_t port, int16_t gain) {
  // The start-up sequence sets a gain of 4 on each port it prepares through this method, so a
  // client's own gain has to be set after the start.
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::SetRecordGain(library_, port, gain);
}

int16_t CTellanLib200Ctrl::SetPlayFormat(int16_t port, int16_t fileFormat) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // The format belongs to one port and is handed to the library code; the control holds no member
  // for it. SetRecordFormat works the same way, so the two formats are set separately.
  return line::SetPlayFormat(library_, port, fileFormat);
}

int16_t CTellanLib200Ctrl::SetRecordFormat(int16_t port, int16_t fileFormat) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return line::SetRecordFormat(library_, port, fileFormat);
}

}  // namespace tellan
