#include "tellanlib200/calls/call_transitions.h"

#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/port_timer.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {
namespace {

using K = CallActionKind;

CallPost Done(int16_t status) { return {pmCallDone, status}; }

// Builds one transition: the step and counters start as the call's, the steps below change them
// and append the actions in the order they are carried out.
class Step {
 public:
  explicit Step(const CallRecord& call)
      : call_(call),
        s_(call.settings),
        t_{call.state.Get(), call.callCounter, call.ringsLeft, {}} {}

  CallStep Take() { return std::move(t_); }
  const CallSettings& settings() const { return s_; }
  int16_t& counter() { return t_.callCounter; }
  uint16_t& ringsLeft() { return t_.ringsLeft; }

  Step& To(CallState next) {
    t_.next = next;
    return *this;
  }
  Step& Do(CallActionKind kind) {
    Add(kind);
    return *this;
  }
  Step& Report(int16_t status) {
    Add(K::kReport).status = status;
    return *this;
  }
  Step& AfterMakeCall(int16_t status) {
    Add(K::kAfterMakeCall).status = status;
    return *this;
  }
  Step& PickUp(int32_t pause) {
    Add(K::kPickUp).pause = pause;
    return *this;
  }
  Step& Dial(std::string_view digits, int32_t pause, CallPost onFailure) {
    CallAction& a = Add(K::kDial);
    a.text = digits;
    a.pause = pause;
    a.dialType = call_.dialType;
    a.onFailure = onFailure;
    return *this;
  }
  Step& Flash(int32_t pause, CallPost onFailure) {
    CallAction& a = Add(K::kFlash);
    a.pause = pause;
    a.flashTime = s_.flashTime;
    a.onFailure = onFailure;
    return *this;
  }
  // A phrase the call plays; `status` is reported once it starts (-1: nothing).
  Step& Play(std::string_view file, int16_t status, CallPost onFailure) {
    CallAction& a = Add(K::kPlay);
    a.text = file;
    a.status = status;
    a.onFailure = onFailure;
    return *this;
  }
  Step& StartTimer(int32_t period) {
    Add(K::kStartTimer).period = period;
    return *this;
  }
  Step& Post(uint16_t code, int32_t value) {
    Add(K::kPost).post = {code, value};
    return *this;
  }

 private:
  CallAction& Add(CallActionKind kind) {
    CallAction& a = t_.actions.emplace_back();
    a.kind = kind;
    return a;
  }

