// The far end of the simulated lines as an application's tests use it, through its public header
// only: a caller rings, a phone answers, keys and hang-ups reach the control as its events.
#include "tellansim/far_end/far_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {
namespace {

using namespace std::chrono_literals;
using sim::FarEndResult;

// Every event as one line: "OnCallerID 1 1234".
struct Recorder : ControlEvents {
  // Events are kept in the order they arrive and the list is not cleared between steps, so a check
  // late in a test also sees what earlier steps caused.
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
  void OnCallerID(int16_t p, const std::string& n) override {
    Add("OnCallerID " + std::to_string(p) + " " + n);
  }
  void OnRingDetected(int16_t p) override { Add("OnRingDetected " + std::to_string(p)); }
  void OnAfterPickUp(int16_t p) override { Add("OnAfterPickUp " + std::to_string(p)); }
  void OnDigitDetected(int16_t p, int16_t d) override {
    // The digit comes as a character code, so the cast turns 55 into the character 7 and the line
    // reads "OnDigitDetected 1 7".
    Add("OnDigitDetected " + std::to_string(p) + " " + static_cast<char>(d));
  }
  void OnLineOff(int16_t p) override { Add("OnLineOff " + std::to_string(p)); }
  void OnAfterMakeCall(int16_t p, int16_t s) override {
    Add("OnAfterMakeCall " + std::to_string(p) + " " + std::to_string(s));
  }
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

class FarEndTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: farEnd_ must exist before Environment takes its kit
  // factory, and env_ before ctrl_ is made from it. The body runs after all of them, so events_
  // already holds a recorder when Advise gets it. Reordering the members breaks this.
  FarEndTest() : env_(Environment(farEnd_)), ctrl_(env_) {
    ctrl_.Events().Advise(events_);
    ctrl_.SetCardType(ctTBPCI);
  }
  static ControlEnvironment Environment(sim::FarEnd& farEnd) {
    ControlEnvironment env = ControlEnvironment::Simulated();
    // The far end's factory takes the place of the simulated environment's own, and is given that
    // environment's runtime.
    env.kitFactory = farEnd.KitFactory(env.runtime);
    return env;
  }
  void Pump(std::chrono::milliseconds time) { ctrl_.Loop().RunFor(time); }

