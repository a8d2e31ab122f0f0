// Outbound calls: MakeCall, AbortCall, IsCallInProgress and the SetCall... settings. The call
// itself runs in calls/ (OutboundCalls); the methods make its entry checks and hand it the
// control's events and properties.
//
// The settings are stored in the port's CallRecord whether or not the library runs; only a
// call left running by a shutdown (until the next start) refuses them with 3. IsCallInProgress
// and the settings check no port against PortsCount, but a port outside 1..40 has no record:
// false / 3, and nothing is touched.
#include <mutex>

#include "tellanlib200/calls/call_actions.h"
#include "tellanlib200/control/control_results.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

namespace {

bool HasCallRecord(int16_t port) { return port >= 1 && port <= kMaxPorts; }

calls::CallSettings& SettingsOf(PortSequences& sequences, int16_t port) {
  return sequences.calls.Record(port).settings;
}

// What the call fires from inside MakeCall and AbortCall: OnCallStateChange when the initial
// phrase starts (the only event a method fires besides OnRecordStop).
class CallEventsToConnectionPoint final : public ControlEvents {
 public:
  explicit CallEventsToConnectionPoint(ConnectionPoint<ControlEvents>& events) : events_(events) {}
  void OnCallStateChange(int16_t port, int16_t status) override {
    events_.Fire(&ControlEvents::OnCallStateChange, port, status);
  }
  void OnAfterMakeCall(int16_t port, int16_t status) override {
    events_.Fire(&ControlEvents::OnAfterMakeCall, port, status);
  }

 private:
  ConnectionPoint<ControlEvents>& events_;
};

}  // namespace

calls::CallProperties CTellanLib200Ctrl::PropertiesForCalls() const {
  return {.delays = {delayComma_, delayDot_, delaySemicolon_},
          .frequencyTime = frequencyTime_,
          .answerSensitivity = answerSensitivity_,
          .forcePlay = forcePlay_,
          .autoClearDigits = autoClearDigits_};
}

bool CTellanLib200Ctrl::CallSettingsAllowed(int16_t port) const {
  if (!HasCallRecord(port)) return false;
  // A shutdown during a call leaves the call's record as it was until the next start resets it.
  std::lock_guard lock(library_.libraryLock);
  return started_ || !sequences_.calls.Record(port).inProgress;
}

int16_t CTellanLib200Ctrl::MakeCall(int16_t port, int16_t callType, const std::string& number,
                                    const std::string& initialPhrase, bool withAnalysis,
                                    int16_t dialType) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Only the two call types there are: any other would take the line by flashing and then
  // follow neither type's rules for hanging up.
  if (callType != ctExternal && callType != ctWithFlash) return control_result::kOutOfRange;
  PortSequences& sequences = sequences_;
  const PortContext at = ContextOf(library_, port);
  sequences.idle.SuspendForCall(at);
  CallEventsToConnectionPoint events(events_);
  sequences.calls.Start({at, events, PropertiesForCalls()}, {.callType = callType,
                                                             .number = number,
                                                             .initialPhrase = initialPhrase,
                                                             .withAnalysis = withAnalysis,
                                                             .dialType = dialType});
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::AbortCall(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  CallEventsToConnectionPoint events(events_);
  sequences_.calls.Abort({ContextOf(library_, port), events, PropertiesForCalls()});
  return control_result::kDone;
}

bool CTellanLib200Ctrl::IsCallInProgress(int16_t port) {
  if (!HasCallRecord(port)) return false;
  std::lock_guard lock(library_.libraryLock);
  return sequences_.calls.Record(port).inProgress;
}

int16_t CTellanLib200Ctrl::SetCallStartFlash(int16_t port, int16_t count, const std::string& digit,
                                             int16_t pauseAfterFlash, int16_t pauseAfterDigit) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  calls::CallSettings& s = SettingsOf(sequences_, port);
  s.startFlashCount = count;
  s.startDigit = digit;
  s.startFlashPause = pauseAfterFlash;
  s.startDigitPause = pauseAfterDigit;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallBusyReturnFlash(int16_t port, int16_t count,
                                                  const std::string& digit, int16_t pauseAfter) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).busyReturn = {
      .count = count, .pauseAfter = pauseAfter, .digit = digit};
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallNoAnswerReturnFlash(int16_t port, int16_t count,
                                                      const std::string& digit,
                                                      int16_t pauseAfter) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).noAnswerReturn = {
      .count = count, .pauseAfter = pauseAfter, .digit = digit};
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallAfterPickup(int16_t port, const std::string& digit,
                                              int16_t pauseAfter) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  calls::CallSettings& s = SettingsOf(sequences_, port);
  s.afterPickUpDigit = digit;
  s.afterPickUpPause = pauseAfter;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallBusyPhrase(int16_t port, const std::string& fileName) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).busyPhrase = fileName;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallNoAnswerPhrase(int16_t port, const std::string& fileName) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).noAnswerPhrase = fileName;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallNoAnswerRingCount(int16_t port, int16_t ringCount) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).noAnswerRingCount = ringCount;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallFlashTime(int16_t port, int32_t flashTime) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).flashTime = flashTime;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallPauseBeforeAnalysis(int16_t port, int16_t pauseBefore) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).pauseBeforeAnalysis = pauseBefore;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallWaitForDialTone(int16_t port, bool waitDialTone) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  SettingsOf(sequences_, port).waitForDialTone = waitDialTone;
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::SetCallAfterAnswer(int16_t port, const std::string& fileName,
                                              int16_t pause, bool autoHangUp) {
  if (!CallSettingsAllowed(port)) return control_result::kPortCheckFailed;
  calls::CallSettings& s = SettingsOf(sequences_, port);
  s.answerPhrase = fileName;
  s.answerPause = pause;
  s.answerHangUp = autoHangUp;
  return control_result::kDone;
}

}  // namespace tellan
