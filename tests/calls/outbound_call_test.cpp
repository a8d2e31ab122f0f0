// Outbound calls end to end through the control on two simulated box boards: MakeCall,
// AbortCall, IsCallInProgress and the SetCall... settings, with the far end scripted as the
// card's detectors would report it (ring-back, busy, fax, answer and dial tone events), so
// these runs do not depend on the exchange's own tones.
#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>

#include "tellanlib200/control/library_process.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

constexpr long kTickMs = 79;

std::string State(int port, int16_t status) {
  return "OnCallStateChange(" + std::to_string(port) + "," + std::to_string(status) + ")";
}
std::string Made(int port, int16_t outcome) {
  return "OnAfterMakeCall(" + std::to_string(port) + "," + std::to_string(outcome) + ")";
}
// What the far end hears of a mu-law WAV file: its sound from byte 92 of the file (46 bytes
// into the data of MuLawWavFile), whole play entries, then the closing silence.
Samples Heard(const Bytes& mulaw) {
  return Concat(WholeEntries(Expand(Bytes(mulaw.begin() + 46, mulaw.end()))), Silence(20 * 16));
}

class CallTest : public VoiceTest {
 protected:
  void SetUp() override { Start(2); }

  // Runs until `line` (an event without its stamp) has been logged; its stamp in ms.
  long RunUntilLogged(const std::string& line, std::chrono::milliseconds limit = 60s) {
    long at = -1;
    const auto logged = [&] {
      for (const std::string& l : log.lines) {
        if (l.rfind(line + "@", 0) == 0) {
          at = std::stol(l.substr(line.size() + 1));
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(RunUntil(logged, limit)) << "never logged: " << line;
    return at;
  }
  // The commands of the port's channel since the last look, only those with the given codes.
  Commands Only(int port, std::initializer_list<std::uint16_t> codes) {
    Commands out;
    for (const sim::ReceivedCommand& c : NewCommands(port)) {
      if (std::find(codes.begin(), codes.end(), c.code) != codes.end()) out.push_back(c);
    }
    return out;
  }
  calls::CallRecord& Call(int port) { return Process().sequences.calls.Record(port); }
  calls::IdleRecord& Idle(int port) { return Process().sequences.idle.Record(port); }
  bool OffHook(int port) { return Card(port).offHook; }
};

TEST_F(CallTest, ExternalCallWithoutAnalysisIsDeliveredAndStaysOffHook) {
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "123", "", false, dtTone), 0);
  EXPECT_TRUE(ctrl->IsCallInProgress(1));
  RunUntilLogged(Made(1, mkDelivered));
  EXPECT_EQ(Events(), (Lines{State(1, csPickingUp), State(1, csDialing), Made(1, mkDelivered)}));
  EXPECT_FALSE(ctrl->IsCallInProgress(1));
  // Detectors off, off hook, the number, detectors off after dialling and again as the call
  // ends; no hang-up.
  EXPECT_EQ(Sent(1), (Commands{{0x89, {}},
                               {0x85, {}},
                               {0x98, {}},
                               {0x102, {}},
                               {0x82, {1, 2, 3}},
                               {0x89, {}},
                               {0x98, {}},
                               {0x98, {}},
                               {0x89, {}}}));
  EXPECT_TRUE(OffHook(1));
  // The call took the pmAfterDial and pmAfterPickUp: no line events reached the application.
  Run(2s);
  EXPECT_EQ(Events(), Lines{});
}

// What the far end's detectors report during the analysis decides the outcome; a call made by
// picking up hangs up only when nobody took it.
TEST_F(CallTest, AnalysisOutcomesOfAnExternalCall) {
  struct Row {
    const char* name;
    std::function<void(sim::VirtualLine&)> farEnd;
    int16_t outcome;
    bool hungUp;
  };
  const Row rows[] = {
      {"busy", [](sim::VirtualLine& l) { l.Busy(); }, mkBusy, true},
      {"fax", [](sim::VirtualLine& l) { l.Fax(); }, mkFaxDetected, false},
      {"dial tone", [](sim::VirtualLine& l) { l.DialTone(); }, mkDialToneAfterDial, false},
      {"answer", [](sim::VirtualLine& l) { l.Answer(40); }, mkAnswered, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "5551234", "", true, dtTone), 0);
    RunUntilLogged(State(1, csStartAnalysis));
    NewCommands(1);
    row.farEnd(FarEnd(1));
    RunUntilLogged(Made(1, row.outcome));
    Run(10ms);  // the card takes what the end of the call queued
    EXPECT_EQ(Events(), (Lines{State(1, csPickingUp), State(1, csDialing),
                               State(1, csStartAnalysis), Made(1, row.outcome)}));
    EXPECT_EQ(OffHook(1), !row.hungUp);
    EXPECT_EQ(Only(1, {0x83}).size(), row.hungUp ? 1u : 0u);
    EXPECT_FALSE(ctrl->IsCallInProgress(1));
    ctrl->HangUp(1);
    Run(1s);
    log.Take();
  }
}

