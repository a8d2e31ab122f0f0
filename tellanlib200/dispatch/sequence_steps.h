#pragma once
// Where the per-port sequences plug into the dispatcher. Each feature (outbound calls, menus,
// prompts, idle answering, play lists and phrases) implements the steps it owns and registers
// them with the dispatcher (Dispatcher::SetSequenceSteps); a step left alone does nothing.
//
// The dispatcher decides WHEN a step runs (its order of checks per message, written next to each
// method below); the step decides what it does. Steps run on the control's thread, without
// libraryLock held: a step that touches state the event reader shares takes the lock, as the
// methods do. Steps use the `port` they are given, never a port kept from another message (an
// event handler that pumps messages can make the dispatcher run again inside a step). A step
// that has nothing to wait for posts the message the skipped work would have produced; a
// step re-posting a play stop passes on its PlayStop unchanged
// (library.Report(port, pmPlayStop, PlayStopValue(stop.status, stop.generation))).
#include <cstdint>

#include "tellanlib200/channel/port_message.h"

namespace tellan {

// The outbound call. Every step but AfterAnswer runs only while the port's callInProgress is
// set; the messages it takes then reach no event (save OnCalling, which is fired all the same).
class CallSteps {
 public:
  virtual ~CallSteps() = default;
  // pmCalling: counts ring-back tones in the analysis step, ends the call with mkNoAnswer in
  // any other step.
  virtual void RingBack(int /*port*/) {}
  virtual void DialTone(int /*port*/, int16_t /*value*/) {}
  // pmAnswer, pmBusy, pmFax: act in the analysis step only and ignore the message otherwise.
  virtual void Answer(int /*port*/, int16_t /*value*/) {}
  virtual void Busy(int /*port*/) {}
  virtual void Fax(int /*port*/) {}
  // pmAfterDial (the dispatcher has already stopped callTimer), pmAfterFlash, pmAfterPickUp.
  virtual void AfterDial(int /*port*/, int16_t /*value*/) {}
  virtual void AfterFlash(int /*port*/, int16_t /*value*/) {}
  virtual void AfterPickUp(int /*port*/) {}
  // pmPlayStop: the call's phrase ended (start of the call after the initial phrase, end of the
  // call after a busy, no-answer or answer phrase). Lists are not advanced, no OnPlayStop.
  virtual void AfterPlay(int /*port*/, PlayStop /*stop*/) {}
  // pmCallDone: the end-of-call rule and OnAfterMakeCall(port, status). (Without a call the
  // dispatcher fires OnAfterMakeCall for mkAborted itself and drops other statuses.)
  virtual void CallDone(int /*port*/, int16_t /*status*/) {}
  // pmAfterAnswer, handled whether or not a call is in progress.
  virtual void AfterAnswer(int /*port*/, int16_t /*value*/) {}
};

// The menu. Its steps run while menuState is not 0.
class MenuSteps {
 public:
  virtual ~MenuSteps() = default;
  // pmDigitsDone while menuState is 1, 2 or 3 (4: the message is the play list and its first
  // item has not started; the message then goes on to the prompt or ordinary handling).
  virtual void Digits(int /*port*/, int16_t /*status*/) {}
  // pmPlayStop while no play list or phrase list runs, unless the stop came from a digit:
  // after the time-out phrase post pmMenuDone(99), otherwise start collecting the option.
  virtual void AfterPlay(int /*port*/) {}
  // pmMenuDone: the time-out phrase, or OnMenu.
  virtual void Done(int /*port*/, int16_t /*status*/) {}
};

// The prompt. Its steps run while promptState is not 0.
class PromptSteps {
 public:
  virtual ~PromptSteps() = default;
  // pmDigitsDone while no menu takes it.
  virtual void Digits(int /*port*/, int16_t /*status*/) {}
  // pmPlayStop while no play list or phrase list runs and the prompt is not saying the value
  // (promptState 7).
  virtual void AfterPlay(int /*port*/, int16_t /*status*/) {}
  virtual void Done(int /*port*/, int16_t /*status*/) {}  // pmPromptDone
  virtual void Speak(int /*port*/) {}                     // pmPromptSpeak
};

// Idle answering. Its steps run while idleActive is set.
class IdleSteps {
 public:
  virtual ~IdleSteps() = default;
  // pmRing, before OnRingDetected: ring counting, automatic pick-up, caller identification.
  virtual void Ring(int /*port*/) {}
  // pmDigit while no call is in progress, before OnDigitDetected; `digit` after the MFP rule.
  virtual void Digit(int /*port*/, char /*digit*/) {}
  // pmLineReady, before OnLineReady: restore the detection type, start collecting trunk digits.
  virtual void LineReady(int /*port*/) {}
  // pmLineOff, before OnLineOff: clear the ring counter, detection type for the watch type.
  virtual void LineOff(int /*port*/) {}
};

// Play lists and spoken values (phrase lists).
class ListSteps {
 public:
  virtual ~ListSteps() = default;
  // pmPlayStop while a phrase list runs (phraseIndex >= 0) and no call is in progress: the next
  // phrase, held back by itemTimer; at the end phraseIndex -1, the list emptied, the stop
  // re-posted, and a prompt saying the value (promptState 7) moves on to 5.
  virtual void AdvancePhrases(int /*port*/, PlayStop /*stop*/) {}
  // pmPlayStop while a play list runs (listIndex >= 0) and no phrase list: the next item; at
  // the end listIndex -1 and the stop re-posted.
  virtual void AdvancePlayList(int /*port*/, PlayStop /*stop*/) {}
  // pmPlayItem: play the held-back file; when that fails post pmPlayStop(0) so the list moves on.
  virtual void PlayItem(int /*port*/) {}
};

// The steps a dispatcher runs; a null member means "nothing to do".
struct SequenceSteps {
  CallSteps* calls = nullptr;
  MenuSteps* menus = nullptr;
  PromptSteps* prompts = nullptr;
  IdleSteps* idle = nullptr;
  ListSteps* lists = nullptr;
};

}  // namespace tellan
