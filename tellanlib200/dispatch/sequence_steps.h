#pragma once
// Where the per-port sequences plug into the dispatcher. Each feature (outbound calls, menus,
// prompts, idle answering, play lists and phrases) implements the steps it owns and registers
// them with the dispatcher (Dispatcher::SetSequenceSteps); a step left alone does nothing, and a
// query left alone answers "not running".
//
// The dispatcher decides WHEN a step runs (its order of checks per message, written next to each
// method below); the step decides what it does. Steps run on the control's thread, without
// libraryLock held: a step that touches state the event reader shares takes the lock, as the
// methods do. The queries ("is a call in progress?") only read and are asked with libraryLock
// held, save idle answering's Active and the call's InProgress on a digit: only the control's
// thread changes what those two read. Steps use the port of the context they are given, never a
// port kept from another message (an event handler that pumps messages can make the dispatcher
// run again inside a step). A step that has nothing to wait for posts the message the skipped
// work would have produced; a step re-posting a play stop passes on its PlayStop unchanged
// (library.Report(port, pmPlayStop, PlayStopValue(stop.status, stop.generation))).
//
// Each kind of steps extends the hooks of the same sequence (channel/sequence_hooks.h), so one
// object per sequence serves both the dispatcher and the event reader and periodic timer.
#include <cstdint>

#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/sequence_hooks.h"
#include "tellanlib200/dispatch/dispatcher_host.h"