TEST_F(CallTest, SixRingBacksWithoutAnswerAreNoAnswerAndHangUp) {
  ASSERT_EQ(ctrl->MakeCall(2, ctExternal, "123", "", true, dtTone), 0);
  RunUntilLogged(State(2, csStartAnalysis));
  // A ring-back every 3 s: well inside the 70 ticks (5.5 s) after which ringing that stopped
  // would count as an answer.
  for (int i = 0; i < 6; ++i) {
    FarEnd(2).RingBack();
    FarEnd(2).Pause(3s);
  }
  RunUntilLogged(Made(2, mkNoAnswer));
  Lines expected{State(2, csPickingUp), State(2, csDialing), State(2, csStartAnalysis)};
  for (int i = 0; i < 6; ++i) {
    expected.push_back(State(2, csCalling));
    expected.push_back("OnCalling(2)");
  }
  expected.push_back(Made(2, mkNoAnswer));
  EXPECT_EQ(Events(), expected);
  Run(10ms);
  EXPECT_FALSE(OffHook(2));
}

// Nothing at all after dialling: on the 151st tick the call counts as answered, and after the
// 500 ms answer pause (5 ticks: acting on the 6th) it ends as answered, still connected.
TEST_F(CallTest, SilenceAfterDiallingCountsAsAnswerOnThe151stTick) {
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "123", "", true, dtTone), 0);
  const long analysis = RunUntilLogged(State(1, csStartAnalysis));
  Run(std::chrono::milliseconds(150 * kTickMs + 20));
  EXPECT_EQ(Call(1).state.Get(), calls::CallState::kAnalysis);
  Run(std::chrono::milliseconds(kTickMs));
  EXPECT_EQ(Call(1).state.Get(), calls::CallState::kPauseAfterAnswer);
  const long made = RunUntilLogged(Made(1, mkAnswered));
  EXPECT_EQ(made - analysis, (151 + 6) * kTickMs);
  EXPECT_EQ(Events(), (Lines{State(1, csPickingUp), State(1, csDialing), State(1, csStartAnalysis),
                             Made(1, mkAnswered)}));
  EXPECT_TRUE(OffHook(1));
}

