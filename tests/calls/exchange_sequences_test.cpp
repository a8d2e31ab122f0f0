// Outbound calls, idle answering and menus end to end on a simulated box board whose lines the
// virtual exchange serves: nothing is injected, every ring, ring-back, busy, fax, answer and
// digit the control reports comes from the exchange's signals or from the card's DSP hearing the
// sound on the line. The far ends are other ports of the board, the exchange's phones and
// outside callers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/line/line_wav.h"
#include "tests/calls/dialogue_fixture.h"

namespace tellan::test {
namespace {

std::string State(int port, int16_t status) {
  return "OnCallStateChange(" + std::to_string(port) + "," + std::to_string(status) + ")";
}
std::string Made(int port, int16_t outcome) {
  return "OnAfterMakeCall(" + std::to_string(port) + "," + std::to_string(outcome) + ")";
}

class ExchangeSequenceTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    world->cardSide()->SetLineMode(sim::LineMode::kExchange);
  }

  sim::VirtualExchange& Exchange() { return world->cardSide()->Exchange(); }

  // The events since the last look that start with one of `prefixes`, without their stamps;
  // the stamped lines stay in the log for TimesOf.
  Lines Only(const std::vector<std::string>& prefixes) {
    Lines out;
    for (const std::string& line : log.lines) {
      for (const std::string& p : prefixes) {
        if (line.rfind(p, 0) == 0) out.push_back(line.substr(0, line.rfind('@')));
      }
    }
    return out;
  }
  // Runs until the port's call has ended.
  void AwaitCallEnd(int port, std::chrono::milliseconds limit = 60s) {
    ASSERT_TRUE(
        RunUntil([&] { return LogHas("OnAfterMakeCall(" + std::to_string(port)); }, limit, 5ms));
  }
  bool OffHook(int port) { return Card(port).offHook; }

  // Two seconds of speech-like sound as a WAV file.
  std::string Speech(const std::string& name) {
    const std::string path = dir / name;
    EXPECT_TRUE(sim::WriteLineWav(path, sim::SpeechLikeSound::Make(2 * 8000, 5, -16.0), nullptr));
    return path;
  }

  // Ends whatever the rows of a table left behind: every port on hook, no idle answering, the
  // exchange's calls over.
  void Clear() {
    for (int16_t port = 1; port <= 4; ++port) {
      ctrl->IdleAbort(port);
      ctrl->HangUp(port);
    }
    Run(8s);  // longer than a ring cadence: a ringing port is left alone
    log.Take();
    MarkTime();
  }
};