  const CallRecord& call_;
  const CallSettings& s_;
  CallStep t_;
};

constexpr CallPost kPlayedPhrase{pmPlayStop, PlayStopValue(ssNormal, kNoPlayGeneration)};
// Before the number is dialled, a line that cannot be taken or dialled on has given no dial
// tone.
constexpr CallPost kNoDialTone{pmCallDone, mkNoDialTone};

// A phrase, or the stop it would have brought when there is none or it cannot be played.
void PhraseOrSubstitute(Step& step, const std::string& phrase, int16_t status) {
  if (phrase.empty()) {
    step.Post(kPlayedPhrase.code, kPlayedPhrase.value);
  } else {
    step.Play(phrase, status, kPlayedPhrase);
  }
}

// A digit dialled on the way, or the end of dialling it would have brought.
void DigitOrSubstitute(Step& step, const std::string& digit, int32_t pause, int16_t value,
                       CallPost onFailure, bool reportPrefix) {
  if (digit.empty()) {
    step.Post(pmAfterDial, value);
    return;
  }
  if (reportPrefix) step.Report(csDialingPrefix);
  step.Dial(digit, pause, onFailure);
}

// The flashes that go back to the party on hold after a busy or unanswered call. A return that
// cannot be made still ends the call with its outcome.
void StartReturn(Step& step, CallState next, const ReturnFlash& ret, int16_t outcome) {
  step.To(next);
  step.counter() = ret.count;
  if (next == CallState::kNoAnswerReturnFlash) step.Report(csNoAnswerReturn);
  if (ret.count > 0) {
    step.Flash(ret.pauseAfter, Done(outcome));
  } else {
    step.counter() = 0;
    step.Post(pmAfterFlash, outcome);
  }
}

void ReturnFlashEnded(Step& step, CallState digitStep, const ReturnFlash& ret, int16_t value,
                      int16_t outcome) {
  if (--step.counter() > 0) {
    step.Flash(ret.pauseAfter, Done(outcome));
    return;
  }
  step.To(digitStep);
  DigitOrSubstitute(step, ret.digit, 0, value, Done(outcome), false);
}

void ReturnDigitEnded(Step& step, CallState phraseStep, const std::string& phrase, int16_t status) {
  step.To(phraseStep);
  PhraseOrSubstitute(step, phrase, status);
}

// ---- One function per input ----

void MakeCall(Step& step, const CallRecord& call, std::string_view initialPhrase) {
  // A running call is replaced: its timer goes with it.
  step.To(CallState::kStart)
      .Do(K::kStopTimer)
      .Do(K::kDisableCallProgress)
      .Do(K::kDisablePulseDetection)
      .Do(K::kDisableAnswerDetection)
      .Do(K::kBegin);
  // The initial phrase is for the party already on the line, so only a call made with a flash
  // has one.
  if (call.callType == ctWithFlash && !initialPhrase.empty()) {
    step.Play(initialPhrase, csPlayingStartPhrase, kPlayedPhrase);
  } else {
    step.Post(kPlayedPhrase.code, kPlayedPhrase.value);
  }
}

void Abort(Step& step) {
  step.Do(K::kHangUp)
      .Do(K::kEnd)
      .Do(K::kStopTimer)
      .Do(K::kDisableCallProgress)
      .Do(K::kDisableAnswerDetection)
      .Do(K::kDisablePulseDetection)
      .Post(pmCallDone, mkAborted);
}

void PlayStopped(Step& step, const CallRecord& call, int16_t value) {
  const CallSettings& s = call.settings;
  switch (call.state.Get()) {
    case CallState::kStart:
      if (call.callType == ctExternal) {
        step.To(CallState::kPickingUp).Report(csPickingUp).PickUp(s.afterPickUpPause);
        break;
      }
      step.To(CallState::kStartFlash).Report(csInitialFlash);
      step.counter() = s.startFlashCount;
      // The count is taken as unsigned here: a negative count still flashes once.
      if (static_cast<uint16_t>(s.startFlashCount) != 0) {
        step.Flash(s.startFlashPause, kNoDialTone);
      } else {
        step.counter() = 1;
        step.Post(pmAfterFlash, value);
      }
      break;
    case CallState::kBusyPhrase: step.Post(pmCallDone, mkBusy); break;
    case CallState::kNoAnswerPhrase: step.Post(pmCallDone, mkNoAnswer); break;
    case CallState::kAnswerPhrase: step.Post(pmCallDone, mkAnswered); break;
    default: break;
  }
}

void AfterPickUp(Step& step, const CallRecord& call, int16_t value) {
  if (call.state != CallState::kPickingUp) return;
  step.To(CallState::kPrefix);
  DigitOrSubstitute(step, call.settings.afterPickUpDigit, 100, value, kNoDialTone, true);
}

void AfterFlash(Step& step, const CallRecord& call, int16_t value) {
  const CallSettings& s = call.settings;
  switch (call.state.Get()) {
    case CallState::kStartFlash:
      if (--step.counter() > 0) {
        step.Flash(s.startFlashPause, kNoDialTone);
      } else {
        step.To(CallState::kPrefix);
        DigitOrSubstitute(step, s.startDigit, s.startDigitPause, value, kNoDialTone, true);
      }
      break;
    case CallState::kBusyReturnFlash:
      ReturnFlashEnded(step, CallState::kBusyReturnDigit, s.busyReturn, value, mkBusy);
      break;
    case CallState::kNoAnswerReturnFlash:
      ReturnFlashEnded(step, CallState::kNoAnswerReturnDigit, s.noAnswerReturn, value, mkNoAnswer);
      break;
    default: break;
  }
}

void AfterDial(Step& step, const CallRecord& call, int16_t value) {
  const CallSettings& s = call.settings;
  switch (call.state.Get()) {
    case CallState::kPrefix:
      step.To(CallState::kWaitingDialTone);
      if (s.waitForDialTone) {
        step.Do(K::kEnableCallProgress).Report(csWaitingDialTone).StartTimer(kDialToneWaitTicks);
      } else {
        step.Post(pmDialTone, value);
      }
      break;
    case CallState::kDialling:
      if (call.withAnalysis) {
        step.To(CallState::kAnalysis)
            .Do(K::kEnableCallProgress)
            .Do(K::kEnableAnswerDetection)
            .StartTimer(kFirstRingBackTicks);
        step.ringsLeft() = static_cast<uint16_t>(s.noAnswerRingCount);
        step.Report(csStartAnalysis);
      } else {
        step.Do(K::kDisableCallProgress)
            .Do(K::kDisableAnswerDetection)
            .Post(pmCallDone, mkDelivered);
      }
      break;
    case CallState::kBusyReturnDigit:
      ReturnDigitEnded(step, CallState::kBusyPhrase, s.busyPhrase, csPlayingBusyPhrase);
      break;
    case CallState::kNoAnswerReturnDigit:
      ReturnDigitEnded(step, CallState::kNoAnswerPhrase, s.noAnswerPhrase, csPlayingNoAnswerPhrase);
      break;
    default: break;
  }
}

void DialTone(Step& step, const CallRecord& call) {
  if (call.state == CallState::kWaitingDialTone) {
    step.To(CallState::kDialling)
        .Do(K::kStopTimer)
        .Report(csDialing)
        .Dial(call.number, call.settings.pauseBeforeAnalysis, kNoDialTone)
        .StartTimer(kDiallingTicks);
  } else if (call.state == CallState::kAnalysis) {
    step.Do(K::kDisableAnswerDetection)
        .Do(K::kDisableCallProgress)
        .Post(pmCallDone, mkDialToneAfterDial);
  }
}

void RingBack(Step& step, const CallRecord& call) {
  if (call.state != CallState::kAnalysis) {
    // A ring-back outside the analysis: the call is ringing somewhere it was not watched.
    step.Post(pmCallDone, mkNoAnswer);
    return;
  }
  step.Do(K::kStopTimer).Report(csCalling);
  if (--step.ringsLeft() != 0) {
    step.StartTimer(kNextRingBackTicks);
  } else if (call.callType != ctExternal) {
    StartReturn(step, CallState::kNoAnswerReturnFlash, call.settings.noAnswerReturn, mkNoAnswer);
  } else {
    step.Post(pmCallDone, mkNoAnswer);
  }
}

void Busy(Step& step, const CallRecord& call) {
  // callTimer keeps running; running out in the return steps it does nothing.
  if (call.state != CallState::kAnalysis) return;
  if (call.callType != ctExternal) {
    StartReturn(step, CallState::kBusyReturnFlash, call.settings.busyReturn, mkBusy);
  } else {
    step.Post(pmCallDone, mkBusy);
  }
}

void Fax(Step& step, const CallRecord& call) {
  if (call.state != CallState::kAnalysis) return;
  step.Do(K::kDisableAnswerDetection).Do(K::kDisableCallProgress).Post(pmCallDone, mkFaxDetected);
}

void Answer(Step& step, const CallRecord& call) {
  if (call.state != CallState::kAnalysis) return;
  step.Do(K::kStopTimer).To(CallState::kPauseAfterAnswer).Do(K::kDisableAnswerDetection);
  if (call.settings.answerPause > 0) {
    step.StartTimer(MillisecondsToTicks(call.settings.answerPause));
  } else {
    step.Post(pmAfterAnswer, mkAnswered);
  }
}

void AfterAnswer(Step& step, const CallRecord& call) {
  // Only the pause after an answer waits for this; a stale one (from a call that was aborted or
  // replaced) changes nothing.
  if (call.state != CallState::kPauseAfterAnswer) return;
  step.Do(K::kStopTimer);
  if (call.settings.answerPhrase.empty()) {
    step.Post(pmCallDone, mkAnswered);
  } else {
    step.To(CallState::kAnswerPhrase).Play(call.settings.answerPhrase, -1, Done(mkAnswered));
  }
}

void CallDone(Step& step, const CallRecord& call, int16_t status) {
  // AbortCall ended its call before posting this. A call running now was made after the abort:
  // the abort is reported and the new call goes on.
  if (status == mkAborted) {
    step.AfterMakeCall(mkAborted);
    return;
  }
  step.Do(K::kStopTimer).Do(K::kDisableAnswerDetection).Do(K::kDisableCallProgress);
  // A call made with a flash hangs up when it has handed the line over (no analysis, or an
  // answer with answer hang-up) or never got it; one made by picking up hangs up when nobody
  // took the call. Otherwise the line stays connected: to the called party, or to the party the
  // call returned to.
  bool hangUp = false;
  if (call.callType == ctWithFlash) {
    hangUp = status == mkAnswered ? call.settings.answerHangUp
                                  : (status == mkNoDialTone || !call.withAnalysis);
  } else if (call.callType == ctExternal) {
    hangUp = status == mkNoAnswer || status == mkBusy;
  }
  if (hangUp) step.Do(K::kHangUp);
  step.To(CallState::kStart).Do(K::kEnd).AfterMakeCall(status);
}

void TimerRanOut(Step& step, const CallRecord& call) {
  switch (call.state.Get()) {
    case CallState::kWaitingDialTone:
    case CallState::kDialling: step.Post(pmCallDone, mkNoDialTone); break;
    // A ring-back that stopped counts as an answer.
    case CallState::kAnalysis: step.Post(pmAnswer, mkAnswered); break;
    case CallState::kPauseAfterAnswer: step.Post(pmAfterAnswer, mkAnswered); break;
    default: break;
  }
}

void LineHungUp(Step& step, const CallRecord& call) {
  // Until its outcome is known the call waits on its line: for the pick-up (whose report HangUp
  // has cancelled, so nothing would end the wait), for dialling on it, for the tones and the
  // voice it carries (an on-hook line carries none, and a ring-back that never came would count
  // as an answer). So it ends: without dial tone before the number is dialled, without an answer
  // during the analysis. Once the outcome is known, the call plays out.
  switch (call.state.Get()) {
    case CallState::kStart:
    case CallState::kPickingUp:
    case CallState::kPrefix:
    case CallState::kStartFlash:
    case CallState::kWaitingDialTone:
    case CallState::kDialling: step.Post(pmCallDone, mkNoDialTone); break;
    case CallState::kAnalysis: step.Post(pmCallDone, mkNoAnswer); break;
    default: break;
  }
}

}  // namespace

CallStep CallTransition(const CallRecord& call, const CallMessage& message) {
  Step step(call);
  const int16_t value = message.value;
  switch (message.input) {
    case CallInput::kMakeCall: MakeCall(step, call, message.initialPhrase); break;
    case CallInput::kAbort: Abort(step); break;
    case CallInput::kPlayStop: PlayStopped(step, call, value); break;
    case CallInput::kAfterPickUp: AfterPickUp(step, call, value); break;
    case CallInput::kAfterFlash: AfterFlash(step, call, value); break;
    case CallInput::kAfterDial: AfterDial(step, call, value); break;
    case CallInput::kDialTone: DialTone(step, call); break;
    case CallInput::kRingBack: RingBack(step, call); break;
    case CallInput::kBusy: Busy(step, call); break;
    case CallInput::kFax: Fax(step, call); break;
    case CallInput::kAnswer: Answer(step, call); break;
    case CallInput::kAfterAnswer: AfterAnswer(step, call); break;
    case CallInput::kCallDone: CallDone(step, call, value); break;
    case CallInput::kTimerRanOut: TimerRanOut(step, call); break;
    case CallInput::kLineHungUp: LineHungUp(step, call); break;
  }
  return step.Take();
}

}  // namespace tellan::calls