// Waiting for a dial tone that never comes ends the call on the 61st tick; only a call made
// with a flash hangs up then.
TEST_F(CallTest, NoDialToneEndsOnThe61stTick) {
  ctrl->PickUp(2, 0);  // port 2 holds a call already: its call is made with a flash
  Run(200ms);
  log.Take();
  NewCommands(2);
  for (int16_t port : {1, 2}) ASSERT_EQ(ctrl->SetCallWaitForDialTone(port, true), 0);
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "123", "", true, dtTone), 0);
  ASSERT_EQ(ctrl->MakeCall(2, ctWithFlash, "123", "", true, dtTone), 0);
  const long waiting1 = RunUntilLogged(State(1, csWaitingDialTone));
  const long waiting2 = RunUntilLogged(State(2, csWaitingDialTone));
  // Port 1 waits from a tick (the end of its pick-up), port 2 from the moment of MakeCall: its
  // first tick comes sooner.
  EXPECT_EQ(RunUntilLogged(Made(1, mkNoDialTone)) - waiting1, 61 * kTickMs);
  const long waited2 = RunUntilLogged(Made(2, mkNoDialTone)) - waiting2;
  EXPECT_GT(waited2, 60 * kTickMs);
  EXPECT_LE(waited2, 61 * kTickMs);
  Run(10ms);
  Lines events = Events();
  std::erase_if(events, [](const std::string& e) { return e.find("(2,") == std::string::npos; });
  EXPECT_EQ(events,
            (Lines{State(2, csInitialFlash), State(2, csWaitingDialTone), Made(2, mkNoDialTone)}));
  EXPECT_TRUE(OffHook(1));
  EXPECT_FALSE(OffHook(2));
  EXPECT_EQ(Only(1, {0x82, 0x83}), Commands{});  // nothing dialled, not hung up
}

// A dial tone ends the wait at once and the number is dialled.
TEST_F(CallTest, DialToneEndsTheWait) {
  ASSERT_EQ(ctrl->SetCallWaitForDialTone(1, true), 0);
  ASSERT_EQ(ctrl->SetCallAfterPickup(1, "0", 300), 0);
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "42", "", false, dtPulse), 0);
  RunUntilLogged(State(1, csWaitingDialTone));
  FarEnd(1).DialTone();
  RunUntilLogged(Made(1, mkDelivered));
  EXPECT_EQ(Events(),
            (Lines{State(1, csPickingUp), State(1, csDialingPrefix), State(1, csWaitingDialTone),
                   State(1, csDialing), Made(1, mkDelivered)}));
  // The prefix and the number, pulse dialled; call progress on while waiting for the tone.
  EXPECT_EQ(Only(1, {0x101, 0x88}), (Commands{{0x101, {0}}, {0x88, {1500}}, {0x101, {4, 2}}}));
}

// On a PABX extension: the initial phrase to the party on hold, two start flashes and the
// outside-line digit; on busy the return flash and digit, the busy phrase heard by the party
// on hold, mkBusy, and the line left with that party.
TEST_F(CallTest, WithFlashCallReturnsAfterBusy) {
  const Bytes hold = MuLawSound(4000);
  const Bytes busy = MuLawSound(2400);
  const std::string holdFile = File("hold.wav", MuLawWavFile(hold));
  const std::string busyFile = File("busy.wav", MuLawWavFile(busy));
  ctrl->PickUp(3, 0);
  Run(200ms);
  ASSERT_EQ(ctrl->SetCallFlashTime(3, 300), 0);
  ASSERT_EQ(ctrl->SetCallStartFlash(3, 2, "0", 200, 300), 0);
  ASSERT_EQ(ctrl->SetCallBusyReturnFlash(3, 1, "5", 100), 0);
  ASSERT_EQ(ctrl->SetCallBusyPhrase(3, busyFile), 0);
  log.Take();
  NewCommands(3);
  FarEnd(3).TakeReceived();

  ASSERT_EQ(ctrl->MakeCall(3, ctWithFlash, "123", holdFile, true, dtTone), 0);
  // MakeCall reports the initial phrase itself.
  EXPECT_EQ(Events(), (Lines{State(3, csPlayingStartPhrase)}));
  RunUntilLogged(State(3, csStartAnalysis));
  Commands commands = Only(3, {0x91, 0x82, 0x83});
  FarEnd(3).Busy();
  RunUntilLogged(Made(3, mkBusy));
  Run(10ms);
  for (const auto& c : Only(3, {0x91, 0x82, 0x83})) commands.push_back(c);

  EXPECT_EQ(Events(), (Lines{"OnPlayStart(3)", State(3, csInitialFlash), State(3, csDialingPrefix),
                             State(3, csDialing), State(3, csStartAnalysis),
                             State(3, csPlayingBusyPhrase), "OnPlayStart(3)", Made(3, mkBusy)}));
  // Flashes of 300 ms (2400 samples): two to take the line, one to return; no hang-up.
  EXPECT_EQ(commands, (Commands{{0x91, {2400}},
                                {0x91, {2400}},
                                {0x82, {0}},
                                {0x82, {1, 2, 3}},
                                {0x91, {2400}},
                                {0x82, {5}}}));
  // The hold phrase, the card's own dialling tones, the busy phrase.
  const Samples received = FarEnd(3).Received();
  const Samples first = Heard(hold), last = Heard(busy);
  ASSERT_GT(received.size(), first.size() + last.size());
  EXPECT_EQ(Samples(received.begin(), received.begin() + first.size()), first);
  EXPECT_EQ(Samples(received.end() - last.size(), received.end()), last);
  EXPECT_TRUE(OffHook(3));
}

