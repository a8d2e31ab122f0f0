// The dispatcher's handlers, message by message through the NotifyWindow: their order of checks
// between the sequences' steps and the control's events, the state they change, and the rule
// that a play's stop concerns that play only.
#include "tellanlib200/dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <functional>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/dispatch/notify_window.h"
#include "tests/channel/simulated_library.h"
#include "tests/dispatch/event_log.h"

namespace tellan::test {
namespace {

// Feeds single port messages to the dispatcher and compares what it calls, in order, with what is
// expected. A message goes from the simulated library through the loop and the NotifyWindow to the
// dispatcher, which hands it to a sequence's steps, to the control's events, to both or to
// neither. Steps and events write into the same log, so their relative order can be checked. The
// tests set up state directly in the port's entry and in the steps' records, which the dispatcher
// consults when it handles the message.
class DispatcherTest : public ::testing::Test {
 protected:
  // Runs after all the members are built, so the steps exist when they are plugged in.
  DispatcherTest() { dispatcher.SetSequenceSteps(steps.All()); }

  // Posts one PortMessage as the reader, the timer or a method would, and lets the control's
  // thread handle it and whatever its handling posts.
  void Send(uint16_t code, int port, int32_t value) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(sim.library.Report(port, code, value));
    sim.loop->PumpPending();
  }