namespace tellan {

// pmPlayStart's value for the start of a sequence that reports it itself (a speaking method at
// once, a list that ends before any of its files played): OnPlayStart is fired whatever the
// lists say. A file's own start carries 0 and is reported only for the first of a list.
inline constexpr int16_t kStartOfSequence = 9;

// A step's port: the library, the entry and the number, with the control's events and the
// members the dispatcher reaches.
struct StepContext : PortContext {
  ControlEvents& events;
  DispatcherHost& host;
};

// A sequence that may own a play's stop (pmPlayStop). The dispatcher keeps its owners in one
// routing table and asks them in its order; the first that claims the stop takes it. A stop
// nobody claims is the end of a single file or of a list, and the application hears of it.
class PlayStopOwner {
 public:
  virtual ~PlayStopOwner() = default;
  // Whether `stop` is this sequence's. [lock]
  virtual bool OwnsStop(const PortContext&, PlayStop /*stop*/) const { return false; }
  // The stop this sequence owns.
  virtual void TakeStop(const StepContext&, PlayStop /*stop*/) {}
};

// The outbound call. Every step but AfterAnswer runs only while InProgress(); the messages it
// takes then reach no event (save OnCalling, which is fired all the same).
class CallSteps : public CallHooks, public PlayStopOwner {
 public:
  // pmCalling: counts ring-back tones in the analysis step, ends the call with mkNoAnswer in
  // any other step.
  virtual void RingBack(const StepContext&) {}
  virtual void DialTone(const StepContext&, int16_t /*value*/) {}
  // pmAnswer, pmBusy, pmFax: act in the analysis step only and ignore the message otherwise.
  virtual void Answer(const StepContext&, int16_t /*value*/) {}
  virtual void Busy(const StepContext&) {}
  virtual void Fax(const StepContext&) {}
  // pmAfterDial (the dispatcher has already stopped callTimer), pmAfterFlash, pmAfterPickUp.
  virtual void AfterDial(const StepContext&, int16_t /*value*/) {}
  virtual void AfterFlash(const StepContext&, int16_t /*value*/) {}
  virtual void AfterPickUp(const StepContext&) {}
  // pmPlayStop: a call in progress owns every stop; its phrase ended (start of the call after
  // the initial phrase, end of the call after a busy, no-answer or answer phrase). Lists are not
  // advanced, no OnPlayStop.
  bool OwnsStop(const PortContext& c, PlayStop /*stop*/) const override { return InProgress(c); }
  // pmCallDone: the end-of-call rule and OnAfterMakeCall(port, status). (Without a call the
  // dispatcher fires OnAfterMakeCall for mkAborted itself and drops other statuses.)
  virtual void CallDone(const StepContext&, int16_t /*status*/) {}
  // pmAfterAnswer, handled whether or not a call is in progress.
  virtual void AfterAnswer(const StepContext&, int16_t /*value*/) {}
};

// The menu.
class MenuSteps : public MenuHooks {
 public:
  // Whether a menu runs on the port. [lock]
  virtual bool Running(const PortContext&) const { return false; }
  // Whether the menu takes a pmDigitsDone: it runs and its message is not a play list whose
  // first item has yet to start (that message goes on to the prompt or ordinary handling). [lock]
  virtual bool TakesDigits(const PortContext&) const { return false; }
  // pmDigitsDone while TakesDigits().
  virtual void Digits(const StepContext&, int16_t /*status*/) {}
  // pmPlayStop while no play list or phrase list runs, with the stop's TxStopStatus: after the
  // time-out phrase post pmMenuDone(99), otherwise start collecting the option. A stop by a
  // digit changes nothing but that the message counts as started: the digit is judged when the
  // pmDigitsDone posted for it comes.
  virtual void AfterPlay(const StepContext&, int16_t /*status*/) {}
  // pmMenuDone: the time-out phrase, or OnMenu.
  virtual void Done(const StepContext&, int16_t /*status*/) {}
};

// The prompt.
class PromptSteps {
 public:
  virtual ~PromptSteps() = default;
  // Whether a prompt runs on the port, and whether it is saying the value back. [lock]
  virtual bool Running(const PortContext&) const { return false; }
  virtual bool SayingValue(const PortContext&) const { return false; }
  // pmDigitsDone while no menu takes it.
  virtual void Digits(const StepContext&, int16_t /*status*/) {}
  // pmPlayStop while no play list or phrase list runs and the prompt is not saying the value.
  virtual void AfterPlay(const StepContext&, int16_t /*status*/) {}
  virtual void Done(const StepContext&, int16_t /*status*/) {}  // pmPromptDone
  virtual void Speak(const StepContext&) {}                     // pmPromptSpeak
  // The phrase list saying the value back has ended (called by the lists while SayingValue(),
  // before the play stop they re-post at its end is handled): the prompt moves on to the step
  // after the value, which that stop then continues.
  virtual void ValueSaid(const StepContext&) {}
};

// Idle answering. Its steps run while Active() (IdleHooks).
class IdleSteps : public IdleHooks {
 public:
  // pmRing, before OnRingDetected: ring counting, automatic pick-up, caller identification.
  virtual void Ring(const StepContext&) {}
  // pmDigit while no call is in progress, before OnDigitDetected; `digit` after the MFP rule.
  virtual void Digit(const StepContext&, char /*digit*/) {}
  // pmLineReady, before OnLineReady: restore the detection type, start collecting trunk digits.
  virtual void LineReady(const StepContext&) {}
  // pmLineOff, before OnLineOff: clear the ring counter, detection type for the watch type.
  virtual void LineOff(const StepContext&) {}
  // pmDigitsDone handled as an ordinary collection, after OnDigitsReceived: the trunk digits
  // after a pick-up are in.
  virtual void DigitsReceived(const StepContext&) {}
  // pmAfterPickUp without a call, after OnAfterPickUp: the line is taken, idle answering waits
  // until it is free again.
  virtual void PickedUp(const StepContext&) {}
  // pmCallDone, after the call's end: idle answering suspended for the call resumes. Runs
  // whether or not Active().
  virtual void CallEnded(const StepContext&) {}
};

// Play lists and spoken values (phrase lists).
class ListSteps : public ListHooks, public PlayStopOwner {
 public:
  // Whether a phrase list / a play list runs on the port. [lock]
  virtual bool PhrasesRunning(const PortContext&) const { return false; }
  virtual bool PlayListRunning(const PortContext&) const { return false; }
  // Whether a play that starts now is the first of what was asked for (a single file, or the
  // first file a play list gets to play): only that one is reported with OnPlayStart. [lock]
  virtual bool FirstItemStarting(const PortContext&) const { return true; }
  // pmPlayStop (PlayStopOwner): a running list owns the stop of the file it plays. A stop posted
  // for another play (one that a new list stopped, a play of the application's own) or the last
  // stop of a list that has ended is no list's. Taking it moves the list on: the next phrase,
  // else the next item of the play list, held back by itemTimer; at the end the list is emptied,
  // the stop re-posted, and a prompt saying the value moves on.
  // pmPlayItem: play the held-back file; one that cannot play is skipped, as if it had been
  // played, so the list moves on.
  virtual void PlayItem(const StepContext&) {}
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