// Unanswered on a PABX: the no-answer return and its phrase; a missing phrase counts as played.
TEST_F(CallTest, WithFlashCallReturnsAfterNoAnswer) {
  ASSERT_EQ(ctrl->SetCallNoAnswerRingCount(1, 2), 0);
  ASSERT_EQ(ctrl->SetCallNoAnswerReturnFlash(1, 2, "", 0), 0);
  ASSERT_EQ(ctrl->SetCallNoAnswerPhrase(1, dir / "missing.wav"), 0);
  ASSERT_EQ(ctrl->MakeCall(1, ctWithFlash, "77", "", true, dtTone), 0);
  RunUntilLogged(State(1, csStartAnalysis));
  NewCommands(1);
  FarEnd(1).RingBack();
  FarEnd(1).Pause(1s);
  FarEnd(1).RingBack();
  RunUntilLogged(Made(1, mkNoAnswer));
  EXPECT_EQ(Events(),
            (Lines{State(1, csInitialFlash), State(1, csDialing), State(1, csStartAnalysis),
                   State(1, csCalling), "OnCalling(1)", State(1, csCalling),
                   State(1, csNoAnswerReturn), "OnCalling(1)", Made(1, mkNoAnswer)}));
  EXPECT_EQ(Only(1, {0x91, 0x82, 0x83}), (Commands{{0x91, {5600}}, {0x91, {5600}}}));
}

// The answer pause, then the answer phrase heard by the called party; a call made with a flash
// hangs up after it unless told not to.
TEST_F(CallTest, AnswerPhraseAndAnswerHangUp) {
  const Bytes thanks = MuLawSound(1600);
  const std::string file = File("thanks.wav", MuLawWavFile(thanks));
  for (int16_t port : {1, 2}) {
    ctrl->PickUp(port, 0);
    ASSERT_EQ(ctrl->SetCallAfterAnswer(port, file, 1000, port == 1), 0);
  }
  Run(200ms);
  for (int16_t port : {1, 2}) FarEnd(port).TakeReceived();
  log.Take();
  for (int16_t port : {1, 2}) {
    ASSERT_EQ(ctrl->MakeCall(port, ctWithFlash, "9", "", true, dtTone), 0);
    RunUntilLogged(State(port, csStartAnalysis));
    FarEnd(port).Answer(60);
  }
  RunUntilLogged(Made(1, mkAnswered));
  RunUntilLogged(Made(2, mkAnswered));
  Run(10ms);
  for (int16_t port : {1, 2}) {
    // After the dialled digit's tone, the phrase and nothing else.
    const Samples received = FarEnd(port).Received();
    const Samples phrase = Heard(thanks);
    ASSERT_GE(received.size(), phrase.size());
    EXPECT_EQ(Samples(received.end() - phrase.size(), received.end()), phrase);
  }
  EXPECT_FALSE(OffHook(1));
  EXPECT_TRUE(OffHook(2));
}