  // The order of the members matters: the dispatcher takes the library, the events and the host,
  // and the window takes the dispatcher, so each must be declared after what it uses. The library
  // has ports 1 to 4.
  SimulatedLibrary sim{1, 4};
  EventLog log;
  LoggedEvents events{log};
  FakeHost host;
  LoggedSteps steps{log};
  Dispatcher dispatcher{sim.library, events, host};
  NotifyWindow window{sim.library, *sim.loop, dispatcher};
};

using Setup = std::function<void(PortEntry&, LoggedSteps&)>;
using Check = std::function<bool(const PortEntry&, LoggedSteps&)>;
using calls::IdleState;
using calls::MenuState;
using calls::PromptState;

// One row of the table below: the setup changes a freshly reset port, the message is sent to port
// 1, the log must equal the expected entries exactly, and after then inspects the state left
// behind.
struct HandlerCase {
  const char* name;
  Setup setup;
  uint16_t code;
  int32_t value;
  std::vector<std::string> expected;  // events and steps, in order, for port 1
  Check after;
};

Setup Idle() {
  return [](PortEntry&, LoggedSteps& s) { s.idle.Record(1).state.Set(IdleState::kWatching); };
}
Setup Call() {
  return [](PortEntry&, LoggedSteps& s) { s.calls.Record(1).inProgress = true; };
}
// The state is captured by value, because the returned function runs long after this call has
// ended.
Setup Menu(MenuState state) {
  return [state](PortEntry&, LoggedSteps& s) { s.menus.Record(1).state.Set(state); };
}
Setup Prompt(PromptState state) {
  return [state](PortEntry&, LoggedSteps& s) { s.prompts.Record(1).state.Set(state); };
}
// The positions of the play list and the phrase list (-1 when the list does not run); a list
// that runs plays its file, the play of generation 1.
Setup Lists(int16_t list, int16_t phrase,
            phrases::ListStart start = phrases::ListStart::kReported) {
  // With the default kReported the start of a further item is silent. With kFirstPlayStarted the
  // play start is still owed to the application, so the same message fires OnPlayStart. A start
  // with a nonzero value, 9 in the table, is fired even under kReported.
  return [list, phrase, start](PortEntry&, LoggedSteps& s) {
    phrases::ListRecord& r = s.lists.Record(1);
    r.list.MoveTo(list);
    r.phrase.MoveTo(phrase);
    // Generation 1 is also what the loop below gives the port and what stopNormal carries, so the
    // list takes that stop as its own. With both positions at -1 the record keeps its idle state.
    if (list >= 0 || phrase >= 0) {
      r.state.Set(phrases::ListState::kPlaying);
      r.playGeneration = 1;
    }
    r.start.Set(start);
  };
}
// Applies a and then b to the same port, so b wins where both set the same field.
Setup Both(Setup a, Setup b) {
  return [a, b](PortEntry& e, LoggedSteps& s) {
    a(e, s);
    b(e, s);
  };
}
const Setup kNone = [](PortEntry&, LoggedSteps&) {};
const Check kAny = [](const PortEntry&, LoggedSteps&) { return true; };

TEST_F(DispatcherTest, HandlersInTheirOrderOfChecks) {
  // A stop's value carries the status together with the generation of the play it ends. Generation
  // 1 matches the port's play in each case, so these two stops do end it.
  const int32_t stopNormal = PlayStopValue(ssNormal, 1);
  const int32_t stopByDigit = PlayStopValue(ssDigitReceived, 1);
  // Where several sequences are active, the rows fix who gets the message. A call comes before
  // idle answering and before the lists, a running list takes a play's stop before its menu or
  // prompt, and a menu takes finished digits before a prompt unless it still waits for its list.
  // On an MFP port 'A' is reported as '0', but 0x10000 + 'A' is not equal to 'A', so it escapes
  // that change and its low bits arrive as 'A'.
  const std::vector<HandlerCase> cases = {
      {"ring", kNone, pmRing, 0, {"OnRingDetected(1)"}, kAny},
      {"ring while idle answering counts it first",
       Idle(),
       pmRing,
       0,
       {"idle.Ring(1)", "OnRingDetected(1)"},
       kAny},
      {"digit A on a DTMF port", kNone, pmDigit, 'A', {"OnDigitDetected(1,'A')"}, kAny},
      {"digit A on an MFP port is 0",
       [](PortEntry& e, LoggedSteps&) { e.line.detectionType = dtMFP; },
       pmDigit,
       'A',
       {"OnDigitDetected(1,'0')"},
       kAny},
      {"MFP compares the whole value",
       [](PortEntry& e, LoggedSteps&) { e.line.detectionType = dtMFP; },
       pmDigit,
       0x10000 + 'A',
       {"OnDigitDetected(1,'A')"},
       kAny},
      {"digit while idle answering",
       Idle(),
       pmDigit,
       '5',
       {"idle.Digit(1,'5')", "OnDigitDetected(1,'5')"},
       kAny},
      {"digit while idle answering and a call",
       Both(Idle(), Call()),
       pmDigit,
       '5',
       {"OnDigitDetected(1,'5')"},
       kAny},
      {"calling", kNone, pmCalling, 0, {"OnCalling(1)"}, kAny},
      {"calling during a call is fired too",
       Call(),
       pmCalling,
       0,
       {"calls.RingBack(1)", "OnCalling(1)"},
       kAny},
      {"dial tone", kNone, pmDialTone, 0, {"OnDialToneDetected(1)"}, kAny},
      {"dial tone during a call", Call(), pmDialTone, 0, {"calls.DialTone(1,0)"}, kAny},
      {"answer", kNone, pmAnswer, 300, {"OnAnswerDetected(1)"}, kAny},
      {"answer during a call", Call(), pmAnswer, 300, {"calls.Answer(1,300)"}, kAny},
      {"busy", kNone, pmBusy, 0, {"OnBusyDetected(1)"}, kAny},
      {"busy during a call", Call(), pmBusy, 0, {"calls.Busy(1)"}, kAny},
      {"fax", kNone, pmFax, 0, {"OnFaxDetected(1)"}, kAny},
      {"fax during a call", Call(), pmFax, 0, {"calls.Fax(1)"}, kAny},
      {"line ready",
       kNone,
       pmLineReady,
       0,
       {"OnLineReady(1)"},
       [](const PortEntry& e, LoggedSteps&) { return e.line.inUse && e.line.readyReported; }},
      {"line ready while idle answering",
       Idle(),
       pmLineReady,
       0,
       {"idle.LineReady(1)", "OnLineReady(1)"},
       kAny},
      {"line off",
       [](PortEntry& e, LoggedSteps&) {
         // Both flags are set beforehand, so that the check can tell that the handler cleared
         // them.
         e.line.inUse = true;
         e.line.readyReported = true;
       },
       pmLineOff,
       0,
       {"OnLineOff(1)"},
       [](const PortEntry& e, LoggedSteps&) { return !e.line.inUse && !e.line.readyReported; }},
      {"line off while idle answering",
       Idle(),
       pmLineOff,
       0,
       {"idle.LineOff(1)", "OnLineOff(1)"},
       kAny},
      {"after dial",
       [](PortEntry& e, LoggedSteps&) { e.line.portStatus = spDialing; },
       pmAfterDial,
       0,
       {"OnAfterDial(1)"},
       [](const PortEntry& e, LoggedSteps&) { return e.line.portStatus == spNone; }},
      {"after dial during a call stops its timer",
       Both(Call(), [](PortEntry& e, LoggedSteps&) { e.callTimer.Start(); }),
       pmAfterDial,
       0,
       {"calls.AfterDial(1,0)"},
       [](const PortEntry& e, LoggedSteps&) { return !e.callTimer.Running(); }},
      {"after flash",
       [](PortEntry& e, LoggedSteps&) { e.line.portStatus = spFlashing; },
       pmAfterFlash,
       0,
       {"OnAfterFlash(1)"},
       [](const PortEntry& e, LoggedSteps&) { return e.line.portStatus == spNone; }},
      {"after flash during a call", Call(), pmAfterFlash, 0, {"calls.AfterFlash(1,0)"}, kAny},
      {"error", kNone, pmError, 3, {"OnErrorDetected(1,3)"}, kAny},
      {"digits done",
       [](PortEntry& e, LoggedSteps&) { e.line.portStatus = spWaitingDigits; },
       pmDigitsDone,
       edTermDigit,
       {"OnDigitsReceived(1,5)"},
       [](const PortEntry& e, LoggedSteps&) { return e.line.portStatus == spNone; }},
      {"digits done goes to a menu",
       Both(Menu(MenuState::kOption), Prompt(PromptState::kEntry)),
       pmDigitsDone,
       edMaxDigits,
       {"menus.Digits(1,2)"},
       kAny},
      {"a menu waiting for its list lets the prompt have them",
       Both(Menu(MenuState::kListNotStarted), Prompt(PromptState::kEntry)),
       pmDigitsDone,
       edMaxDigits,
       {"prompts.Digits(1,2)"},
       kAny},
      {"a menu waiting for its list lets the application have them",
       Menu(MenuState::kListNotStarted),
       pmDigitsDone,
       edMaxDigits,
       {"OnDigitsReceived(1,2)"},
       kAny},
      {"digits done while idle answering watches the trunk after pick-up",
       Both(Idle(), [](PortEntry&, LoggedSteps& s) { s.idle.Record(1).watchAfter = true; }),
       pmDigitsDone,
       edTermDigit,
       {"OnDigitsReceived(1,5)"},
       [](const PortEntry& e, LoggedSteps&) {
         // The port was reset before the case, so a running timer can only come from this message,
         // and 15 is its count before any tick.
         return e.pickUpTimer.Running() && e.pickUpTimer.remaining == 15;
       }},
      {"play start", kNone, pmPlayStart, 0, {"OnPlayStart(1)"}, kAny},
      {"play start of the first file a play list plays",
       Lists(1, -1, phrases::ListStart::kFirstPlayStarted),
       pmPlayStart,
       0,
       {"OnPlayStart(1)"},
       kAny},
      {"play start of a play list's first phrase",
       Lists(0, 0, phrases::ListStart::kFirstPlayStarted),
       pmPlayStart,
       0,
       {"OnPlayStart(1)"},
       kAny},
      {"play start of a later item", Lists(0, -1), pmPlayStart, 0, {}, kAny},
      {"play start of a phrase", Lists(-1, 0), pmPlayStart, 0, {}, kAny},
      {"play start of a spoken value", Lists(-1, 2), pmPlayStart, 9, {"OnPlayStart(1)"}, kAny},
      {"play stop of a single file",
       kNone,
       pmPlayStop,
       stopNormal,
       {"OnPlayStop(1,0)"},
       [](const PortEntry& e, LoggedSteps&) { return !e.play.Running() && !e.play.decoder; }},
      {"play stopped by a digit",
       [](PortEntry& e, LoggedSteps&) { e.digits.collection.Set(DigitCollection::kEnded); },
       pmPlayStop,
       stopByDigit,
       {"OnPlayStop(1,1)", "OnDigitsReceived(1,6)"},
       [](const PortEntry& e, LoggedSteps&) {
         // The digit ended the play and the collection together: the stop is reported first, then
         // the digits with code 6, and the collection goes from kEnded back to kOff.
         return e.digits.collection.Is(DigitCollection::kOff);
       }},
      {"play stop during a menu",
       Menu(MenuState::kMessage),
       pmPlayStop,
       stopNormal,
       {"menus.AfterPlay(1,0)"},
       kAny},
      {"play stopped by a digit during a menu",
       Menu(MenuState::kMessage),
       pmPlayStop,
       stopByDigit,
       {"menus.AfterPlay(1,1)", "menus.Digits(1,6)"},
       kAny},
      {"play stop during a menu's play list",
       Both(Menu(MenuState::kMessage), Lists(1, -1)),
       pmPlayStop,
       stopNormal,
       {"lists.TakeStop(1,0)"},
       kAny},
      {"play stop during a prompt",
       Prompt(PromptState::kMessage),
       pmPlayStop,
       stopNormal,
       {"prompts.AfterPlay(1,0)"},
       kAny},
      {"play stop while a prompt says the value",
       Both(Prompt(PromptState::kSayingValue), Lists(-1, 0)),
       pmPlayStop,
       stopNormal,
       {"lists.TakeStop(1,0)"},
       kAny},
      {"play stop during a call", Call(), pmPlayStop, stopNormal, {"calls.TakeStop(1,0)"}, kAny},
      {"play stop during a call does not advance lists",
       Both(Call(), Lists(2, 1)),
       pmPlayStop,
       stopNormal,
       {"calls.TakeStop(1,0)"},
       kAny},
      {"play stop in a phrase list",
       Lists(2, 1),
       pmPlayStop,
       stopNormal,
       {"lists.TakeStop(1,0)"},
       kAny},
      {"play stop in a play list",
       Lists(2, -1),
       pmPlayStop,
       stopNormal,
       {"lists.TakeStop(1,0)"},
       kAny},
      {"a stop the running list does not wait for ends what ran before",
       Lists(2, 1),
       pmPlayStop,
       PlayStopValue(ssStopped, 7),
       {"OnPlayStop(1,3)"},
       kAny},
      {"... also for a menu, whose message (the list) goes on",
       Both(Menu(MenuState::kMessage), Lists(2, -1)),
       pmPlayStop,
       PlayStopValue(ssNormal, kNoPlayGeneration),
       {},
       kAny},
      {"record start", kNone, pmRecordStart, 0, {"OnRecordStart(1)"}, kAny},
      {"record stop",
       [](PortEntry& e, LoggedSteps&) {
         // Stream, timer and encoder are all put in use, as the handler has to release each of
         // them when the recording stops.
         e.record.stream.Set(RecordStream::kRecording);
         e.recordTimer.Start();
         e.record.encoder = GsmCodec::Create();
       },
       pmRecordStop,
       ssDigitReceived,
       {"OnRecordStop(1,1)"},
       [](const PortEntry& e, LoggedSteps&) {
         return !e.record.Running() && !e.recordTimer.Running() && !e.record.encoder;
       }},
      {"record tick passes 32 bits on", kNone, pmRecordTick, 70000, {"OnRecording(1,70000)"}, kAny},
      {"samples", kNone, pmSamples, 0, {"OnSampleReceived(1)"}, kAny},
      {"after pick-up suspends idle answering",
       Idle(),
       pmAfterPickUp,
       0,
       {"OnAfterPickUp(1)"},
       [](const PortEntry& e, LoggedSteps& s) {
         // After a pick-up outside a call the port counts as in use and idle answering pauses.
         return e.line.inUse && s.idle.Record(1).state == IdleState::kSuspended;
       }},
      {"after pick-up during a call",
       Both(Idle(), Call()),
       pmAfterPickUp,
       0,
       {"calls.AfterPickUp(1)"},
       [](const PortEntry&, LoggedSteps& s) {
         // During a call the pick-up belongs to the call, so idle answering is left watching and
         // the application hears nothing.
         return s.idle.Record(1).state == IdleState::kWatching;
       }},
      {"play item", kNone, pmPlayItem, 0, {"lists.PlayItem(1)"}, kAny},
      {"call done", Call(), pmCallDone, mkBusy, {"calls.CallDone(1,4)"}, kAny},
      {"call aborted after the call ended",
       [](PortEntry&, LoggedSteps& s) { s.idle.Record(1).state.Set(IdleState::kSuspended); },
       pmCallDone,
       mkAborted,
       {"OnAfterMakeCall(1,6)"},
       [](const PortEntry&, LoggedSteps& s) {
         // An abort is reported even when no call is in progress any more, and idle answering
         // resumes from kSuspended. The next row shows that another result, mkBusy, is dropped in
         // the same situation.
         return s.idle.Record(1).state == IdleState::kWatching;
       }},
      {"call done without a call is dropped", kNone, pmCallDone, mkBusy, {}, kAny},
      {"after answer, call or not", kNone, pmAfterAnswer, 5, {"calls.AfterAnswer(1,5)"}, kAny},
      {"menu done", kNone, pmMenuDone, 99, {"menus.Done(1,99)"}, kAny},
      {"prompt done", kNone, pmPromptDone, mpOk, {"prompts.Done(1,2)"}, kAny},
      {"prompt speak", kNone, pmPromptSpeak, 0, {"prompts.Speak(1)"}, kAny},
      {"code 32 is ignored", kNone, 32, 0, {}, kAny},
      {"code 282 is ignored", kNone, 282, 0, {}, kAny},
      {"code 294 is ignored", kNone, 294, 0, {}, kAny},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    PortEntry& e = sim.Port(1);
    // e refers to the library's own entry, so the assignment resets the port in place and nothing
    // of the case before survives.
    e = PortEntry{};
    // Each case starts with play 1 running. Without this a stop would have nothing to end, and the
    // check that the play no longer runs would pass by itself.
    e.play.generation = 1;
    e.play.stream.Set(PlayStream::kPlaying);
    // The steps keep their own records for port 1 outside the entry, so they need a reset of their
    // own.
    steps.calls.Record(1) = {};
    steps.menus.Record(1) = {};
    steps.prompts.Record(1) = {};
    steps.idle.Record(1) = {};
    steps.lists.Record(1) = {};
    // Has to follow the resets, which would otherwise wipe out what it sets.
    c.setup(e, steps);
    Send(c.code, 1, c.value);
    // Take also empties the log, so a case is compared with its own entries only.
    EXPECT_EQ(log.Take(), c.expected);
    EXPECT_TRUE(c.after(e, steps));
  }
}

TEST_F(DispatcherTest, VersionsGoToTheControlWithoutAnEvent) {
  Send(pmFirmwareVersion, 1, 0x0203);
  // 0x10007 is 0x10000 + 7, and the 16-bit cut leaves 7.
  Send(pmDriverVersion, 1, 0x10007);  // the low 16 bits
  EXPECT_EQ(host.firmware, 0x0203);
  EXPECT_EQ(host.driver, 7);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(DispatcherTest, MessagesForPortsOutsideTheLibraryAreDropped) {
  // 0 and 5 lie just outside ports 1 to 4, the others far outside. Send still requires Report to
  // accept them, so the drop has to happen when the message is handled.
  for (const int port : {0, 5, 40, 41}) {
    Send(pmRing, port, 0);
    Send(pmPlayStop, port, 0);
  }
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(DispatcherTest, LineReadyOnceUntilLineOff) {
  // Five messages give four events: the second line ready is swallowed because the first set
  // readyReported, both line offs are reported, and the clearing of the flag lets the last line
  // ready through again.
  for (const uint16_t code : {pmLineReady, pmLineReady, pmLineOff, pmLineOff, pmLineReady}) {
    Send(code, 2, 0);
  }
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnLineReady(2)", "OnLineOff(2)", "OnLineOff(2)",
                                                  "OnLineReady(2)"}));
}

