#include "tellanlib200/calls/outbound_call.h"

#include <mutex>

#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {

void OutboundCalls::Reset(Library& library, int port, bool boardRestart) {
  if (port < 1 || port > kMaxPorts) return;
  CallRecord& r = Record(port);
  CallRecord fresh;
  fresh.settings.startDigitPause = r.settings.startDigitPause;
  if (boardRestart) fresh.settings.answerHangUp = r.settings.answerHangUp;
  // The serial goes on counting, so a step still running for an old call stays stopped.
  fresh.serial = r.serial + 1;
  std::lock_guard lock(library.libraryLock);
  r = std::move(fresh);
}

void OutboundCalls::Start(const CallScene& scene, const CallRequest& request) {
  CallRecord& r = Record(scene.port.port);
  r.callType = request.callType;
  r.number = std::string(request.number);
  r.dialType = request.dialType;
  r.withAnalysis = request.withAnalysis;
  ++r.serial;
  Advance(scene, {CallInput::kMakeCall, 0, request.initialPhrase});
}

void OutboundCalls::Abort(const CallScene& scene) { Advance(scene, {CallInput::kAbort}); }

void OutboundCalls::Advance(const CallScene& scene, const CallMessage& message) {
  CallRecord& r = Record(scene.port.port);
  CallStep t = CallTransition(r, message);
  {
    std::lock_guard lock(scene.port.library.libraryLock);
    r.state.Set(t.next);
  }
  r.callCounter = t.callCounter;
  r.ringsLeft = t.ringsLeft;
  CarryOut(scene, r, t.actions);
}

void OutboundCalls::Advance(const StepContext& c, CallInput input, int16_t value) {
  Advance(CallScene{c, c.events, CallProperties::Of(c.host)}, {input, value});
}

// ---- Hooks: the event reader and the periodic timer, with libraryLock held ----

void OutboundCalls::DialToneHeard(const PortContext& c) {
  // A call waiting for dial tone has it now; the dispatcher moves it on when it handles the
  // report.
  if (Record(c.port).state == CallState::kWaitingDialTone) c.entry.callTimer.Stop();
}

void OutboundCalls::CallTimerRanOut(const PortContext& c) {
  // What running out means depends on the step; all it can do is post. (Every end of a call
  // stops the timer, so it runs out only during a call.)
  for (const CallAction& a : CallTransition(Record(c.port), {CallInput::kTimerRanOut}).actions) {
    if (a.kind == CallActionKind::kPost) c.library.Report(c.port, a.post.code, a.post.value);
  }
}

void OutboundCalls::LineHungUp(const PortContext& c) {
  // HangUp runs on the control's thread, which alone starts and ends calls.
  const CallRecord& r = Record(c.port);
  if (!r.inProgress || r.hangingUp) return;
  for (const CallAction& a : CallTransition(r, {CallInput::kLineHungUp}).actions) {
    if (a.kind == CallActionKind::kPost) c.library.Report(c.port, a.post.code, a.post.value);
  }
}

// ---- Steps: the dispatcher, on the control's thread ----

void OutboundCalls::RingBack(const StepContext& c) { Advance(c, CallInput::kRingBack, 0); }
void OutboundCalls::DialTone(const StepContext& c, int16_t v) {
  Advance(c, CallInput::kDialTone, v);
}
void OutboundCalls::Answer(const StepContext& c, int16_t v) { Advance(c, CallInput::kAnswer, v); }
void OutboundCalls::Busy(const StepContext& c) { Advance(c, CallInput::kBusy, 0); }
void OutboundCalls::Fax(const StepContext& c) { Advance(c, CallInput::kFax, 0); }
void OutboundCalls::AfterDial(const StepContext& c, int16_t v) {
  Advance(c, CallInput::kAfterDial, v);
}
void OutboundCalls::AfterFlash(const StepContext& c, int16_t v) {
  Advance(c, CallInput::kAfterFlash, v);
}
void OutboundCalls::AfterPickUp(const StepContext& c) { Advance(c, CallInput::kAfterPickUp, 0); }
void OutboundCalls::TakeStop(const StepContext& c, PlayStop stop) {
  Advance(c, CallInput::kPlayStop, stop.status);
}
void OutboundCalls::CallDone(const StepContext& c, int16_t status) {
  Advance(c, CallInput::kCallDone, status);
}

void OutboundCalls::AfterAnswer(const StepContext& c, int16_t v) {
  // Comes whether or not a call runs: a call that AbortCall ended during the pause after the
  // answer says nothing more.
  if (!Record(c.port).inProgress) return;
  Advance(c, CallInput::kAfterAnswer, v);
}

}  // namespace tellan::calls