// A call AbortCall ends during the pause after the answer says nothing more: no answer phrase.
TEST_F(CallTest, AbortDuringTheAnswerPauseStopsTheCallSilently) {
  const std::string file = File("thanks.wav", MuLawWavFile(MuLawSound(1600)));
  ASSERT_EQ(ctrl->SetCallAfterAnswer(1, file, 2000, true), 0);
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "9", "", true, dtTone), 0);
  RunUntilLogged(State(1, csStartAnalysis));
  FarEnd(1).Answer(60);
  ASSERT_TRUE(RunUntil([&] { return Call(1).state == calls::CallState::kPauseAfterAnswer; }));
  log.Take();
  FarEnd(1).TakeReceived();  // the dialled digit's tone
  ASSERT_EQ(ctrl->AbortCall(1), 0);
  EXPECT_FALSE(ctrl->IsCallInProgress(1));
  Run(5s);
  EXPECT_EQ(Events(), (Lines{Made(1, mkAborted)}));
  EXPECT_EQ(FarEnd(1).ReceivedCount(), 0u);
  EXPECT_FALSE(OffHook(1));
}

TEST_F(CallTest, AbortCallWithoutACallHangsUpAndReportsAborted) {
  ctrl->PickUp(4, 0);
  Run(200ms);
  log.Take();
  NewCommands(4);
  EXPECT_FALSE(ctrl->IsCallInProgress(4));
  ASSERT_EQ(ctrl->AbortCall(4), 0);
  Run(200ms);
  EXPECT_EQ(Events(), (Lines{Made(4, mkAborted)}));
  EXPECT_EQ(NewCommands(4), (Commands{{0x83, {}}, {0x85, {}}, {0x89, {}}, {0x98, {}}, {0x85, {}}}));
  EXPECT_FALSE(OffHook(4));
  EXPECT_EQ(ctrl->AbortCall(9), 3);  // beyond the two boards' 8 ports
}

// A call made at once after AbortCall is not ended by the abort's report.
TEST_F(CallTest, CallMadeRightAfterAnAbortGoesOn) {
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "1", "", true, dtTone), 0);
  RunUntilLogged(State(1, csStartAnalysis));
  log.Take();
  ASSERT_EQ(ctrl->AbortCall(1), 0);
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "2", "", false, dtTone), 0);
  RunUntilLogged(Made(1, mkDelivered));
  EXPECT_EQ(Events(), (Lines{Made(1, mkAborted), State(1, csPickingUp), State(1, csDialing),
                             Made(1, mkDelivered)}));
}

// A Dial or Flash the call cannot make (here: a negative pause, which the settings accept) ends
// the call at once as without dial tone, instead of leaving it waiting for ever.
TEST_F(CallTest, AStepThatCannotDialOrFlashEndsTheCall) {
  ctrl->PickUp(2, 0);
  Run(200ms);
  log.Take();
  ASSERT_EQ(ctrl->SetCallPauseBeforeAnalysis(1, -1), 0);
  ASSERT_EQ(ctrl->SetCallStartFlash(2, 1, "", -5, 0), 0);
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "123", "", true, dtTone), 0);
  ASSERT_EQ(ctrl->MakeCall(2, ctWithFlash, "123", "", true, dtTone), 0);
  Run(1s);
  Lines events = Events();
  // Port by port, each in its order.
  std::stable_sort(events.begin(), events.end(), [](const std::string& a, const std::string& b) {
    return a[a.find('(') + 1] < b[b.find('(') + 1];
  });
  EXPECT_EQ(events, (Lines{State(1, csPickingUp), State(1, csDialing), Made(1, mkNoDialTone),
                           State(2, csInitialFlash), Made(2, mkNoDialTone)}));
  EXPECT_FALSE(OffHook(2));  // a call made with a flash that never got its line hangs up
}