TEST_F(DispatcherTest, PortStatusIsNoneWhenTheApplicationHearsOfTheDial) {
  // Reads the port's status from inside the event. A check after the message would pass even if
  // the dispatcher cleared the status only after calling the application.
  struct StatusAtDial final : ControlEvents {
    explicit StatusAtDial(Library& l) : library(l) {}
    void OnAfterDial(int16_t port) override { seen = library.Port(port)->line.portStatus; }
    Library& library;
    int16_t seen = -1;
  } probe{sim.library};
  Dispatcher probed(sim.library, probe, host);
  sim.Port(3).line.portStatus = spDialing;
  // Called directly, because the fixture's window delivers to the fixture's own dispatcher and not
  // to this one.
  probed.HandlePortMessage(PortMessageWParam(pmAfterDial, 3), 0);
  EXPECT_EQ(probe.seen, spNone);
}

// A stop handled after a new play started on the port is the old play's: it is reported, but
// the new play keeps its `playing` flag and its GSM decoder. Only the new play's own stop ends it.
TEST_F(DispatcherTest, AStopConcernsThePlayItWasPostedFor) {
  PortEntry& e = sim.Port(1);
  // Does to the port what starting a play does: a new generation, the playing state and a fresh
  // decoder. The returned generation is what a stop for this play must carry.
  const auto startPlay = [&e] {
    e.play.generation = NextPlayGeneration(e.play.generation);
    e.play.stream.Set(PlayStream::kPlaying);
    e.play.decoder = GsmCodec::Create();
    return e.play.generation;
  };
  const uint16_t first = startPlay();
  // StopPlayFile and at once PlayFile (ForcePlay): both post before either is handled.
  sim.library.Report(1, pmPlayStop, PlayStopValue(ssStopped, first));
  // The port already holds the second generation when the loop gets to the stop posted above,
  // which still carries the first. That mismatch is what the dispatcher has to notice.
  const uint16_t second = startPlay();
  sim.library.Report(1, pmPlayStart, 0);
  sim.loop->PumpPending();
  // Events come in the order of posting, and the old play's stop is reported although it ends
  // nothing.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnPlayStop(1,3)", "OnPlayStart(1)"}));
  EXPECT_TRUE(e.play.Running());
  EXPECT_TRUE(e.play.decoder.has_value());

  // A stop posted where nothing was played concerns no play either.
  Send(pmPlayStop, 1, PlayStopValue(ssNormal, kNoPlayGeneration));
  // kNoPlayGeneration does not match the running play, so that play and its decoder stay.
  EXPECT_TRUE(e.play.Running());
  EXPECT_TRUE(e.play.decoder.has_value());

  Send(pmPlayStop, 1, PlayStopValue(ssNormal, second));
  EXPECT_FALSE(e.play.Running());
  EXPECT_FALSE(e.play.decoder.has_value());
  // The first entry is the stop that concerned no play, the second the running play's own. Both
  // are reported alike, and only the port's state tells them apart.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnPlayStop(1,0)", "OnPlayStop(1,0)"}));
}

