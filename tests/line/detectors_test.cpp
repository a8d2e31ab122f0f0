// The detector switches through the control: what each sends on each board model, busy
// detection following CardType at once while running, the words of answer detection and call
// progress from their settings, and the digit detector choice.
#include "tests/line/line_fixture.h"

namespace tellan::test {
namespace {

using Method = int16_t (CTellanLib200Ctrl::*)(int16_t);

struct SwitchRow {
  const char* name;
  Method method;
  Commands onBoxBoards;    // ctTBPCI: busy tone is found by the call-progress detector
  Commands onOtherModels;  // ctTPPCI (and ctTPISA): a busy detector of its own
};

const SwitchRow kSwitches[] = {
    {"EnableBusyDetection",
     &CTellanLib200Ctrl::EnableBusyDetection,
     {{0x88, {1500}}},
     {{0x86, {}}}},
    {"DisableBusyDetection", &CTellanLib200Ctrl::DisableBusyDetection, {{0x89, {}}}, {{0x87, {}}}},
    {"EnableCallProgress",
     &CTellanLib200Ctrl::EnableCallProgress,
     {{0x88, {1500}}},
     {{0x88, {1500}}, {0x86, {}}}},
    {"DisableCallProgress",
     &CTellanLib200Ctrl::DisableCallProgress,
     {{0x89, {}}},
     {{0x89, {}}, {0x87, {}}}},
    {"EnableAnswerDetection",
     &CTellanLib200Ctrl::EnableAnswerDetection,
     {{0x97, {88, 4}}},
     {{0x97, {88, 4}}}},
    {"DisableAnswerDetection",
     &CTellanLib200Ctrl::DisableAnswerDetection,
     {{0x98, {}}},
     {{0x98, {}}}},
    {"EnablePulseDetection", &CTellanLib200Ctrl::EnablePulseDetection, {{0x84, {}}}, {{0x84, {}}}},
    {"DisablePulseDetection",
     &CTellanLib200Ctrl::DisablePulseDetection,
     {{0x85, {}}},
     {{0x85, {}}}},
};

class DetectorsTest : public LineTest {};

TEST_F(DetectorsTest, EachSwitchSendsWhatTheBoardModelNeeds) {
  for (const std::uint16_t model : {kBoxBoard, kSingleLineBoard}) {
    SCOPED_TRACE(model == kBoxBoard ? "box boards" : "single-line boards");
    Start(2, model);
    const int lastPort = ctrl->GetPortsCount();
    for (const SwitchRow& row : kSwitches) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(((*ctrl).*row.method)(static_cast<int16_t>(lastPort)), 0);
      EXPECT_EQ(Sent(lastPort), model == kBoxBoard ? row.onBoxBoards : row.onOtherModels);
      EXPECT_EQ(((*ctrl).*row.method)(static_cast<int16_t>(lastPort + 1)), 3);
      EXPECT_EQ(((*ctrl).*row.method)(0), 3);
    }
    TearDown();
  }
}

TEST_F(DetectorsTest, BusyDetectionFollowsCardTypeAtOnceWhileRunning) {
  Start(1, kBoxBoard);
  for (const int16_t type : {ctTPPCI, ctTBPCI, ctTPISA}) {
    SCOPED_TRACE(type);
    ctrl->SetCardType(type);
    for (const SwitchRow& row : kSwitches) {
      SCOPED_TRACE(row.name);
      ASSERT_EQ(((*ctrl).*row.method)(2), 0);
      EXPECT_EQ(Sent(2), type == ctTBPCI ? row.onBoxBoards : row.onOtherModels);
    }
  }
}

TEST_F(DetectorsTest, AnswerDetectionAndCallProgressCarryTheirSettings) {
  Start(1, kBoxBoard);
  struct Row {
    int16_t sensitivity;
    int16_t threshold;
    std::vector<std::uint16_t> words;
  };
  // Out-of-range sensitivities become 6; thresholds are limited to 1..30.
  const Row rows[] = {{10, 99, {40, 30}}, {11, 0, {88, 1}}, {1, 17, {148, 17}}, {0, -3, {88, 1}}};
  for (const Row& row : rows) {
    EXPECT_EQ(ctrl->SetAnswerSensitivity(row.sensitivity), 0);
    EXPECT_EQ(ctrl->SetAnswerThreshold(3, row.threshold), 0);
    ASSERT_EQ(ctrl->EnableAnswerDetection(3), 0);
    EXPECT_EQ(Sent(3), (Commands{{0x97, row.words}}));
  }
  // The threshold is the port's own.
  ASSERT_EQ(ctrl->EnableAnswerDetection(4), 0);
  EXPECT_EQ(Sent(4), (Commands{{0x97, {88, 4}}}));

  for (const int16_t duration : {int16_t{2000}, int16_t{0}, int16_t{-1}}) {
    EXPECT_EQ(ctrl->SetFrequencyTime(duration), 0);
    ASSERT_EQ(ctrl->EnableCallProgress(1), 0);
    EXPECT_EQ(Sent(1), (Commands{{0x88, {static_cast<std::uint16_t>(duration)}}}));
  }
}

TEST_F(DetectorsTest, SetDetectionTypeKeepsTheValueAndSendsTheDetector) {
  Start(1, kBoxBoard);
  struct Row {
    int16_t type;
    std::uint16_t word;
  };
  const Row rows[] = {{dtDTMF, 1}, {dtMFP, 2}, {5, 2}, {-1, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    ASSERT_EQ(ctrl->SetDetectionType(2, row.type), 0);
    EXPECT_EQ(Sent(2), (Commands{{0x103, {row.word}}}));
    EXPECT_EQ(Entry(2).line.detectionType, row.type);
  }
  // The kept value decides how an MFP 'A' is reported: as '0' for dtMFP only.
  for (const auto& [type, reported] : {std::pair{int16_t{dtMFP}, "OnDigitDetected(2,'0')"},
                                       std::pair{int16_t{5}, "OnDigitDetected(2,'A')"}}) {
    ctrl->SetDetectionType(2, type);
    FarEnd(2).Digits("A");
    Run(300ms);
    EXPECT_EQ(Events(), (Lines{reported}));
    EXPECT_EQ(ctrl->ReadDigits(2).back(), 'A');
  }
}

}  // namespace
}  // namespace tellan::test
