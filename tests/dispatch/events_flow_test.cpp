// Card events to control events, end to end: the test plays the card side, the event reader and
// the periodic timer post, the NotifyWindow hands over to the dispatcher, which fires the events
// on the control's thread while it pumps. On the simulated runtime the timing is exact, in ticks
// of the periodic timer; one test runs the real threads.
#include <gtest/gtest.h>

#include <thread>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/dispatch/dispatcher.h"
#include "tellanlib200/dispatch/notify_window.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tests/channel/simulated_library.h"
#include "tests/dispatch/event_log.h"

namespace tellan::test {
namespace {

class EventsFlowTest : public ::testing::Test {
 protected:
  EventsFlowTest() {
    log.stamp = [this] { return std::to_string(sim.Ticks()); };
    sim.Start();
  }

  // Lets `ticks` ticks of the periodic timer pass while the control's thread pumps.
  void RunTicks(std::int64_t ticks) { sim.loop->RunFor(kTickInterval * ticks); }

  SimulatedLibrary sim{1, 4};
  EventLog log;
  LoggedEvents events{log};
  FakeHost host;
  Dispatcher dispatcher{sim.library, events, host};
  NotifyWindow window{sim.library, *sim.loop, dispatcher};
};

using Lines = std::vector<std::string>;

TEST_F(EventsFlowTest, EventsReachTheApplicationOnlyWhileTheControlThreadPumps) {
  sim.CardEvent(2, CardEventCode::kBusyTone);
  sim.runtime.AdvanceBy(10s);  // the reader runs; the control's thread does not pump
  EXPECT_TRUE(log.Take().empty());
  sim.loop->PumpPending();
  ASSERT_EQ(log.lines, (Lines{"OnBusyDetected(2)@126"}));
  EXPECT_EQ(log.threads.front(), std::this_thread::get_id());
}

TEST_F(EventsFlowTest, ThreeQueuedEventsComeInThreeConsecutivePasses) {
  log.stamp = [this] { return std::to_string(sim.Ms()) + "ms"; };
  sim.CardEvent(3, CardEventCode::kBusyTone);
  sim.CardEvent(3, CardEventCode::kFaxTone);
  sim.CardEvent(3, CardEventCode::kCalling);
  sim.loop->RunFor(1200ms);
  // One signal: one event a pass, and while events wait the next pass follows at once (not
  // after the 500 ms wait).
  EXPECT_EQ(log.Take(),
            (Lines{"OnBusyDetected(3)@0ms", "OnFaxDetected(3)@1ms", "OnCalling(3)@2ms"}));
}

TEST_F(EventsFlowTest, DigitsAreReportedUnlessACollectionWaits) {
  sim.Digits(1, "1#");
  PortEntry& e = sim.Port(1);
  e.digits.buffer.clear();
  e.digits.collection.Set(DigitCollection::kCollecting);
  e.digits.request = {3, ""};
  sim.Digits(1, "123");
  sim.loop->PumpPending();
  EXPECT_EQ(log.Take(), (Lines{"OnDigitDetected(1,'1')@0", "OnDigitDetected(1,'#')@0",
                               "OnDigitsReceived(1,2)@0"}));
  EXPECT_EQ(e.digits.buffer, "123");
}

struct TimeOutCase {
  const char* name;
  int32_t digitsTimeOutMs;
  int32_t interDigitTimeOutMs;
  std::int64_t digitOnTick;  // -1: no digit
  Lines expected;            // stamped with the ticks since GetDigits
};

TEST_F(EventsFlowTest, DigitTimeOutsComeOnTheirTicks) {
  const std::vector<TimeOutCase> cases = {
      {"no digit within 5000 ms", 5000, 0, -1, {"OnDigitsReceived(1,3)@51"}},
      {"a digit, then silence for 1000 ms", 5000, 1000, 5, {"OnDigitsReceived(1,4)@16"}},
  };
  for (const TimeOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t start = sim.Ticks();
    log.stamp = [this, start] { return std::to_string(sim.Ticks() - start); };
    // What GetDigits sets up, 10 ms after a tick.
    sim.runtime.AdvanceBy(10ms);
    PortEntry& e = sim.Port(1);
    e.digits.collection.Set(DigitCollection::kCollecting);
    e.digits.request = {10, "#"};
    e.digitsTimer.Restart(MillisecondsToTicks(c.digitsTimeOutMs));
    e.interDigitTimer.period = MillisecondsToTicks(c.interDigitTimeOutMs);
    if (c.digitOnTick >= 0) {
      RunTicks(c.digitOnTick);
      sim.Digits(1, "7");
    }
    RunTicks(60);
    EXPECT_EQ(log.Take(), c.expected);
    EXPECT_EQ(e.digits.collection.Get(), DigitCollection::kOff);
  }
}

TEST_F(EventsFlowTest, RingsEvery50MsGiveOneRingTwoTicksAfterTheLast) {
  int rings = 0;
  sim.runtime.StartPeriodicPart("ringing line", 50ms, [&] {
    if (++rings > 20) return;  // the last ring at 1000 ms, between ticks 12 and 13
    sim.CardEvent(4, CardEventCode::kRing);
  });
  RunTicks(40);
  EXPECT_EQ(log.Take(), (Lines{"OnRingDetected(4)@14"}));
}

TEST_F(EventsFlowTest, LineOffWithinTheHangUpGuardIsNotReported) {
  PortEntry& e = sim.Port(2);
  // What HangUp does: the guard for 5 ticks.
  e.line.hangUpGuard = true;
  e.hangUpTimer.Restart(5);
  sim.CardEvent(2, CardEventCode::kLineOff);
  RunTicks(6);
  EXPECT_TRUE(log.Take().empty());
  EXPECT_FALSE(e.line.hangUpGuard);
  sim.CardEvent(2, CardEventCode::kLineOff);
  RunTicks(1);
  EXPECT_EQ(log.Take(), (Lines{"OnLineOff(2)@6"}));
}

TEST_F(EventsFlowTest, ABoardWhoseHeartbeatStopsIsReportedEvery51Ticks) {
  sim.runtime.StopPart(sim.heartbeat);
  RunTicks(160);
  EXPECT_EQ(log.Take(), (Lines{"OnErrorDetected(1,1)@52", "OnErrorDetected(1,1)@103",
                               "OnErrorDetected(1,1)@154"}));
}

struct PauseCase {
  const char* name;
  TimedCommand command;
  PortTimer PortEntry::*timer;
  int32_t pauseMs;
  Lines expected;  // stamped with the ticks since the card's event
};

TEST_F(EventsFlowTest, PauseAfterDialAndFlash) {
  const std::vector<PauseCase> cases = {
      {"tone dialling, no pause",
       TimedCommand::kToneDial,
       &PortEntry::dialTimer,
       0,
       {"OnAfterDial(3)@0"}},
      {"pulse dialling, 300 ms",
       TimedCommand::kPulseDial,
       &PortEntry::dialTimer,
       300,
       {"OnAfterDial(3)@4"}},
      {"flash, no pause", TimedCommand::kFlash, &PortEntry::flashTimer, 0, {"OnAfterFlash(3)@0"}},
      {"flash, 300 ms", TimedCommand::kFlash, &PortEntry::flashTimer, 300, {"OnAfterFlash(3)@4"}},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    PortEntry& e = sim.Port(3);
    e.line.portStatus = spDialing;
    (e.*c.timer).period = MillisecondsToTicks(c.pauseMs);  // what Dial and Flash set
    sim.runtime.AdvanceBy(30ms);
    const std::int64_t start = sim.Ticks();
    log.stamp = [this, start] { return std::to_string(sim.Ticks() - start); };
    sim.CardEvent(3, CardEventCode::kTimedCommandEnded, static_cast<uint16_t>(c.command));
    RunTicks(10);
    EXPECT_EQ(log.Take(), c.expected);
    EXPECT_EQ(e.line.portStatus, spNone);
  }
}

// The road of a play ended by its terminating digit, with a new play started on the port before
// the stop is handled: the application hears of the old play's end, the new one plays on.
TEST_F(EventsFlowTest, ADigitStopsThePlayItWasMeantFor) {
  PortEntry& e = sim.Port(1);
  e.play.generation = NextPlayGeneration(e.play.generation);
  e.play.stream.Set(PlayStream::kPlaying);
  e.termDigits = "#";
  sim.Digits(1, "#");
  EXPECT_FALSE(e.play.Running());
  // PlayFile again, before the control's thread has pumped.
  e.play.generation = NextPlayGeneration(e.play.generation);
  e.play.stream.Set(PlayStream::kPlaying);
  sim.loop->PumpPending();
  EXPECT_EQ(log.Take(),
            (Lines{"OnDigitDetected(1,'#')@0", "OnPlayStop(1,1)@0", "OnDigitsReceived(1,6)@0"}));
  EXPECT_TRUE(e.play.Running());
}

// Real threads: the card side and the reader on their own threads, the events on the thread
// that started the library, which pumps its loop. Run under TELLAN_SANITIZE=thread as well.
TEST(EventsFlowThreads, EventsFireOnTheControlThread) {
  RealRuntime runtime;
  std::unique_ptr<MessageLoop> loop = runtime.CreateMessageLoop();
  std::vector<std::byte> bytes;
  Library library;
  PrepareLibrary(library, bytes);
  EventLog log;
  LoggedEvents events{log};
  FakeHost host;
  Dispatcher dispatcher{library, events, host};
  std::unique_ptr<NotifyWindow> window = CreateNotifyWindow(library, *loop, dispatcher);
  ASSERT_NE(window, nullptr);
  {
    std::lock_guard lock(library.libraryLock);
    library.libraryRunning = true;
  }
  ASSERT_TRUE(StartEventReader(library, runtime));
  StartPeriodicTimer(library, *loop);

  std::thread card([&] {
    for (const CardEventCode code : {CardEventCode::kLineReady, CardEventCode::kLineOff}) {
      while (library.block->WaitingEvents(0, 2) > 0) std::this_thread::yield();
      library.block->PutCardEvent(0, 2, {0, CodeWord(code), 0});
      library.cardSignal->Set();
    }
  });
  // Bounded waiting only: what arrives, and where, is checked, not how fast.
  for (int i = 0; i < 500 && log.lines.size() < 2; ++i) loop->RunFor(10ms);
  card.join();
  StopPeriodicTimer(library, *loop);
  StopEventReader(library, runtime);
  DestroyNotifyWindow(window);
  EXPECT_EQ(library.loop, nullptr);

  EXPECT_EQ(log.lines, (Lines{"OnLineReady(3)", "OnLineOff(3)"}));
  for (const std::thread::id id : log.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace tellan::test
