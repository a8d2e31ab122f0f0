// The dispatcher's handlers, message by message through the NotifyWindow: their order of checks
// between the sequences' steps and the control's events, the state they change, and the rule
// that a play's stop concerns that play only.
#include <gtest/gtest.h>

#include <functional>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/dispatch/dispatcher.h"
#include "tellanlib200/dispatch/notify_window.h"
#include "tests/channel/simulated_library.h"
#include "tests/dispatch/event_log.h"

namespace tellan::test {
namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() { dispatcher.SetSequenceSteps(steps.All()); }

  // Posts one PortMessage as the reader, the timer or a method would, and lets the control's
  // thread handle it and whatever its handling posts.
  void Send(uint16_t code, int port, int32_t value) {
    ASSERT_TRUE(sim.library.Report(port, code, value));
    sim.loop->PumpPending();
  }

  SimulatedLibrary sim{1, 4};
  EventLog log;
  LoggedEvents events{log};
  FakeHost host;
  LoggedSteps steps{log};
  Dispatcher dispatcher{sim.library, events, host};
  NotifyWindow window{sim.library, *sim.loop, dispatcher};
};

using Setup = std::function<void(PortEntry&)>;
using Check = std::function<bool(const PortEntry&)>;

struct HandlerCase {
  const char* name;
  Setup setup;
  uint16_t code;
  int32_t value;
  std::vector<std::string> expected;  // events and steps, in order, for port 1
  Check after;
};

Setup Idle() { return [](PortEntry& e) { e.idleActive = 1; }; }
Setup Call() { return [](PortEntry& e) { e.callInProgress = 1; }; }
Setup Menu(int16_t state) { return [state](PortEntry& e) { e.menuState = state; }; }
Setup Prompt(int16_t state) { return [state](PortEntry& e) { e.promptState = state; }; }
Setup Lists(int16_t list, int16_t phrase) {
  return [list, phrase](PortEntry& e) {
    e.listIndex = list;
    e.phraseIndex = phrase;
  };
}
Setup Both(Setup a, Setup b) {
  return [a, b](PortEntry& e) {
    a(e);
    b(e);
  };
}
const Setup kNone = [](PortEntry&) {};
const Check kAny = [](const PortEntry&) { return true; };

