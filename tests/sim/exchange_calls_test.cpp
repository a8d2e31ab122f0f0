// Ports calling each other and the exchange's far ends, end to end through the control on
// simulated boards whose lines the virtual exchange serves: everything the control reports
// comes from tones and digits in the sound, heard by the card's DSP, or from the exchange's
// ring and line-off signals. The control's own methods drive the calls (PickUp, Dial, HangUp,
// the detector switches, GetDigits, PlayFile).
#include <algorithm>
#include <filesystem>
#include <string>

#include "tellansim/dsp/fax_tone_detector.h"
#include "tellansim/dsp/goertzel_bank.h"
#include "tellansim/dsp/tone_detector.h"
#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/line/line_wav.h"
#include "tests/line/line_fixture.h"

namespace tellan::test {
namespace {

using namespace std::chrono_literals;

class ExchangeCallsTest : public LineTest {
 protected:
  void StartOnTheExchange(int boards = 2, std::uint16_t model = kBoxBoard) {
    Start(boards, model);
    world->cardSide()->SetLineMode(sim::LineMode::kExchange);
  }
  sim::VirtualExchange& Exchange() { return world->cardSide()->Exchange(); }

  // The events since the last look that start with `name` (e.g. "OnCalling(1)").
  static Lines Only(const Lines& events, const std::string& prefix) {
    Lines out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return out;
  }
  // Milliseconds since the time mark at which each event starting with `prefix` was fired.
  static std::vector<int> Times(const Lines& stamped, const std::string& prefix) {
    std::vector<int> out;
    for (const std::string& e : stamped) {
      if (e.rfind(prefix, 0) == 0) out.push_back(std::stoi(e.substr(e.rfind('@') + 1)));
    }
    return out;
  }

  std::string SpeechFile(const std::string& name, std::chrono::seconds length) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("tellan_exchange_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    dirs_.push_back(dir);
    const std::string path = (dir / name).string();
    const auto speech =
        sim::SpeechLikeSound::Make(static_cast<std::size_t>(length.count() * 8000), 11, -16.0);
    EXPECT_TRUE(sim::WriteLineWav(path, speech, nullptr));
    return path;
  }

  void TearDown() override {
    LineTest::TearDown();
    for (const auto& dir : dirs_) std::filesystem::remove_all(dir);
  }

