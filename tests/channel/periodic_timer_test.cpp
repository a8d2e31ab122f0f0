// The periodic timer on the simulated runtime: each PortTimer's action on the (P + 1)-th tick,
// recordTimer reloading itself, and the heartbeat watch.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tellanlib200/channel/tx_enums.h"
#include "tests/channel/real_sequences.h"
#include "tests/channel/simulated_library.h"

namespace tellan::test {
namespace {

using calls::CallState;
using calls::MenuState;

// Runs the periodic timer on the simulated clock and checks on which tick it acts, what it posts
// and which state it leaves. A test arms timers on a port entry, RunTicks pumps the loop that
// drives the timer, and posted collects the reports; seq holds the call, menu and idle records
// that decide what some timers mean. One table covers the timers that stop after acting; the
// reloading recordTimer and the heartbeat watch, which act again and again, have tests of their
// own.
class PeriodicTimerTest : public ::testing::Test {
 protected:
  PeriodicTimerTest() { StartPeriodicTimer(sim.library, *sim.loop); }

  // Lets `ticks` ticks of the timer pass, pumping the control's loop.
  void RunTicks(std::int64_t ticks) { sim.loop->RunFor(kTickInterval * ticks); }

  SimulatedLibrary sim{2, 4};
  // The sequences behind the timer's hooks, for the cases that put one in a state.
  RealSequences seq{sim.library};
  PostedMessages posted{sim};
};

struct TimerCase {
  const char* name;
  std::function<void(PortEntry&)> arm;  // arms one timer at tick 0
  // Period + 1, since the tick that finds 0 remaining is the one that acts: 5000 ms are 50 ticks
  // and act on tick 51, and period 0 acts on tick 1.
  std::int64_t actsOnTick;
  std::optional<Posted> report;  // for port 7
  std::function<bool(const PortEntry&)> after;
};

TEST_F(PeriodicTimerTest, EachTimerActsOnTheTickAfterItsPeriod) {
  // Builds the arm step for a timer that needs no other state; the pointer to member picks the
  // timer out of whatever entry the loop passes in.
  const auto started = [](PortTimer PortEntry::*timer, int32_t period) {
    return [timer, period](PortEntry& e) { (e.*timer).Restart(period); };
  };
  const auto nothing = [](const PortEntry&) { return true; };
  const std::vector<TimerCase> cases = {
      {"digit time-out of 5000 ms",
       [](PortEntry& e) {
         e.digits.collection.Set(DigitCollection::kCollecting);
         e.digitsTimer.Restart(MillisecondsToTicks(5000));
         // Set longer than the 50 ticks so that digitsTimer ends the collection first; this timer
         // must be stopped with it, or it would act on tick 101 for a collection already over.
         e.interDigitTimer.Restart(100);
       },
       51, Posted{pmDigitsDone, 7, edDigitTimeOut},
       [](const PortEntry& e) {
         return e.digits.collection.Is(DigitCollection::kOff) && !e.interDigitTimer.Running();
       }},
      {"inter-digit time-out",
       [](PortEntry& e) {
         e.digits.collection.Set(DigitCollection::kCollecting);
         e.digitsTimer.Restart(100);
         e.interDigitTimer.Restart(3);
       },
       4, Posted{pmDigitsDone, 7, edInterDigitTimeOut},
       [](const PortEntry& e) {
         return e.digits.collection.Is(DigitCollection::kOff) && !e.digitsTimer.Running();
       }},
      {"after dial", started(&PortEntry::dialTimer, 3), 4, Posted{pmAfterDial, 7, 0}, nothing},
      {"after flash", started(&PortEntry::flashTimer, 2), 3, Posted{pmAfterFlash, 7, 0}, nothing},
      {"after pick-up, period 0", started(&PortEntry::pickUpTimer, 0), 1,
       Posted{pmAfterPickUp, 7, 0}, nothing},
      {"hang-up guard ends",
       [](PortEntry& e) {
         e.line.hangUpGuard = true;
         e.hangUpTimer.Restart(5);
       },
       6, std::nullopt, [](const PortEntry& e) { return !e.line.hangUpGuard; }},
      {"no dial tone",
       [this](PortEntry& e) {
         seq.calls.Record(7).state.Set(CallState::kWaitingDialTone);
         e.callTimer.Restart(30);
       },
       31, Posted{pmCallDone, 7, mkNoDialTone}, nothing},
      {"ring-back stopped in the analysis counts as an answer",
       [this](PortEntry& e) {
         seq.calls.Record(7).state.Set(CallState::kAnalysis);
         e.callTimer.Restart(2);
       },
       3, Posted{pmAnswer, 7, 5}, nothing},
      {"pause after the answer",
       [this](PortEntry& e) {
         seq.calls.Record(7).state.Set(CallState::kPauseAfterAnswer);
         e.callTimer.Restart(2);
       },
       3, Posted{pmAfterAnswer, 7, 5}, nothing},
      {"call timer in another step does nothing",
       [this](PortEntry& e) {
         seq.calls.Record(7).state.Set(CallState::kNoAnswerReturnFlash);
         e.callTimer.Restart(2);
       },
       3, std::nullopt, [](const PortEntry& e) { return !e.callTimer.Running(); }},
      {"play item releases a menu waiting for its list",
       [this](PortEntry& e) {
         seq.menus.Record(7).state.Set(MenuState::kListNotStarted);
         e.itemTimer.Restart(0);
       },
       1, Posted{pmPlayItem, 7, 0},
       [this](const PortEntry&) { return seq.menus.Record(7).state == MenuState::kMessage; }},
      {"ring", started(&PortEntry::ringTimer, 1), 2, Posted{pmRing, 7, 0}, nothing},
      {"idle watch ends",
       [this](PortEntry& e) {
         e.digits.collection.Set(DigitCollection::kCollecting);
         seq.idle.Record(7).callerDigits = "123";
         seq.idle.Record(7).ringCounter = 2;
         e.idleTimer.Restart(10);
       },
       11, std::nullopt,
       [this](const PortEntry& e) {
         return e.digits.collection.Is(DigitCollection::kOff) &&
                seq.idle.Record(7).callerDigits.empty() && seq.idle.Record(7).ringCounter == 0;
       }},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    PortEntry& e = sim.Port(7);
    // Only the port entry is renewed. The records in seq keep what earlier cases left, so a case
    // whose timer looks at one sets it in arm.
    e = PortEntry{};
    SetTimerStartPeriods(e);
    // Armed between two ticks, as a method or the reader would.
    sim.runtime.AdvanceBy(1ms);
    c.arm(e);
    const std::int64_t start = sim.Ticks();
    RunTicks(c.actsOnTick - 1);
    EXPECT_TRUE(posted.Take().empty()) << "too early";
    RunTicks(1);
    const std::vector<Posted> expected =
        c.report ? std::vector<Posted>{*c.report} : std::vector<Posted>{};
    EXPECT_EQ(posted.Take(), expected);
    EXPECT_EQ(sim.Ticks() - start, c.actsOnTick);
    EXPECT_TRUE(c.after(e));
    // 200 further ticks also outlast the companion timers of 100 in the two digit cases, so one
    // left running would have run out by the end.
    RunTicks(200);
    EXPECT_TRUE(posted.Take().empty()) << "a stopped timer acts once";
  }
}

TEST_F(PeriodicTimerTest, RecordTimerReloadsAndCountsWhileNotPaused) {
  PortEntry& e = sim.Port(2);
  e.recordTimer.Start();  // period 10
  // With period 10 the timer acts on ticks 11, 22 and 33 and reloads itself each time.
  RunTicks(33);
  EXPECT_EQ(posted.Take(), (std::vector<Posted>{
                               {pmRecordTick, 2, 1}, {pmRecordTick, 2, 2}, {pmRecordTick, 2, 3}}));
  // The pause covers the ends at ticks 44 and 55: the timer goes on reloading but neither posts
  // nor counts, so the end at tick 66 continues with 4.
  e.record.stream.Set(RecordStream::kPaused);
  RunTicks(22);
  EXPECT_TRUE(posted.Take().empty());
  e.record.stream.Set(RecordStream::kRecording);
  RunTicks(11);
  EXPECT_EQ(posted.Take(), (std::vector<Posted>{{pmRecordTick, 2, 4}}));
}

TEST_F(PeriodicTimerTest, ABoardWhoseHeartbeatStopsIsReportedEvery51Ticks) {
  // Board 1 runs for the first 2 s, then stops; board 0 runs on.
  sim.runtime.StopPart(sim.heartbeat);
  bool boardOneRuns = true;
  // Replaces the heartbeat part stopped above, so that board 1's counter can stand still while
  // board 0's goes on.
  sim.runtime.StartPeriodicPart("card", 2ms, [&] {
    sim.library.block->AdvanceHeartbeat(0);
    if (boardOneRuns) sim.library.block->AdvanceHeartbeat(1);
  });
  sim.runtime.StartPeriodicPart("board 1 stops", 2s, [&] { boardOneRuns = false; });
  // The first look, at tick 52, saves what it finds; from then on every 51 ticks.
  RunTicks(200);
  // Board 1 stops at tick 20, so the look at 52 saves a counter that no longer moves, and those at
  // 103 and 154 find it the same; the next, at 205, lies beyond these 200 ticks.
  EXPECT_EQ(posted.TakeTicks(), (std::vector<std::int64_t>{103, 154}));
  // Reports go to the board's first port.
  sim.library.block->AdvanceHeartbeat(1);
  RunTicks(51);  // to tick 251: the look at tick 205 finds the counter moved
  EXPECT_TRUE(posted.Take().empty());
  RunTicks(51);
  // The look at tick 256 finds the counter standing still again. Port 5 is channel 0 of board 1,
  // as board 0 has ports 1 to 4.
  EXPECT_EQ(posted.Take(), (std::vector<Posted>{{pmError, 5, 1}}));
}

}  // namespace
}  // namespace tellan::test