TEST_F(DispatcherTest, HandlersInTheirOrderOfChecks) {
  const int32_t stopNormal = PlayStopValue(ssNormal, 1);
  const int32_t stopByDigit = PlayStopValue(ssDigitReceived, 1);
  const std::vector<HandlerCase> cases = {
      {"ring", kNone, pmRing, 0, {"OnRingDetected(1)"}, kAny},
      {"ring while idle answering counts it first", Idle(), pmRing, 0,
       {"idle.Ring(1)", "OnRingDetected(1)"}, kAny},
      {"digit A on a DTMF port", kNone, pmDigit, 'A', {"OnDigitDetected(1,'A')"}, kAny},
      {"digit A on an MFP port is 0", [](PortEntry& e) { e.detectionType = dtMFP; }, pmDigit, 'A',
       {"OnDigitDetected(1,'0')"}, kAny},
      {"MFP compares the whole value", [](PortEntry& e) { e.detectionType = dtMFP; }, pmDigit,
       0x10000 + 'A', {"OnDigitDetected(1,'A')"}, kAny},
      {"digit while idle answering", Idle(), pmDigit, '5', {"idle.Digit(1,'5')",
       "OnDigitDetected(1,'5')"}, kAny},
      {"digit while idle answering and a call", Both(Idle(), Call()), pmDigit, '5',
       {"OnDigitDetected(1,'5')"}, kAny},
      {"calling", kNone, pmCalling, 0, {"OnCalling(1)"}, kAny},
      {"calling during a call is fired too", Call(), pmCalling, 0,
       {"calls.RingBack(1)", "OnCalling(1)"}, kAny},
      {"dial tone", kNone, pmDialTone, 0, {"OnDialToneDetected(1)"}, kAny},
      {"dial tone during a call", Call(), pmDialTone, 0, {"calls.DialTone(1,0)"}, kAny},
      {"answer", kNone, pmAnswer, 300, {"OnAnswerDetected(1)"}, kAny},
      {"answer during a call", Call(), pmAnswer, 300, {"calls.Answer(1,300)"}, kAny},
      {"busy", kNone, pmBusy, 0, {"OnBusyDetected(1)"}, kAny},
      {"busy during a call", Call(), pmBusy, 0, {"calls.Busy(1)"}, kAny},
      {"fax", kNone, pmFax, 0, {"OnFaxDetected(1)"}, kAny},
      {"fax during a call", Call(), pmFax, 0, {"calls.Fax(1)"}, kAny},
      {"line ready", kNone, pmLineReady, 0, {"OnLineReady(1)"},
       [](const PortEntry& e) { return e.lineInUse == 1 && e.lineReadyReported; }},
      {"line ready while idle answering", Idle(), pmLineReady, 0,
       {"idle.LineReady(1)", "OnLineReady(1)"}, kAny},
      {"line off",
       [](PortEntry& e) {
         e.lineInUse = 1;
         e.lineReadyReported = true;
       },
       pmLineOff, 0, {"OnLineOff(1)"},
       [](const PortEntry& e) { return e.lineInUse == 0 && !e.lineReadyReported; }},
      {"line off while idle answering", Idle(), pmLineOff, 0, {"idle.LineOff(1)", "OnLineOff(1)"},
       kAny},
      {"after dial", [](PortEntry& e) { e.portStatus = spDialing; }, pmAfterDial, 0,
       {"OnAfterDial(1)"}, [](const PortEntry& e) { return e.portStatus == spNone; }},
      {"after dial during a call stops its timer",
       Both(Call(), [](PortEntry& e) { e.callTimer.Start(); }), pmAfterDial, 0,
       {"calls.AfterDial(1,0)"}, [](const PortEntry& e) { return !e.callTimer.Running(); }},
      {"after flash", [](PortEntry& e) { e.portStatus = spFlashing; }, pmAfterFlash, 0,
       {"OnAfterFlash(1)"}, [](const PortEntry& e) { return e.portStatus == spNone; }},
      {"after flash during a call", Call(), pmAfterFlash, 0, {"calls.AfterFlash(1,0)"}, kAny},
      {"error", kNone, pmError, 3, {"OnErrorDetected(1,3)"}, kAny},
      {"digits done", [](PortEntry& e) { e.portStatus = spWaitingDigits; }, pmDigitsDone,
       edTermDigit, {"OnDigitsReceived(1,5)"},
       [](const PortEntry& e) { return e.portStatus == spNone; }},
      {"digits done goes to a menu", Both(Menu(2), Prompt(2)), pmDigitsDone, edMaxDigits,
       {"menus.Digits(1,2)"}, kAny},
      {"a menu waiting for its list lets the prompt have them", Both(Menu(4), Prompt(2)),
       pmDigitsDone, edMaxDigits, {"prompts.Digits(1,2)"}, kAny},
      {"a menu waiting for its list lets the application have them", Menu(4), pmDigitsDone,
       edMaxDigits, {"OnDigitsReceived(1,2)"}, kAny},
      {"digits done while idle answering watches the trunk after pick-up",
       Both(Idle(), [](PortEntry& e) { e.idleWatchAfter = 1; }), pmDigitsDone, edTermDigit,
       {"OnDigitsReceived(1,5)"},
       [](const PortEntry& e) { return e.pickUpTimer.Running() && e.pickUpTimer.remaining == 15; }},
      {"play start", kNone, pmPlayStart, 0, {"OnPlayStart(1)"}, kAny},
      {"play start of a play list's first item", Lists(0, -1), pmPlayStart, 0, {"OnPlayStart(1)"},
       kAny},
      {"play start of a play list's first spoken item", Lists(0, 0), pmPlayStart, 0,
       {"OnPlayStart(1)"}, kAny},
      {"play start of a later item", Lists(1, -1), pmPlayStart, 0, {}, kAny},
      {"play start of a phrase", Lists(-1, 0), pmPlayStart, 0, {}, kAny},
      {"play start of a spoken value", Lists(-1, 2), pmPlayStart, 9, {"OnPlayStart(1)"}, kAny},
      {"play stop of a single file", kNone, pmPlayStop, stopNormal, {"OnPlayStop(1,0)"},
       [](const PortEntry& e) { return e.playing == 0 && !e.gsmDecoder; }},
      {"play stopped by a digit", [](PortEntry& e) { e.digitState = 5; }, pmPlayStop,
       stopByDigit, {"OnPlayStop(1,1)", "OnDigitsReceived(1,6)"},
       [](const PortEntry& e) { return e.digitState == 0; }},
      {"play stop during a menu", Menu(1), pmPlayStop, stopNormal, {"menus.AfterPlay(1)"}, kAny},
      {"play stopped by a digit during a menu", Menu(1), pmPlayStop, stopByDigit,
       {"menus.Digits(1,6)"}, kAny},
      {"play stop during a menu's play list", Both(Menu(1), Lists(1, -1)), pmPlayStop,
       stopNormal, {"lists.AdvancePlayList(1,0)"}, kAny},
      {"play stop during a prompt", Prompt(1), pmPlayStop, stopNormal, {"prompts.AfterPlay(1,0)"},
       kAny},
      {"play stop while a prompt says the value", Both(Prompt(7), Lists(-1, 0)), pmPlayStop,
       stopNormal, {"lists.AdvancePhrases(1,0)"}, kAny},
      {"play stop during a call", Call(), pmPlayStop, stopNormal, {"calls.AfterPlay(1,0)"}, kAny},
      {"play stop during a call does not advance lists", Both(Call(), Lists(2, 1)), pmPlayStop,
       stopNormal, {"calls.AfterPlay(1,0)"}, kAny},
      {"play stop in a phrase list", Lists(2, 1), pmPlayStop, stopNormal,
       {"lists.AdvancePhrases(1,0)"}, kAny},
      {"play stop in a play list", Lists(2, -1), pmPlayStop, stopNormal,
       {"lists.AdvancePlayList(1,0)"}, kAny},
      {"record start", kNone, pmRecordStart, 0, {"OnRecordStart(1)"}, kAny},
      {"record stop",
       [](PortEntry& e) {
         e.recording = 1;
         e.recordTimer.Start();
         e.gsmEncoder = GsmCodec::Create();
       },
       pmRecordStop, ssDigitReceived, {"OnRecordStop(1,1)"},
       [](const PortEntry& e) {
         return e.recording == 0 && !e.recordTimer.Running() && !e.gsmEncoder;
       }},
      {"record tick passes 32 bits on", kNone, pmRecordTick, 70000, {"OnRecording(1,70000)"},
       kAny},
      {"samples", kNone, pmSamples, 0, {"OnSampleReceived(1)"}, kAny},
      {"after pick-up suspends idle answering", Idle(), pmAfterPickUp, 0, {"OnAfterPickUp(1)"},
       [](const PortEntry& e) {
         return e.lineInUse == 1 && e.idleActive == 0 && e.idleSuspended == 1;
       }},
      {"after pick-up during a call", Both(Idle(), Call()), pmAfterPickUp, 0,
       {"calls.AfterPickUp(1)"}, [](const PortEntry& e) { return e.idleActive == 1; }},
      {"play item", kNone, pmPlayItem, 0, {"lists.PlayItem(1)"}, kAny},
      {"call done", Call(), pmCallDone, mkBusy, {"calls.CallDone(1,4)"}, kAny},
      {"call aborted after the call ended",
       [](PortEntry& e) { e.idleSuspended = 1; }, pmCallDone, mkAborted, {"OnAfterMakeCall(1,6)"},
       [](const PortEntry& e) { return e.idleActive == 1 && e.idleSuspended == 0; }},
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
    e = PortEntry{};
    e.playGeneration = 1;
    e.playing = 1;
    c.setup(e);
    Send(c.code, 1, c.value);
    EXPECT_EQ(log.Take(), c.expected);
    EXPECT_TRUE(c.after(e));
  }
}