 private:
  std::vector<std::filesystem::path> dirs_;
};

TEST_F(ExchangeCallsTest, APortDialsAnotherWhichRingsAnswersHearsDigitsAndIsLeftWithLineOff) {
  StartOnTheExchange();
  ASSERT_EQ(ctrl->PickUp(1, 0), 0);
  ASSERT_EQ(ctrl->EnableCallProgress(1), 0);
  Run(2s);
  EXPECT_EQ(Events(), (Lines{"OnAfterPickUp(1)", "OnDialToneDetected(1)"}));

  // Tone dialling: the exchange hears the number and rings port 2; port 1 hears ring-back.
  ASSERT_EQ(ctrl->Dial(1, "202", 0, dtTone), 0);
  Run(12s);
  const Lines ringing = Events();
  EXPECT_EQ(Only(ringing, "OnAfterDial"), Lines{"OnAfterDial(1)"});
  EXPECT_EQ(Only(ringing, "OnRingDetected"), (Lines{"OnRingDetected(2)", "OnRingDetected(2)"}));
  EXPECT_EQ(Only(ringing, "OnCalling"), (Lines{"OnCalling(1)", "OnCalling(1)"}));
  EXPECT_EQ(Only(ringing, "OnDigit"), Lines{}) << "port 2 hears no digits of port 1's dialling";

  // Port 2 answers and speaks: port 1's answer detection hears it.
  ASSERT_EQ(ctrl->EnableAnswerDetection(1), 0);
  ASSERT_EQ(ctrl->PickUp(2, 0), 0);
  Run(200ms);
  EXPECT_TRUE(Exchange().Connected(1, 2));
  ASSERT_EQ(ctrl->PlayFile(2, SpeechFile("hello.wav", 3s), "", 0), 0);
  Run(4s);
  const Lines talking = Events();
  EXPECT_EQ(Only(talking, "OnAnswerDetected"), Lines{"OnAnswerDetected(1)"});
  EXPECT_EQ(Only(talking, "OnCalling"), Lines{});

  // Digits dialled on port 1 during the call reach port 2 as DTMF.
  ASSERT_EQ(ctrl->Dial(1, "7#", 0, dtTone), 0);
  Run(1s);
  EXPECT_EQ(Only(Events(), "OnDigitDetected"),
            (Lines{"OnDigitDetected(2,'7')", "OnDigitDetected(2,'#')"}));

  // Port 1 hangs up: port 2 gets line off, then busy tone.
  ASSERT_EQ(ctrl->EnableCallProgress(2), 0);
  ASSERT_EQ(ctrl->HangUp(1), 0);
  Run(3s);
  const Lines after = Events();
  EXPECT_EQ(Only(after, "OnLineOff"), Lines{"OnLineOff(2)"});
  EXPECT_EQ(Only(after, "OnBusyDetected"), Lines{"OnBusyDetected(2)"});
  EXPECT_EQ(Exchange().PortState(2), "busy-tone");
}

TEST_F(ExchangeCallsTest, CallProgressFromTheFarEndPhones) {
  StartOnTheExchange();
  sim::PhoneBehaviour busy;
  busy.kind = sim::PhoneBehaviour::Kind::kBusy;
  sim::PhoneBehaviour fax;
  fax.kind = sim::PhoneBehaviour::Kind::kFax;
  sim::PhoneBehaviour never;
  never.kind = sim::PhoneBehaviour::Kind::kNeverAnswers;
  sim::PhoneBehaviour answers;
  answers.answerAfterRings = 2;
  ASSERT_TRUE(Exchange().SetPhone("5550001", busy));
  ASSERT_TRUE(Exchange().SetPhone("5550002", fax));
  ASSERT_TRUE(Exchange().SetPhone("5550003", never));
  ASSERT_TRUE(Exchange().SetPhone("5550004", answers));
  for (int16_t port = 1; port <= 4; ++port) {
    ASSERT_EQ(ctrl->PickUp(port, 0), 0);
    ASSERT_EQ(ctrl->EnableCallProgress(port), 0);
    ASSERT_EQ(ctrl->EnableAnswerDetection(port), 0);
    ASSERT_EQ(ctrl->Dial(port, "555000" + std::to_string(port), 0, dtTone), 0);
  }
  MarkTime();
  Run(26s);
  const Lines stamped = log.Take();
  Lines events;
  for (const std::string& e : stamped) events.push_back(e.substr(0, e.rfind('@')));

  EXPECT_EQ(Only(events, "OnBusyDetected"), Lines{"OnBusyDetected(1)"});
  EXPECT_EQ(Only(events, "OnFaxDetected"), Lines{"OnFaxDetected(2)"});
  EXPECT_EQ(Only(events, "OnAnswerDetected(2)"), Lines{}) << "a fax's tone is no voice";
  // The phone that never answers: a ring-back every 5 s, at the same point of each cadence.
  const auto calling = Times(stamped, "OnCalling(3)");
  ASSERT_EQ(calling.size(), 5u);
  for (std::size_t i = 1; i < calling.size(); ++i)
    EXPECT_NEAR(calling[i] - calling[i - 1], 5000, 80);
  EXPECT_EQ(Only(events, "OnAnswerDetected(3)"), Lines{});
  // The phone answering at its second ring: two ring-backs, then its greeting.
  EXPECT_EQ(Only(events, "OnCalling(4)").size(), 2u);
  const auto answered = Times(stamped, "OnAnswerDetected(4)");
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_GT(answered[0], Times(stamped, "OnCalling(4)").back());
}

TEST_F(ExchangeCallsTest, CallerIdentificationBeforeTheFirstRingInDtmfAndMfp) {
  StartOnTheExchange();
  ASSERT_EQ(Exchange().CallPort(2, {sim::CallerId::Format::kDtmf, "51234"}),
            sim::VirtualExchange::CallResult::kRinging);
  ASSERT_EQ(ctrl->SetDetectionType(3, dtMFP), 0);
  Run(20ms);
  ASSERT_EQ(Exchange().CallPort(3, {sim::CallerId::Format::kMf, "5510"}),
            sim::VirtualExchange::CallResult::kRinging);
  Run(3s);
  const Lines events = Events();
  EXPECT_EQ(Only(events, "OnDigitDetected(2"),
            (Lines{"OnDigitDetected(2,'A')", "OnDigitDetected(2,'5')", "OnDigitDetected(2,'1')",
                   "OnDigitDetected(2,'2')", "OnDigitDetected(2,'3')", "OnDigitDetected(2,'4')",
                   "OnDigitDetected(2,'C')"}));
  // MFP: signal 10 is the digit 0.
  EXPECT_EQ(Only(events, "OnDigitDetected(3"),
            (Lines{"OnDigitDetected(3,'5')", "OnDigitDetected(3,'5')", "OnDigitDetected(3,'1')",
                   "OnDigitDetected(3,'0')", "OnDigitDetected(3,'#')"}));
  // The identification comes before the first ring.
  const Lines port2 = Only(events, "On");
  const auto firstRing = std::find(port2.begin(), port2.end(), "OnRingDetected(2)");
  ASSERT_NE(firstRing, port2.end());
  EXPECT_EQ(std::count(port2.begin(), firstRing, "OnDigitDetected(2,'C')"), 1);
  EXPECT_EQ(ctrl->ReadDigits(2), "A51234C");
}

TEST_F(ExchangeCallsTest, AnOutsideCallerKeysDigitsIntoACollectionAndHangsUp) {
  StartOnTheExchange();
  ASSERT_EQ(Exchange().CallPort(2, {}), sim::VirtualExchange::CallResult::kRinging);
  Run(1500ms);
  ASSERT_EQ(ctrl->PickUp(2, 0), 0);
  ASSERT_EQ(ctrl->GetDigits(2, 4, "#", 5000, 2000), 0);
  Run(200ms);
  ASSERT_TRUE(FarEnd(2).Press("12#"));
  Run(1s);
  EXPECT_EQ(Only(Events(), "OnDigitsReceived"), Lines{"OnDigitsReceived(2,5)"});
  EXPECT_EQ(ctrl->ReadDigits(2), "12");

  // Pulse dialling from the far end, heard while pulse detection is on.
  ASSERT_EQ(ctrl->EnablePulseDetection(2), 0);
  Run(20ms);
  ASSERT_TRUE(FarEnd(2).Press("4", sim::Keying::kPulse));
  Run(1500ms);
  EXPECT_EQ(Only(Events(), "OnDigitDetected"), Lines{"OnDigitDetected(2,'4')"});

  EXPECT_TRUE(Exchange().HangUpFarEnd(2));
  Run(200ms);
  EXPECT_EQ(Only(Events(), "OnLineOff"), Lines{"OnLineOff(2)"});
}

TEST_F(ExchangeCallsTest, PulseDiallingReachesTheCalledPortOnASingleLineBoard) {
  StartOnTheExchange(3, kSingleLineBoard);
  ASSERT_EQ(ctrl->PickUp(3, 0), 0);
  Run(300ms);
  ASSERT_EQ(ctrl->Dial(3, "201", 0, dtPulse), 0);
  ASSERT_EQ(ctrl->EnableBusyDetection(3), 0);
  Run(8s);
  const Lines events = Events();
  EXPECT_EQ(Only(events, "OnRingDetected"), Lines{"OnRingDetected(1)"});
  EXPECT_EQ(Only(events, "OnCalling"), Lines{}) << "busy detection alone does not report ring-back";
  // The called port is busy for a second caller.
  ASSERT_EQ(ctrl->PickUp(2, 0), 0);
  Run(300ms);
  ASSERT_EQ(ctrl->EnableBusyDetection(2), 0);
  ASSERT_EQ(ctrl->Dial(2, "201", 0, dtTone), 0);
  Run(4s);
  EXPECT_EQ(Only(Events(), "OnBusyDetected"), Lines{"OnBusyDetected(2)"});
}

// Start-up sends no board-wide setting: the card's own start values are the library's, so the
// setters given the library's start values change nothing the card hears or sends by.
TEST_F(ExchangeCallsTest, TheCardStartsWithTheLibrarysSettingsInForce) {
  StartOnTheExchange(1);
  sim::CardEngine& card = world->cardSide()->Engine(0);
  const sim::BoardSettings before = card.Settings();
  EXPECT_EQ(ctrl->SetDTMFAttenuatingLow(6), 0);
  EXPECT_EQ(ctrl->SetDTMFAttenuatingHigh(4), 0);
  EXPECT_EQ(ctrl->SetDTMFDuration(100), 0);
  EXPECT_EQ(ctrl->SetDTMFPause(100), 0);
  EXPECT_EQ(ctrl->SetDTMFTwist(10, 0), 0);
  EXPECT_EQ(ctrl->SetToneTwist(5), 0);
  EXPECT_EQ(ctrl->SetFrequency(425), 0);
  EXPECT_EQ(ctrl->SetFirstFaxFrequency(1100), 0);
  EXPECT_EQ(ctrl->SetSecondFaxFrequency(2100), 0);
  Run(20ms);
  const sim::BoardSettings after = card.Settings();
  EXPECT_EQ(after.dtmfLevels, before.dtmfLevels);
  EXPECT_EQ(after.dtmfTiming, before.dtmfTiming);
  EXPECT_EQ(after.twist, before.twist);
  // The words name the filter points nearest the card's own frequencies.
  EXPECT_NEAR(sim::FrequencyOfCoefficientWord(*after.toneFrequency), sim::kCardToneHz, 19.5);
  EXPECT_NEAR(sim::FrequencyOfCoefficientWord(*after.firstFaxFrequency), sim::kCardFirstFaxHz,
              19.5);
  EXPECT_NEAR(sim::FrequencyOfCoefficientWord(*after.secondFaxFrequency), sim::kCardSecondFaxHz,
              19.5);
}

TEST_F(ExchangeCallsTest, DetectorsReportNothingWhileTheirSwitchesAreOff) {
  StartOnTheExchange();
  sim::PhoneBehaviour fax;
  fax.kind = sim::PhoneBehaviour::Kind::kFax;
  ASSERT_TRUE(Exchange().SetPhone("77", fax));
  ASSERT_EQ(ctrl->PickUp(1, 0), 0);
  ASSERT_EQ(ctrl->PickUp(2, 0), 0);
  Run(2s);
  ASSERT_EQ(ctrl->Dial(1, "77", 0, dtTone), 0);
  ASSERT_EQ(ctrl->Dial(2, "9", 0, dtTone), 0);  // no such number: busy tone
  Run(10s);
  EXPECT_EQ(Events(),
            (Lines{"OnAfterPickUp(1)", "OnAfterPickUp(2)", "OnAfterDial(2)", "OnAfterDial(1)"}));
}

}  // namespace
}  // namespace tellan::test
