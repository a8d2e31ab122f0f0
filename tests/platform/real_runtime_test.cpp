// Real threads against the wall clock: generous time limits, no tight timing asserts.
#include "tellanlib200/platform/real_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "tellanlib200/platform/sleep.h"

namespace tellan {
namespace {

using namespace std::chrono_literals;

// Polls `done` until it holds or a generous limit passes.
bool Eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    Sleep(1ms);
  }
  return true;
}

TEST(RealRuntimeTest, WaitingPartStepsWhenWokenAndWhenItsTimeOutEnds) {
  // What the parts touch is declared first, so it outlives the runtime that stops them.
  Event woken_wake, idle_wake, stepped;
  std::atomic<int> woken_steps{0}, idle_steps{0};
  RealRuntime runtime;
  runtime.StartWaitingPart(
      "woken", woken_wake, 60s,
      [&] {
        ++woken_steps;
        stepped.Set();
        return true;
      },
      ThreadPriority::kNormal);
  runtime.StartWaitingPart(
      "idle", idle_wake, 2ms,
      [&] {
        ++idle_steps;
        return true;
      },
      ThreadPriority::kNormal);

  woken_wake.Set();
  ASSERT_TRUE(stepped.Wait(10s)) << "Set must wake the part long before its time-out";
  EXPECT_EQ(woken_steps, 1);
  EXPECT_TRUE(Eventually([&] { return idle_steps >= 3; })) << "time-outs must step too";
}

TEST(RealRuntimeTest, PeriodicPartNeverTicksAheadOfItsSchedule) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> early{false};
  std::atomic<int> ticks{0};
  RealRuntime runtime;
  runtime.StartPeriodicPart("card", 1ms, [&] {
    const int n = ++ticks;
    if (std::chrono::steady_clock::now() - start < n * 1ms) early = true;
  });
  EXPECT_TRUE(Eventually([&] { return ticks >= 20; }));
  EXPECT_FALSE(early);
  EXPECT_THROW(runtime.StartPeriodicPart("bad", 0us, [] {}), std::invalid_argument);
}

TEST(RealRuntimeTest, StridedPartKeepsItsScheduleAcrossTheStridesItAsksFor) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> early{false};
  std::atomic<int> ticks{0};
  std::atomic<int> points{0};  // points of the schedule reached, skipped ones included
  RealRuntime runtime;
  EXPECT_TRUE(runtime.WakingCosts());
  runtime.StartStridedPart("card", 1ms, [&] {
    const int stride = ++ticks % 2 == 0 ? 4 : 1;
    const int point = points.load() + 1;
    if (std::chrono::steady_clock::now() - start < point * 1ms) early = true;
    points += stride;
    return stride;
  });
  EXPECT_TRUE(Eventually([&] { return ticks >= 10; }));
  EXPECT_FALSE(early);
}

TEST(RealRuntimeTest, StopPartWaitsForARunningStepAndNoStepFollows) {
  Event wake;
  std::atomic<bool> in_step{false};
  std::atomic<int> steps{0};
  RealRuntime runtime;
  const PartId part = runtime.StartWaitingPart(
      "busy", wake, 1ms,
      [&] {
        in_step = true;
        ++steps;
        Sleep(20ms);
        wake.Set();  // keeps itself busy, as the event reader does while a file plays
        in_step = false;
        return true;
      },
      ThreadPriority::kNormal);
  ASSERT_TRUE(Eventually([&] { return in_step.load(); }));
  runtime.StopPart(part);
  EXPECT_FALSE(in_step);
  const int after_stop = steps;
  Sleep(40ms);
  EXPECT_EQ(steps, after_stop);
  runtime.StopPart(part);  // a second time: nothing to do
}

TEST(RealRuntimeTest, PartsEndFromInsideAndTheDestructorStopsTheRest) {
  std::atomic<int> returning_steps{0}, self_stopping_steps{0}, ticks{0};
  {
    Event wake_a, wake_b;
    std::atomic<PartId> self_id{PartId::kNone};
    RealRuntime runtime;
    runtime.StartWaitingPart(
        "returns", wake_a, 1ms, [&] { return ++returning_steps < 3; }, ThreadPriority::kNormal);
    self_id = runtime.StartWaitingPart(
        "stops itself", wake_b, 1ms,
        [&] {
          if (self_id.load() == PartId::kNone) return true;  // not yet told its id
          if (++self_stopping_steps >= 3) runtime.StopPart(self_id);
          return true;
        },
        ThreadPriority::kNormal);
    runtime.StartPeriodicPart("left running", 1ms, [&] { ++ticks; });
    ASSERT_TRUE(Eventually([&] { return returning_steps == 3 && self_stopping_steps >= 3; }));
    Sleep(20ms);
    EXPECT_EQ(returning_steps, 3);
    EXPECT_EQ(self_stopping_steps, 3);
  }
  const int ticks_at_end = ticks;
  Sleep(20ms);
  EXPECT_EQ(ticks, ticks_at_end) << "the destructor must stop every part";
}

// The shape of the library: a board ticks and signals, a reader thread wakes and posts, the
// control thread's loop handles the posts in order, on its own thread.
TEST(RealRuntimeTest, PartsPostToTheControlLoopInOrder) {
  Event card_signal;
  RealRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  struct Collector : MessageTarget {
    void HandleMessage(std::uint32_t, std::uintptr_t wParam, std::intptr_t) override {
      seen.push_back(wParam);
      on_control_thread = on_control_thread && std::this_thread::get_id() == control;
      if (seen.size() == 50) loop->Quit();
    }
    std::vector<std::uintptr_t> seen;
    std::thread::id control = std::this_thread::get_id();
    bool on_control_thread = true;
    MessageLoop* loop = nullptr;
  } collector;
  collector.loop = loop.get();
  const TargetId window = loop->RegisterTarget(collector);

  std::uintptr_t posted = 0;  // only the reader thread touches it
  int nice_in_reader = -100;
  const PartId card = runtime.StartPeriodicPart("card", 1ms, [&] { card_signal.Set(); });
  const PartId reader = runtime.StartWaitingPart(
      "reader", card_signal, 500ms,
      [&] {
        nice_in_reader = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        loop->PostMessage(window, 0x8065, posted++, 0);
        return true;
      },
      ThreadPriority::kLowest);
  loop->SetTimer(20s, [&] {
    ADD_FAILURE() << "the reader's messages did not arrive";
    loop->Quit();
  });
  loop->Run();
  // Shutdown order of the library: parts first, then the loop they post to.
  runtime.StopPart(card);
  runtime.StopPart(reader);

  ASSERT_GE(collector.seen.size(), 50u);
  for (std::size_t i = 0; i < collector.seen.size(); ++i) ASSERT_EQ(collector.seen[i], i);
  EXPECT_TRUE(collector.on_control_thread);
  const int control_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  EXPECT_EQ(nice_in_reader, std::min(19, control_nice + 2));
}

}  // namespace
}  // namespace tellan