TEST_F(DispatcherTest, VersionsGoToTheControlWithoutAnEvent) {
  Send(pmFirmwareVersion, 1, 0x0203);
  Send(pmDriverVersion, 1, 0x10007);  // the low 16 bits
  EXPECT_EQ(host.firmware, 0x0203);
  EXPECT_EQ(host.driver, 7);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(DispatcherTest, MessagesForPortsOutsideTheLibraryAreDropped) {
  for (const int port : {0, 5, 40, 41}) {
    Send(pmRing, port, 0);
    Send(pmPlayStop, port, 0);
  }
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(DispatcherTest, LineReadyOnceUntilLineOff) {
  for (const uint16_t code : {pmLineReady, pmLineReady, pmLineOff, pmLineOff, pmLineReady}) {
    Send(code, 2, 0);
  }
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnLineReady(2)", "OnLineOff(2)",
                                                   "OnLineOff(2)", "OnLineReady(2)"}));
}

TEST_F(DispatcherTest, PortStatusIsNoneWhenTheApplicationHearsOfTheDial) {
  struct StatusAtDial final : ControlEvents {
    explicit StatusAtDial(Library& l) : library(l) {}
    void OnAfterDial(int16_t port) override { seen = library.Port(port)->portStatus; }
    Library& library;
    int16_t seen = -1;
  } probe{sim.library};
  Dispatcher probed(sim.library, probe, host);
  sim.Port(3).portStatus = spDialing;
  probed.HandlePortMessage(PortMessageWParam(pmAfterDial, 3), 0);
  EXPECT_EQ(probe.seen, spNone);
}