// MakeCall with analysis from port 1: what the far end does, heard as tones or signalled by the
// exchange, decides the outcome.
TEST_F(ExchangeSequenceTest, CallOutcomesFromWhatTheCallerHears) {
  sim::PhoneBehaviour busy;
  busy.kind = sim::PhoneBehaviour::Kind::kBusy;
  sim::PhoneBehaviour fax;
  fax.kind = sim::PhoneBehaviour::Kind::kFax;
  sim::PhoneBehaviour never;
  never.kind = sim::PhoneBehaviour::Kind::kNeverAnswers;
  ASSERT_TRUE(Exchange().SetPhone("5550001", busy));
  ASSERT_TRUE(Exchange().SetPhone("5550002", fax));
  ASSERT_TRUE(Exchange().SetPhone("5550003", never));

  struct Row {
    const char* name;
    std::string number;
    std::function<void()> before;  // sets up the far end
    int ringBacks;                 // csCalling reports before the outcome
    int16_t outcome;
    bool offHookAfter;
  };
  const std::vector<Row> rows = {
      {"a busy phone", "5550001", [] {}, 0, mkBusy, false},
      {"a port already off hook", "203",
       [&] {
         ASSERT_EQ(ctrl->PickUp(3, 0), 0);
         Run(500ms);
       },
       0, mkBusy, false},
      {"a number nobody has", "9", [] {}, 0, mkBusy, false},
      {"a fax machine", "5550002", [] {}, 1, mkFaxDetected, true},
      {"a phone that never answers", "5550003", [] {}, 6, mkNoAnswer, false},
      {"a port nobody picks up", "204", [] {}, 6, mkNoAnswer, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.before();
    log.Take();
    MarkTime();
    ASSERT_EQ(ctrl->MakeCall(1, ctExternal, row.number, "", true, dtTone), 0);
    AwaitCallEnd(1);
    Run(10ms);
    Lines expected = {State(1, csPickingUp), State(1, csDialing), State(1, csStartAnalysis)};
    expected.insert(expected.end(), static_cast<std::size_t>(row.ringBacks), State(1, csCalling));
    expected.push_back(Made(1, row.outcome));
    EXPECT_EQ(Only({"OnCallStateChange(1", "OnAfterMakeCall(1"}), expected);
    EXPECT_FALSE(ctrl->IsCallInProgress(1));
    EXPECT_EQ(OffHook(1), row.offHookAfter);
    // A ring-back is reported once per cadence (5 s), at the same point of each cycle.
    const std::vector<long> calling = TimesOf(State(1, csCalling));
    for (std::size_t i = 1; i < calling.size(); ++i)
      EXPECT_NEAR(calling[i] - calling[i - 1], 5000, 80) << "ring-back " << i + 1;
    // A caller that hung up ends the exchange's call: the port it rang is left alone.
    Run(1500ms);
    EXPECT_EQ(Exchange().PortState(4), "idle");
    Clear();
  }
}

// The application hangs up under a call that has no outcome yet: the call ends at once (it
// would otherwise wait for a pick-up that is no longer coming, or read the silence of an
// on-hook line as an answer), and the next pick-up is the application's own.
TEST_F(ExchangeSequenceTest, ACallEndsWhenItsLineIsHungUpUnderIt) {
  sim::PhoneBehaviour answers;
  answers.answerAfterRings = 2;
  ASSERT_TRUE(Exchange().SetPhone("5551234", answers));
  struct Row {
    const char* name;
    std::chrono::milliseconds before;  // from MakeCall to HangUp
    int16_t outcome;
  };
  const std::vector<Row> rows = {
      {"before the pick-up is reported", 10ms, mkNoDialTone},
      {"while the number is dialled", 1000ms, mkNoDialTone},
      {"while the call is analysed", 4000ms, mkNoAnswer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "5551234", "", true, dtTone), 0);
    Run(row.before);
    ASSERT_TRUE(ctrl->IsCallInProgress(1));
    ASSERT_EQ(ctrl->HangUp(1), 0);
    Run(500ms);
    EXPECT_FALSE(ctrl->IsCallInProgress(1));
    Run(30s);
    EXPECT_EQ(Only({"OnAfterMakeCall(1"}), (Lines{Made(1, row.outcome)}));
    EXPECT_FALSE(OffHook(1));
    // The next pick-up is the application's: reported to it, and nothing is dialled.
    ASSERT_EQ(ctrl->PickUp(1, 0), 0);
    Run(1s);
    EXPECT_TRUE(LogHas("OnAfterPickUp(1)"));
    EXPECT_FALSE(ctrl->IsCallInProgress(1));
    Clear();
  }
}

// Port 1 calls port 2, whose idle answering picks up on the second ring; the call is answered
// whether port 2 then speaks (heard by the answer detection) or stays silent (the ring-back
// stops for 70 ticks).
TEST_F(ExchangeSequenceTest, APortCallsAnotherWhoseIdleAnsweringPicksUpOnTheSecondRing) {
  struct Row {
    const char* name;
    bool speaks;
  };
  const Row rows[] = {{"the called port speaks", true}, {"the called port stays silent", false}};
  const std::string hello = Speech("hello.wav");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(ctrl->IdleSettings(2, true, 2, 0, false, false, wtDTMF, 1000, 0, ""), 0);
    ASSERT_EQ(ctrl->IdleStart(2), 0);
    ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "202", "", true, dtTone), 0);
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnAfterPickUp(2)"); }, 30s, 5ms));
    EXPECT_TRUE(Exchange().Connected(1, 2));
    if (row.speaks) {
      ASSERT_EQ(ctrl->PlayFile(2, hello, "", 0), 0);
    }
    AwaitCallEnd(1);
    Run(10ms);

    EXPECT_EQ(Only({"OnCallStateChange(1", "OnAfterMakeCall(1"}),
              (Lines{State(1, csPickingUp), State(1, csDialing), State(1, csStartAnalysis),
                     State(1, csCalling), State(1, csCalling), Made(1, mkAnswered)}));
    EXPECT_EQ(Only({"OnRingDetected", "OnAfterPickUp"}),
              (Lines{"OnRingDetected(2)", "OnRingDetected(2)", "OnAfterPickUp(2)"}));
    const long answered = TimesOf(Made(1, mkAnswered)).at(0) - TimesOf("OnAfterPickUp(2)").at(0);
    if (row.speaks) {
      // Answer detection, then the 500 ms answer pause.
      EXPECT_LT(answered, 2000);
    } else {
      // 70 ticks after the last ring-back, then the answer pause.
      const long sinceRingBack =
          TimesOf(Made(1, mkAnswered)).at(0) - TimesOf(State(1, csCalling)).back();
      EXPECT_GE(sinceRingBack, 70 * 79 + 500 - 100);
      EXPECT_LE(sinceRingBack, 72 * 79 + 500 + 100);
    }
    // An answered call leaves the line connected.
    EXPECT_TRUE(OffHook(1));
    EXPECT_TRUE(Exchange().Connected(1, 2));
    EXPECT_FALSE(ctrl->IsCallInProgress(1));
    Clear();
  }
}