// The same when the card's command queue is full as the number goes out (an application busy
// on the port from the csDialing handler): the dial is dropped, the call ends at once.
TEST_F(CallTest, ADialTheCardNeverGotEndsTheCall) {
  class FloodOnDialling final : public ControlEvents {
   public:
    explicit FloodOnDialling(CTellanLib200Ctrl& ctrl) : ctrl_(ctrl) {}
    void OnCallStateChange(int16_t port, int16_t status) override {
      // More commands than the queue's 15 slots, while the card cannot take any.
      if (status == csDialing) {
        for (int i = 0; i < 20; ++i) ctrl_.MicOff(port);
      }
    }

   private:
    CTellanLib200Ctrl& ctrl_;
  };
  ctrl->Events().Advise(std::make_shared<FloodOnDialling>(*ctrl));
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "123", "", true, dtTone), 0);
  const long dialling = RunUntilLogged(State(1, csDialing));
  const long ended = RunUntilLogged(Made(1, mkNoDialTone));
  EXPECT_LT(ended - dialling, kTickMs);  // not 600 ticks later
  EXPECT_EQ(Events(), (Lines{State(1, csPickingUp), State(1, csDialing), Made(1, mkNoDialTone)}));
  EXPECT_EQ(Only(1, {0x82}), Commands{});
}

TEST_F(CallTest, OtherCallTypesAreRefused) {
  for (int16_t type : {-1, 2, 7}) EXPECT_EQ(ctrl->MakeCall(1, type, "123", "", true, dtTone), 1);
  Run(1s);
  EXPECT_FALSE(ctrl->IsCallInProgress(1));
  EXPECT_EQ(Events(), Lines{});
  EXPECT_EQ(NewCommands(1), Commands{});
}

// Idle answering leaves the line to a call and watches it again once the call has ended.
TEST_F(CallTest, IdleAnsweringIsSuspendedDuringTheCall) {
  {
    std::lock_guard lock(library().libraryLock);
    Idle(1).state.Set(calls::IdleState::kWatching);
  }
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "1", "", true, dtTone), 0);
  EXPECT_EQ(Idle(1).state.Get(), calls::IdleState::kSuspended);
  RunUntilLogged(State(1, csStartAnalysis));
  EXPECT_EQ(Idle(1).state.Get(), calls::IdleState::kSuspended);
  FarEnd(1).Fax();
  RunUntilLogged(Made(1, mkFaxDetected));
  EXPECT_EQ(Idle(1).state.Get(), calls::IdleState::kWatching);
}

TEST_F(CallTest, SettingsBeforeStartAreStoredAndStartResetsThem) {
  const std::string busyFile = File("busy.wav", MuLawWavFile(MuLawSound(800)));
  ASSERT_EQ(ctrl->ShutdownTellanLib(), 99);
  EXPECT_EQ(ctrl->SetCallBusyPhrase(1, busyFile), 0);
  EXPECT_EQ(ctrl->SetCallStartFlash(1, 0, "", 0, 1500), 0);
  EXPECT_EQ(ctrl->SetCallAfterAnswer(1, "", 0, false), 0);
  EXPECT_EQ(Call(1).settings.busyPhrase, busyFile);
  EXPECT_EQ(ctrl->MakeCall(1, ctWithFlash, "1", "", true, dtTone), 3);
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  Run(100ms);
  log.Take();
  // The start gave every setting its start value but the start digit pause.
  const calls::CallSettings& s = Call(1).settings;
  EXPECT_EQ(s.busyPhrase, "");
  EXPECT_EQ(s.startDigitPause, 1500);
  EXPECT_TRUE(s.answerHangUp);
  EXPECT_EQ(s.answerPause, 500);
  // A busy call made with a flash thus plays no busy phrase.
  ASSERT_EQ(ctrl->MakeCall(1, ctWithFlash, "1", "", true, dtTone), 0);
  RunUntilLogged(State(1, csStartAnalysis));
  FarEnd(1).Busy();
  RunUntilLogged(Made(1, mkBusy));
  EXPECT_EQ(Events(), (Lines{State(1, csInitialFlash), State(1, csDialing),
                             State(1, csStartAnalysis), Made(1, mkBusy)}));
}