  // Two boards of this kind give the ports 1 to 8, which is why the tests use port 9 as the one
  // that does not exist.
  sim::FarEnd farEnd_{"9080,9080"};
  ControlEnvironment env_;
  CTellanLib200Ctrl ctrl_;
  std::shared_ptr<Recorder> events_ = std::make_shared<Recorder>();
};

TEST_F(FarEndTest, NothingRunsBeforeTheStartOrAfterTheStop) {
  EXPECT_EQ(farEnd_.Call(1, {}), FarEndResult::kNotRunning);
  EXPECT_EQ(farEnd_.Press(1, "1"), FarEndResult::kNotRunning);
  EXPECT_EQ(farEnd_.SetPhone("5551234", {}), FarEndResult::kNotRunning);
  EXPECT_TRUE(farEnd_.Describe().empty());
  ASSERT_EQ(ctrl_.StartTellanLib(), 99);
  EXPECT_EQ(ctrl_.GetPortsCount(), 8);
  EXPECT_FALSE(farEnd_.Describe().empty());
  EXPECT_EQ(farEnd_.Call(9, {}), FarEndResult::kNoSuchPort);
  EXPECT_EQ(farEnd_.Press(9, "1"), FarEndResult::kNoSuchPort);
  EXPECT_EQ(farEnd_.Press(1, "x"), FarEndResult::kBadArgument);
  EXPECT_EQ(farEnd_.Call(1, {.number = "12x"}), FarEndResult::kBadArgument);
  EXPECT_EQ(farEnd_.Call(1, {.number = "12#", .mf = true}), FarEndResult::kBadArgument);
  // 201 is the number of port 1 on the exchange, so no phone may take it.
  EXPECT_EQ(farEnd_.SetPhone("201", {}), FarEndResult::kBadArgument);
  EXPECT_EQ(farEnd_.HangUp(1), FarEndResult::kNotInCall);
  ASSERT_EQ(ctrl_.ShutdownTellanLib(), 99);
  EXPECT_EQ(farEnd_.Call(1, {}), FarEndResult::kNotRunning);
  // The constructor and KitFactory are both inside the check, so a throw from either one satisfies
  // it.
  EXPECT_THROW(sim::FarEnd("9999").KitFactory(env_.runtime), std::invalid_argument);
}

// A caller rings with its number, the port answers, the caller keys a digit and hangs up.
TEST_F(FarEndTest, ACallerRingsKeysAndHangsUp) {
  ASSERT_EQ(ctrl_.StartTellanLib(), 99);
  ctrl_.IdleSettings(1, true, 1, 0, true, false, wtDTMF, 1000, 99, "");
  ctrl_.IdleStart(1);
  ASSERT_EQ(farEnd_.Call(1, {.number = "1234"}), FarEndResult::kDone);
  // No time has been pumped since the first call, so the port counts as busy from the moment Call
  // returns, not from the first ring.
  EXPECT_EQ(farEnd_.Call(1, {}), FarEndResult::kBusy);
  Pump(6s);
  ASSERT_TRUE(events_->Has("OnAfterPickUp 1")) << ::testing::PrintToString(events_->lines);
  // The number before the first ring (its digits come as digits too).
  const auto at = [&](const std::string& line) {
    // A line that never came gives the list's size. In the two comparisons below, a missing
    // OnCallerID or OnRingDetected therefore fails as the left side, and OnAfterPickUp is already
    // known to be there.
    return std::find(events_->lines.begin(), events_->lines.end(), line) - events_->lines.begin();
  };
  EXPECT_LT(at("OnCallerID 1 1234"), at("OnRingDetected 1"));
  EXPECT_LT(at("OnRingDetected 1"), at("OnAfterPickUp 1"));
  ASSERT_EQ(farEnd_.Press(1, "7"), FarEndResult::kDone);
  Pump(1s);
  EXPECT_TRUE(events_->Has("OnDigitDetected 1 7"));
  ASSERT_EQ(farEnd_.HangUp(1), FarEndResult::kDone);
  Pump(2s);
  EXPECT_TRUE(events_->Has("OnLineOff 1"));
  EXPECT_EQ(ctrl_.ShutdownTellanLib(), 99);
}

// A port calls a phone of the exchange, which answers on its second ring; a busy one is busy.
TEST_F(FarEndTest, APortCallsPhones) {
  ASSERT_EQ(ctrl_.StartTellanLib(), 99);
  // The phones go onto the exchange after the start, because SetPhone returns kNotRunning before
  // it.
  ASSERT_EQ(farEnd_.SetPhone("5551234", {.answerAfterRings = 2}), FarEndResult::kDone);
  ASSERT_EQ(farEnd_.SetPhone("5550000", {.kind = sim::FarEndPhone::Kind::kBusy}),
            FarEndResult::kDone);
  ctrl_.MakeCall(5, ctExternal, "5551234", "", true, dtTone);
  Pump(30s);
  // The first number is the port and the second the call's status: 5 for the phone that answered,
  // 4 below for the busy one.
  EXPECT_TRUE(events_->Has("OnAfterMakeCall 5 5")) << ::testing::PrintToString(events_->lines);
  // The port is hung up and given three seconds before it dials again.
  ctrl_.HangUp(5);
  Pump(3s);
  ctrl_.MakeCall(5, ctExternal, "5550000", "", true, dtTone);
  Pump(30s);
  EXPECT_TRUE(events_->Has("OnAfterMakeCall 5 4")) << ::testing::PrintToString(events_->lines);
  EXPECT_EQ(farEnd_.RemovePhone("5550000"), FarEndResult::kDone);
  EXPECT_EQ(farEnd_.RemovePhone("5550000"), FarEndResult::kBadArgument);
  EXPECT_EQ(ctrl_.ShutdownTellanLib(), 99);
}

}  // namespace
}  // namespace tellan
