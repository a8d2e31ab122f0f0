// Dial and Flash through the control on simulated box boards: the words the card receives, the
// range of the pause after, the port status, and OnAfterDial / OnAfterFlash coming the pause
// after the card's end of dialling or flashing, in ticks of the periodic timer.
#include "tests/line/line_fixture.h"

namespace tellan::test {
namespace {

using Cmd = sim::ReceivedCommand;

class DialFlashTest : public LineTest {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(DialFlashTest, DialSendsOneWordPerCharacterOfTheFirst28) {
  struct Row {
    const char* number;
    int16_t dialType;
    Cmd expected;
  };
  const std::string thirty = "123456789012345678901234567890";
  std::vector<std::uint16_t> first28;
  for (char c : thirty.substr(0, 28)) first28.push_back(static_cast<std::uint16_t>(c - '0'));
  const Row rows[] = {
      {"12,3", dtTone, {0x82, {1, 2, 8000, 3}}},
      {thirty.c_str(), dtTone, {0x82, first28}},
      {"aBcD*#", dtTone, {0x82, {10, 11, 12, 13, 14, 15}}},
      // The dot and the semicolon take their own delays (set below); a pause beyond the 16-bit
      // word (over 8191 ms) is kept at its longest rather than wrapping to a short one or a
      // digit; an unknown character keeps its place as the shortest pause (16 samples) and
      // dials nothing.
      {".;x0", dtTone, {0x82, {1600, 65535, 16, 0}}},
      // Only dtPulse dials pulses; every other value dials tones.
      {"9", 2, {0x82, {9}}},
      {"9", -1, {0x82, {9}}},
      {"90", dtPulse, {0x101, {9, 0}}},
      {"", dtTone, {0x82, {}}},
  };
  ctrl->SetDelayDot(200);
  ctrl->SetDelaySemicolon(9000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    ASSERT_EQ(ctrl->Dial(1, row.number, 0, row.dialType), 0);
    EXPECT_EQ(ctrl->GetPortStatus(1), spDialing);
    EXPECT_EQ(Sent(1), Commands{row.expected});
    Run(20s);  // the card dials it out
  }
}

TEST_F(DialFlashTest, APauseAfterOutside0To60000IsRefusedAndChangesNothing) {
  for (const int32_t pause : {60001, -1, 1 << 30}) {
    SCOPED_TRACE(pause);
    EXPECT_EQ(ctrl->Dial(2, "1", pause, dtTone), 1);
    EXPECT_EQ(ctrl->Flash(2, 100, pause), 1);
    EXPECT_EQ(ctrl->GetPortStatus(2), spNone);
    EXPECT_EQ(Sent(2), Commands{});
  }
  EXPECT_EQ(ctrl->Dial(2, "1", 60000, dtTone), 0);
  EXPECT_EQ(ctrl->GetPortStatus(2), spDialing);
  EXPECT_EQ(Entry(2).dialTimer.period, 600);
  EXPECT_EQ(ctrl->Flash(3, 100, 60000), 0);
  EXPECT_EQ(ctrl->GetPortStatus(3), spFlashing);
}

TEST_F(DialFlashTest, FlashSendsItsLengthInSamples) {
  struct Row {
    int32_t ms;
    std::uint16_t word;
  };
  // Lengths beyond the 16-bit word are kept at its largest value rather than wrapping to a
  // short flash; negative ones are no flash at all.
  const Row rows[] = {{100, 800}, {0, 0}, {8191, 65528}, {8192, 65535}, {60000, 65535}, {-5, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ms);
    ASSERT_EQ(ctrl->Flash(4, row.ms, 0), 0);
    EXPECT_EQ(Sent(4), (Commands{{0x91, {row.word}}}));
    Run(9s);
  }
}

// The time from the call to the event, for a given pause after, on ports whose calls are made
// at the same moment: the card's own time is the same for each, the pause adds whole ticks.
TEST_F(DialFlashTest, TheEventComesThePauseAfterTheCardsEnd) {
  struct Row {
    const char* what;
    int port;
    int32_t pauseMs;
  };
  const Row rows[] = {
      {"no pause", 1, 0}, {"below one tick", 2, 99}, {"two ticks", 3, 250}, {"ten ticks", 4, 1000}};
  for (const bool flash : {false, true}) {
    SCOPED_TRACE(flash ? "flash" : "dial");
    MarkTime();
    for (const Row& row : rows) {
      if (flash) {
        ASSERT_EQ(ctrl->Flash(row.port, 300, row.pauseMs), 0);
      } else {
        ASSERT_EQ(ctrl->Dial(row.port, "12", row.pauseMs, dtTone), 0);
      }
    }
    Run(3s);
    const Lines lines = log.Take();
    ASSERT_EQ(lines.size(), 4u);
    std::vector<long> at;
    for (const Row& row : rows) {
      const std::string event =
          std::string(flash ? "OnAfterFlash(" : "OnAfterDial(") + std::to_string(row.port) + ")@";
      ASSERT_EQ(lines[at.size()].rfind(event, 0), 0u) << lines[at.size()];
      at.push_back(std::stol(lines[at.size()].substr(event.size())));
      EXPECT_EQ(ctrl->GetPortStatus(static_cast<int16_t>(row.port)), spNone);
    }
    // The card's end: two digits of 100 ms tone + 100 ms pause, or 300 ms of flash, seen by the
    // reader within a pass.
    EXPECT_GE(at[0], flash ? 300 : 400);
    EXPECT_LT(at[0], (flash ? 300 : 400) + 20);
    EXPECT_EQ(at[1], at[0]);
    // A timer of period P acts on the (P + 1)-th tick after the end.
    for (const auto& [index, period] : {std::pair{2, 2}, std::pair{3, 10}}) {
      EXPECT_GT(at[index] - at[0], period * 79);
      EXPECT_LE(at[index] - at[0], (period + 1) * 79);
    }
  }
}

TEST_F(DialFlashTest, AFullCommandFifoDropsTheDialAndTheStatusStays) {
  // The card takes nothing while time stands still: 14 commands fill the FIFO.
  for (int i = 0; i < 14; ++i) ASSERT_EQ(ctrl->PhoneOn(2), 0);
  EXPECT_EQ(ctrl->Dial(2, "123", 0, dtTone), 0);
  EXPECT_EQ(ctrl->GetPortStatus(2), spDialing);
  EXPECT_EQ(ctrl->SetRecordGain(2, 5), 1);
  EXPECT_EQ(Sent(2), Commands(14, Cmd{0x8B, {}}));
  Run(5s);
  EXPECT_EQ(log.Take(), Lines{});  // a dropped dial never ends
  EXPECT_EQ(ctrl->GetPortStatus(2), spDialing);
  EXPECT_EQ(ctrl->SetRecordGain(2, 5), 0);
}

}  // namespace
}  // namespace tellan::test
