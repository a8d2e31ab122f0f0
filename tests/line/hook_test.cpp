// PickUp, HangUp and the handset paths through the control on simulated box boards: the
// commands, OnAfterPickUp after its pause, the hang-up guard, a digit request ended silently,
// and the hooks of idle answering (its record set as IdleStart and IdleSettings would).
#include <mutex>
#include <thread>

#include "tellanlib200/control/library_process.h"
#include "tests/line/line_fixture.h"

namespace tellan::test {
namespace {

class HookTest : public LineTest {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(HookTest, PickUpGoesOffHookAndReportsAfterItsPause) {
  struct Row {
    int port;
    int32_t pauseMs;
    long fromMs, toMs;  // where OnAfterPickUp may fall: its period + 1 ticks, from the call
  };
  // A negative pause is no pause: the report comes at the first tick.
  const Row rows[] = {{1, 0, 0, 79}, {2, -500, 0, 79}, {3, 500, 5 * 79, 6 * 79}};
  for (const Row& row : rows)
    ASSERT_EQ(ctrl->PickUp(static_cast<int16_t>(row.port), row.pauseMs), 0);
  for (const Row& row : rows) {
    EXPECT_EQ(Sent(row.port), (Commands{{0x102, {}}}));
    EXPECT_TRUE(Entry(row.port).line.offHook);
  }
  Run(1s);
  const Lines lines = log.Take();
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string event = "OnAfterPickUp(" + std::to_string(rows[i].port) + ")@";
    ASSERT_EQ(lines[i].rfind(event, 0), 0u) << lines[i];
    const long at = std::stol(lines[i].substr(event.size()));
    EXPECT_GT(at, rows[i].fromMs);
    EXPECT_LE(at, rows[i].toMs);
  }
}

TEST_F(HookTest, HangUpGoesOnHookWithoutReportingItsOwnLineOff) {
  ASSERT_EQ(ctrl->PickUp(2, 0), 0);
  Run(200ms);
  log.Take();
  NewCommands(2);
  ASSERT_EQ(ctrl->HangUp(2), 0);
  EXPECT_FALSE(Entry(2).line.offHook);
  EXPECT_EQ(Sent(2), (Commands{{0x83, {}}, {0x85, {}}}));
  FarEnd(2).LineOff();  // the card's report of the line going down
  Run(300ms);
  EXPECT_EQ(Events(), Lines{});
  Run(200ms);  // the guard lasts six ticks at most (474 ms)
  FarEnd(2).LineOff();
  Run(100ms);
  EXPECT_EQ(Events(), (Lines{"OnLineOff(2)"}));  // once the guard is over
}

TEST_F(HookTest, HangUpDuringGetDigitsEndsItSilently) {
  ASSERT_EQ(ctrl->PickUp(1, 0), 0);
  ASSERT_EQ(ctrl->GetDigits(1, 4, "#", 1000, 500), 0);
  FarEnd(1).Digits("1");
  Run(300ms);
  ASSERT_EQ(ctrl->HangUp(1), 0);
  Run(3s);  // both time-outs would have run out
  EXPECT_EQ(Events(), (Lines{"OnAfterPickUp(1)"}));
  EXPECT_EQ(ctrl->GetPortStatus(1), spWaitingDigits);  // left as it was
  EXPECT_EQ(ctrl->ReadDigits(1), "1");
  // The digits that follow are single digits again.
  FarEnd(1).Digits("2");
  Run(300ms);
  EXPECT_EQ(Events(), (Lines{"OnDigitDetected(1,'2')"}));
}

TEST_F(HookTest, TheHandsetPathsSendTheirCommands) {
  struct Row {
    const char* name;
    int16_t (CTellanLib200Ctrl::*method)(int16_t);
    std::uint16_t code;
  };
  const Row rows[] = {{"PhoneOn", &CTellanLib200Ctrl::PhoneOn, 0x8B},
                      {"PhoneOff", &CTellanLib200Ctrl::PhoneOff, 0x8C},
                      {"MicOn", &CTellanLib200Ctrl::MicOn, 0x8D},
                      {"MicOff", &CTellanLib200Ctrl::MicOff, 0x8E}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(((*ctrl).*row.method)(6), 0);
    EXPECT_EQ(Sent(6), (Commands{{row.code, {}}}));
    EXPECT_EQ(((*ctrl).*row.method)(9), 3);  // two box boards: ports 1-8
  }
}

// Idle answering watching the trunk after its pick-up: the pick-up is reported once the
// trunk digits are in, the detection type from before idle answering comes back, and a request
// with the idle settings collects the digits.
TEST_F(HookTest, PickUpWhileIdleAnsweringWatchesTheTrunkCollectsTheTrunkDigits) {
  {
    std::lock_guard lock(Process().library.libraryLock);
    PortEntry& e = Entry(3);
    calls::IdleRecord& idle = Process().sequences.idle.Record(3);
    idle.state.Set(calls::IdleState::kWatching);
    idle.watchAfter = true;
    idle.maxDigits = 4;
    idle.termDigits = "#";
    idle.timeOut = 3000;
    idle.savedDetectionType = dtMFP;
    e.idleTimer.Restart(10);
    e.digits.buffer = "99";
  }
  ASSERT_EQ(ctrl->PickUp(3, 2000), 0);
  EXPECT_EQ(Sent(3), (Commands{{0x102, {}}, {0x103, {2}}}));
  PortEntry& e = Entry(3);
  EXPECT_FALSE(e.pickUpTimer.Running());
  EXPECT_FALSE(e.idleTimer.Running());
  EXPECT_EQ(e.line.detectionType, dtMFP);
  EXPECT_EQ(ctrl->GetPortStatus(3), spWaitingDigits);
  EXPECT_EQ(ctrl->ReadDigits(3), "");
  EXPECT_EQ(e.digitsTimer.period, 20);
  EXPECT_EQ(e.interDigitTimer.period, 30);
  FarEnd(3).Digits("12#");
  Run(1s);
  EXPECT_EQ(Events(), (Lines{"OnDigitsReceived(3,5)"}));
  EXPECT_EQ(ctrl->ReadDigits(3), "12");
}

TEST_F(HookTest, PickUpWithoutTheTrunkWatchIsReportedAsUsual) {
  {
    std::lock_guard lock(Process().library.libraryLock);
    Process().sequences.idle.Record(4).state.Set(calls::IdleState::kWatching);
    Process().sequences.idle.Record(4).savedDetectionType = dtDTMF;
    // An outbound call keeps idle answering's hands off.
    Process().sequences.calls.Record(4).inProgress = true;
  }
  ASSERT_EQ(ctrl->PickUp(4, 0), 0);
  EXPECT_EQ(Sent(4), (Commands{{0x102, {}}}));
  EXPECT_TRUE(Entry(4).pickUpTimer.Running());
}

TEST_F(HookTest, HangUpResumesIdleAnsweringWithTheDetectionTypeOfItsWatchType) {
  struct Row {
    int16_t format;
    std::uint16_t word;
  };
  const Row rows[] = {{wtDTMF, 1}, {wtMFP, 2}, {wtCustom, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    {
      std::lock_guard lock(Process().library.libraryLock);
      calls::IdleRecord& idle = Process().sequences.idle.Record(5);
      idle.state.Set(calls::IdleState::kSuspended);  // suspended by its pick-up
      idle.format = row.format;
      idle.ringCounter = 3;
      Entry(5).line.inUse = true;
    }
    ASSERT_EQ(ctrl->HangUp(5), 0);
    EXPECT_EQ(Sent(5), (Commands{{0x83, {}}, {0x85, {}}, {0x103, {row.word}}}));
    const calls::IdleRecord& idle = Process().sequences.idle.Record(5);
    EXPECT_EQ(idle.state.Get(), calls::IdleState::kWatching);
    EXPECT_EQ(idle.ringCounter, 0);
    EXPECT_FALSE(Entry(5).line.inUse);
  }
}

// The port methods belong to the thread that started the library; the checked builds (Debug,
// sanitizers) stop a call from any other thread at once.
TEST_F(HookTest, APortMethodFromAnotherThreadIsStoppedInCheckedBuilds) {
#if defined(TELLAN_THREAD_CHECKS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([this] { ctrl->PickUp(1, 0); }).join(),
               "a port method called from a thread other than its owner's");
#else
  GTEST_SKIP() << "thread checks are off in this build";
#endif
}

}  // namespace
}  // namespace tellan::test