// Caller identification sent before the first ring, as DTMF "A" ... "C" or as MFP digits ending
// with '#', by an outside caller or by the exchange for a call from another port.
TEST_F(ExchangeSequenceTest, CallerIdentificationInTheSoundBeforeTheFirstRing) {
  struct Row {
    const char* name;
    int16_t watch;
    std::function<void()> call;
    std::string callerId;
  };
  const std::vector<Row> rows = {
      {"an outside caller, DTMF A51234C", wtDTMF,
       [&] {
         EXPECT_EQ(Exchange().CallPort(2, {sim::CallerId::Format::kDtmf, "51234"}),
                   sim::VirtualExchange::CallResult::kRinging);
       },
       "1234"},
      {"an outside caller, MFP 5510#", wtMFP,
       [&] {
         EXPECT_EQ(Exchange().CallPort(2, {sim::CallerId::Format::kMf, "5510"}),
                   sim::VirtualExchange::CallResult::kRinging);
       },
       "5510#"},
      {"port 1 calling, DTMF A1201C", wtDTMF,
       [&] {
         Exchange().SetCallerIdDelivery(2, sim::CallerId::Format::kDtmf);
         EXPECT_EQ(ctrl->MakeCall(1, ctExternal, "202", "", true, dtTone), 0);
       },
       "201"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(ctrl->IdleSettings(2, true, 1, 0, true, false, row.watch, 1000, 0, ""), 0);
    ASSERT_EQ(ctrl->IdleStart(2), 0);
    Run(20ms);  // the card takes the detection type
    row.call();
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnAfterPickUp(2)"); }, 30s, 5ms));
    EXPECT_EQ(
        Only({"OnCallerID", "OnRingDetected", "OnAfterPickUp"}),
        (Lines{"OnCallerID(2," + row.callerId + ")", "OnRingDetected(2)", "OnAfterPickUp(2)"}));
    Exchange().SetCallerIdDelivery(2, sim::CallerId::Format::kNone);
    Clear();
  }
}

// A menu on port 2, answering a call, takes its option from DTMF in the sound: keyed on an outside
// caller's phone, or dialled by port 1 once its call is answered. A wrong key while the message
// plays stops it and costs an attempt.
TEST_F(ExchangeSequenceTest, AMenuTakesItsOptionFromDigitsInTheSound) {
  struct Row {
    const char* name;
    std::function<void()> call;
    std::function<void()> connected;  // runs until the caller can key
    std::function<void(const std::string&)> key;
  };
  const std::vector<Row> rows = {
      {"an outside caller's phone",
       [&] { EXPECT_EQ(Exchange().CallPort(2, {}), sim::VirtualExchange::CallResult::kRinging); },
       [] {}, [&](const std::string& digit) { ASSERT_TRUE(FarEnd(2).Press(digit)); }},
      {"port 1 calling",
       [&] { ASSERT_EQ(ctrl->MakeCall(1, ctExternal, "202", "", true, dtTone), 0); },
       [&] {
         // The menu's message is the answer port 1 hears.
         AwaitCallEnd(1, 10s);
         EXPECT_EQ(Only({"OnAfterMakeCall"}), Lines{Made(1, mkAnswered)});
       },
       [&](const std::string& digit) { ASSERT_EQ(ctrl->Dial(1, digit, 0, dtTone), 0); }},
  };
  const std::string menu = Phrase("menu.wav", 4000);
  const std::string invalid = Phrase("invalid.wav", 600);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(ctrl->IdleSettings(2, true, 1, 0, false, false, wtDTMF, 1000, 0, ""), 0);
    ASSERT_EQ(ctrl->IdleStart(2), 0);
    ASSERT_EQ(ctrl->MenuErrorSettings(2, invalid, 3, ""), 0);
    row.call();
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnAfterPickUp(2)"); }, 30s, 5ms));
    ASSERT_EQ(ctrl->MenuStart(2, menu, "123", 8000), 0);
    Run(300ms);
    row.connected();
    ASSERT_TRUE(ctrl->IsPlaying(2)) << "the message still plays";
    row.key("7");
    ASSERT_TRUE(RunUntil([&] {
      return Sequences().menus.Record(2).state.Get() == calls::MenuState::kOption && Collecting(2);
    }));
    Run(300ms);
    row.key("2");
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }, 10s));
    EXPECT_LT(TimesOf("OnMenu").at(0) - TimesOf("OnPlayStart(2)").at(0), 4000)
        << "the message did not play to its end";
    EXPECT_EQ(Only({"OnMenu", "OnDigit"}), (Lines{"OnDigitDetected(2,'7')", "OnMenu(2,2,3)"}));
    EXPECT_EQ(Only({"OnPlayStart(2)"}).size(), 2u) << "the message and the invalid-digit phrase";
    Clear();
  }
}

}  // namespace
}  // namespace tellan::test