// A stop handled after a new play started on the port is the old play's: it is reported, but
// the new play keeps its `playing` flag and its GSM decoder. Only the new play's own stop ends it.
TEST_F(DispatcherTest, AStopConcernsThePlayItWasPostedFor) {
  PortEntry& e = sim.Port(1);
  const auto startPlay = [&e] {
    e.playGeneration = NextPlayGeneration(e.playGeneration);
    e.playing = 1;
    e.gsmDecoder = GsmCodec::Create();
    return e.playGeneration;
  };
  const uint16_t first = startPlay();
  // StopPlayFile and at once PlayFile (ForcePlay): both post before either is handled.
  sim.library.Report(1, pmPlayStop, PlayStopValue(ssStopped, first));
  const uint16_t second = startPlay();
  sim.library.Report(1, pmPlayStart, 0);
  sim.loop->PumpPending();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnPlayStop(1,3)", "OnPlayStart(1)"}));
  EXPECT_EQ(e.playing, 1);
  EXPECT_TRUE(e.gsmDecoder.has_value());

  // A stop posted where nothing was played concerns no play either.
  Send(pmPlayStop, 1, PlayStopValue(ssNormal, kNoPlayGeneration));
  EXPECT_EQ(e.playing, 1);
  EXPECT_TRUE(e.gsmDecoder.has_value());

  Send(pmPlayStop, 1, PlayStopValue(ssNormal, second));
  EXPECT_EQ(e.playing, 0);
  EXPECT_FALSE(e.gsmDecoder.has_value());
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnPlayStop(1,0)", "OnPlayStop(1,0)"}));
}

TEST(PlayGeneration, NeverComesBackToNoPlay) {
  EXPECT_EQ(NextPlayGeneration(kNoPlayGeneration), 1);
  EXPECT_EQ(NextPlayGeneration(0xFFFF), 1);
  EXPECT_EQ(PlayStopOf(PlayStopValue(ssDigitReceived, 0xFFFF)).status, ssDigitReceived);
}

TEST_F(DispatcherTest, WithoutStepsPluggedInSequencesDoNothing) {
  Dispatcher bare(sim.library, events, host);
  PortEntry& e = sim.Port(1);
  e.callInProgress = 1;
  e.menuState = 1;
  e.idleActive = 1;
  for (const uint16_t code : {pmBusy, pmPlayStop, pmMenuDone, pmPlayItem, pmAfterAnswer}) {
    bare.HandlePortMessage(PortMessageWParam(code, 1), 0);
  }
  bare.HandlePortMessage(PortMessageWParam(pmRing, 1), 0);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnRingDetected(1)"}));
}

}  // namespace
}  // namespace tellan::test