TEST(PlayGeneration, NeverComesBackToNoPlay) {
  EXPECT_EQ(NextPlayGeneration(kNoPlayGeneration), 1);
  // In 16 bits 0xFFFF + 1 wraps to 0, yet the next generation is 1, the same as after
  // kNoPlayGeneration. A stop marked as belonging to no play therefore cannot match a real one.
  EXPECT_EQ(NextPlayGeneration(0xFFFF), 1);
  // The largest generation must not spill over into the status packed beside it.
  EXPECT_EQ(PlayStopOf(PlayStopValue(ssDigitReceived, 0xFFFF)).status, ssDigitReceived);
}

// Without the sequences plugged in no sequence runs: their own messages do nothing and the
// line's messages go to the application.
TEST_F(DispatcherTest, WithoutStepsPluggedInNoSequenceRuns) {
  // SetSequenceSteps is not called on this one, so it has no steps to hand a message to. It shares
  // the fixture's log through events.
  Dispatcher bare(sim.library, events, host);
  for (const uint16_t code :
       {pmMenuDone, pmPromptDone, pmPromptSpeak, pmPlayItem, pmAfterAnswer, pmCallDone}) {
    // mkBusy matters for pmCallDone: mkAborted is reported to the application even without a call,
    // as the table above shows.
    bare.HandlePortMessage(PortMessageWParam(code, 1), mkBusy);
  }
  bare.HandlePortMessage(PortMessageWParam(pmBusy, 1), 0);
  bare.HandlePortMessage(PortMessageWParam(pmRing, 1), 0);
  // The log holds just these two, so the six messages before them left no trace.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnBusyDetected(1)", "OnRingDetected(1)"}));
}

}  // namespace
}  // namespace tellan::test