// A shutdown during a call leaves it marked as running: the settings are refused for that port
// until the next start.
TEST_F(CallTest, ShutdownDuringACallRefusesItsSettingsUntilTheNextStart) {
  ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "1", "", true, dtTone), 0);
  RunUntilLogged(State(1, csStartAnalysis));
  ASSERT_EQ(ctrl->ShutdownTellanLib(), 99);
  EXPECT_TRUE(ctrl->IsCallInProgress(1));
  EXPECT_EQ(ctrl->SetCallBusyPhrase(1, "x.wav"), 3);
  EXPECT_EQ(ctrl->SetCallNoAnswerRingCount(1, 3), 3);
  EXPECT_EQ(Call(1).settings.noAnswerRingCount, 6);
  EXPECT_EQ(ctrl->SetCallNoAnswerRingCount(2, 3), 0);  // no call there
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  EXPECT_FALSE(ctrl->IsCallInProgress(1));
  EXPECT_EQ(ctrl->SetCallNoAnswerRingCount(1, 3), 0);
}

// No port check, yet nothing outside the 40 records is touched.
TEST_F(CallTest, PortsOutsideTheTable) {
  for (int16_t port : {-1, 0, 41, 32767}) {
    EXPECT_FALSE(ctrl->IsCallInProgress(port));
    EXPECT_EQ(ctrl->SetCallBusyPhrase(port, "x"), 3);
    EXPECT_EQ(ctrl->SetCallFlashTime(port, 1), 3);
    EXPECT_EQ(ctrl->SetCallAfterAnswer(port, "x", 1, false), 3);
    EXPECT_EQ(ctrl->MakeCall(port, ctExternal, "1", "", false, dtTone), 3);
  }
  // A port of the table beyond the boards' ports stores its settings.
  EXPECT_EQ(ctrl->SetCallFlashTime(40, 250), 0);
  EXPECT_EQ(Call(40).settings.flashTime, 250);
  EXPECT_EQ(ctrl->MakeCall(40, ctExternal, "1", "", false, dtTone), 3);
}

// RestartCard ends the calls of its board's ports (each reports mkAborted) and leaves the other
// board's calls running; the restart keeps the answer hang-up flag.
TEST_F(CallTest, RestartCardAbortsTheCallsOfItsBoard) {
  ASSERT_EQ(ctrl->SetCallAfterAnswer(2, "", 500, false), 0);
  for (int16_t port : {1, 2, 5})
    ASSERT_EQ(ctrl->MakeCall(port, ctExternal, "1", "", true, dtTone), 0);
  for (int16_t port : {1, 2, 5}) RunUntilLogged(State(port, csStartAnalysis));
  log.Take();
  ASSERT_EQ(ctrl->RestartCard(3), 99);
  Run(500ms);
  // Each port's call, menu and prompt end, whether or not one ran there.
  Lines expected;
  for (int16_t port : {1, 2, 3, 4}) {
    const std::string p = std::to_string(port);
    expected.insert(expected.end(),
                    {Made(port, mkAborted), "OnMenu(" + p + ",,0)", "OnPrompt(" + p + ",,0)"});
  }
  EXPECT_EQ(Events(), expected);
  for (int16_t port : {1, 2, 3, 4}) EXPECT_FALSE(ctrl->IsCallInProgress(port));
  EXPECT_TRUE(ctrl->IsCallInProgress(5));
  EXPECT_FALSE(Call(2).settings.answerHangUp);
  FarEnd(5).Busy();
  RunUntilLogged(Made(5, mkBusy));
}

}  // namespace
}  // namespace tellan::test
