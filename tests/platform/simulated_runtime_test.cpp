// Toy parts on the virtual clock: exact instants, exact order.
#include "tellanlib200/platform/simulated_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace tellan {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// (virtual time, who, what) in the order things happened.
using Trace = std::vector<std::tuple<nanoseconds, std::string, std::string>>;

std::function<bool()> Always(const std::function<void()>& f) {
  return [f] {
    f();
    return true;
  };
}

// Forwards each message to a function.
struct FunctionTarget : MessageTarget {
  explicit FunctionTarget(std::function<void(std::uint32_t, std::uintptr_t)> f)
      : handle(std::move(f)) {}
  void HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t) override {
    handle(msg, wParam);
  }
  std::function<void(std::uint32_t, std::uintptr_t)> handle;
};

TEST(SimulatedRuntimeTest, PeriodicPartsTickAtExactTimesInStartOrder) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "advanced in two steps" : "advanced at once");
    SimulatedRuntime runtime;
    Trace trace;
    const std::pair<std::string, std::chrono::microseconds> parts[] = {
        {"a", 2ms}, {"b", 3ms}, {"c", 2ms}};
    for (const auto& [name, period] : parts) {
      runtime.StartPeriodicPart(name, period, [&trace, &runtime, name = name] {
        trace.emplace_back(runtime.Now(), name, "tick");
      });
    }
    if (split) {
      runtime.AdvanceBy(4ms);  // the end is inclusive, and nothing runs twice across the seam
      runtime.AdvanceBy(2ms);
    } else {
      runtime.AdvanceBy(6ms);
    }
    EXPECT_EQ(trace, (Trace{{2ms, "a", "tick"},
                            {2ms, "c", "tick"},
                            {3ms, "b", "tick"},
                            {4ms, "a", "tick"},
                            {4ms, "c", "tick"},
                            {6ms, "a", "tick"},
                            {6ms, "b", "tick"},
                            {6ms, "c", "tick"}}));
    EXPECT_EQ(runtime.Now(), 6ms);
  }
}

// A strided part skips the points of its schedule its tick asks it to; the schedule itself stays
// (no drift), and a stride below 1 counts as 1.
TEST(SimulatedRuntimeTest, StridedPartSkipsThePointsItsTickAsksFor) {
  SimulatedRuntime runtime;
  std::vector<nanoseconds> at;
  const std::vector<int> strides = {3, 1, 0, 5, -2, 2};
  runtime.StartStridedPart("card", 2ms, [&] {
    at.push_back(runtime.Now());
    return strides[std::min(at.size(), strides.size()) - 1];
  });
  EXPECT_FALSE(runtime.WakingCosts());
  runtime.AdvanceBy(30ms);
  EXPECT_EQ(at, (std::vector<nanoseconds>{2ms, 8ms, 10ms, 12ms, 22ms, 24ms, 28ms}));
}

// The event reader's shape: wait up to 500 ms; the card sets the signal once, at 30 ms.
TEST(SimulatedRuntimeTest, WaitingPartStepsWhenAnotherPartSetsItsEventAndOnTimeOut) {
  SimulatedRuntime runtime;
  Trace trace;
  Event card_signal;
  int card_ticks = 0;
  runtime.StartPeriodicPart("card", 2ms, [&] {
    if (++card_ticks == 15) {
      card_signal.Set();
      trace.emplace_back(runtime.Now(), "card", "signal");
    }
  });
  runtime.StartWaitingPart("reader", card_signal, 500ms,
                           Always([&] { trace.emplace_back(runtime.Now(), "reader", "pass"); }),
                           ThreadPriority::kLowest);
  runtime.AdvanceBy(1100ms);
  EXPECT_EQ(trace, (Trace{{30ms, "card", "signal"},
                          {30ms, "reader", "pass"},
                          {530ms, "reader", "pass"},
                          {1030ms, "reader", "pass"}}));
}

// A part that keeps setting its own event must not stop time: one step per min_pass.
TEST(SimulatedRuntimeTest, ProgressRuleLimitsASelfWakingPartToOneStepPerMinPass) {
  const struct {
    nanoseconds min_pass;
    std::vector<nanoseconds> steps;
  } cases[] = {
      {1ms, {0ms, 1ms, 2ms, 3ms, 4ms, 5ms}},
      {2ms, {0ms, 2ms, 4ms}},
      {500us, {0us, 500us, 1000us, 1500us, 2000us, 2500us, 3000us, 3500us, 4000us, 4500us, 5000us}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.min_pass.count());
    SimulatedRuntime runtime(SimulatedRuntime::Options{c.min_pass});
    Event wake;
    wake.Set();
    std::vector<nanoseconds> steps;
    runtime.StartWaitingPart("busy", wake, 500ms, Always([&] {
                               steps.push_back(runtime.Now());
                               wake.Set();
                             }),
                             ThreadPriority::kNormal);
    runtime.AdvanceBy(5ms);
    EXPECT_EQ(steps, c.steps);
  }
  EXPECT_THROW(SimulatedRuntime(SimulatedRuntime::Options{0ns}), std::invalid_argument);
}

// The road of a request in miniature: the control thread's timer sets the signal, the reader
// wakes at that instant and posts, and the window handles the post at that instant as well.
TEST(SimulatedRuntimeTest, WorkCausedAtAnInstantIsDoneAtThatInstant) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Trace trace;
  FunctionTarget window([&](std::uint32_t, std::uintptr_t) {
    trace.emplace_back(runtime.Now(), "window", "message");
  });
  const TargetId id = loop->RegisterTarget(window);
  Event card_signal;
  runtime.StartWaitingPart("reader", card_signal, 500ms, Always([&] {
                             trace.emplace_back(runtime.Now(), "reader", "pass");
                             loop->PostMessage(id, 0x8065, 0, 0);
                           }),
                           ThreadPriority::kLowest);
  loop->SetTimer(79ms, [&] {
    trace.emplace_back(runtime.Now(), "timer", "tick");
    card_signal.Set();
  });
  loop->RunFor(100ms);
  EXPECT_EQ(
      trace,
      (Trace{{79ms, "timer", "tick"}, {79ms, "reader", "pass"}, {79ms, "window", "message"}}));
}

// Parts run while the test advances time without pumping; their messages wait, in order.
TEST(SimulatedRuntimeTest, NoMessageOrTimerIsHandledWhileTheLoopIsNotPumped) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  std::vector<std::pair<nanoseconds, std::uintptr_t>> handled;
  FunctionTarget window(
      [&](std::uint32_t, std::uintptr_t w) { handled.emplace_back(runtime.Now(), w); });
  const TargetId id = loop->RegisterTarget(window);
  std::uintptr_t posted = 0;
  runtime.StartPeriodicPart("card", 3ms, [&] { loop->PostMessage(id, 1, posted++, 0); });
  int timer_calls = 0;
  loop->SetTimer(5ms, [&] { ++timer_calls; });

  runtime.AdvanceBy(10ms);
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(timer_calls, 0);
  pollfd p{loop->Fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1);

  EXPECT_EQ(loop->PumpPending(), 4u);  // three messages, then the timer once
  EXPECT_EQ(handled,
            (std::vector<std::pair<nanoseconds, std::uintptr_t>>{{10ms, 0}, {10ms, 1}, {10ms, 2}}));
  EXPECT_EQ(timer_calls, 1);

  handled.clear();
  loop->RunFor(5ms);  // now pumped: each message at the instant it is posted
  EXPECT_EQ(handled, (std::vector<std::pair<nanoseconds, std::uintptr_t>>{{12ms, 3}, {15ms, 4}}));
}

// A toy library: a board stepping every 2 ms, a reader thread, a 79 ms control timer and a
// window whose handler continues sequences; the control stops the board from a handler.
Trace RunToyLibrary() {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Trace trace;
  auto note = [&](const char* who, std::string what) {
    trace.emplace_back(runtime.Now(), who, std::move(what));
  };
  Event card_signal;
  int card_steps = 0, card_events = 0;
  PartId card{};
  TargetId window_id{};
  FunctionTarget window([&](std::uint32_t msg, std::uintptr_t w) {
    note("window", std::to_string(msg) + ":" + std::to_string(w));
    if (msg == 1 && w % 3 == 0) loop->PostMessage(window_id, 2, w, 0);  // next step of a sequence
    if (msg == 1 && w == 40) runtime.StopPart(card);
  });
  window_id = loop->RegisterTarget(window);
  card = runtime.StartPeriodicPart("card", 2ms, [&] {
    if (++card_steps % 7 == 0) {
      ++card_events;
      card_signal.Set();
    }
  });
  int passes = 0;
  runtime.StartWaitingPart(
      "reader", card_signal, 500ms,
      [&] {
        ++passes;
        note("reader", "pass " + std::to_string(card_events));
        loop->PostMessage(window_id, 1, static_cast<std::uintptr_t>(passes), 0);
        return true;
      },
      ThreadPriority::kLowest);
  int ticks = 0;
  loop->SetTimer(79ms, [&] {
    note("timer", "tick " + std::to_string(++ticks));
    if (ticks % 4 == 0) card_signal.Set();
  });
  loop->RunFor(12s);
  note("end", std::to_string(card_steps));
  return trace;
}

TEST(SimulatedRuntimeTest, TheSameScenarioGivesTheSameTraceEveryRun) {
  const Trace first = RunToyLibrary();
  const Trace second = RunToyLibrary();
  EXPECT_EQ(first, second);
  ASSERT_GT(first.size(), 200u);
  // Spot checks: the board's first event at 14 ms, read and handled at once.
  EXPECT_EQ(first[0],
            std::make_tuple(nanoseconds(14ms), std::string("reader"), std::string("pass 1")));
  EXPECT_EQ(first[1],
            std::make_tuple(nanoseconds(14ms), std::string("window"), std::string("1:1")));
  // The window stops the board on pass 40: the 39th board event (one pass at 316 ms came from
  // the timer), at 546 ms, after the board's 273rd step.
  EXPECT_EQ(first.back(),
            std::make_tuple(nanoseconds(12s), std::string("end"), std::string("273")));
}

TEST(SimulatedRuntimeTest, StoppedPartsAreNeverCalledAgain) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Event wake_a, wake_b;
  std::vector<std::string> trace;
  PartId self_stopper{}, stopped_by_window{};
  self_stopper = runtime.StartWaitingPart("self", wake_a, 10ms, Always([&] {
                                            trace.push_back("self");
                                            runtime.StopPart(self_stopper);
                                          }),
                                          ThreadPriority::kNormal);
  int returning = 0;
  runtime.StartWaitingPart(
      "returns false", wake_b, 10ms,
      [&] {
        trace.push_back("returns false");
        return ++returning < 2;
      },
      ThreadPriority::kNormal);
  stopped_by_window = runtime.StartPeriodicPart("ticks", 10ms, [&] { trace.push_back("tick"); });
  FunctionTarget window([&](std::uint32_t, std::uintptr_t) {
    runtime.StopPart(stopped_by_window);
    runtime.StopPart(stopped_by_window);  // twice is harmless
    trace.push_back("window");
  });
  const TargetId id = loop->RegisterTarget(window);
  TimerId once{};
  once = loop->SetTimer(25ms, [&] {
    loop->KillTimer(once);
    loop->PostMessage(id, 0, 0, 0);
  });
  loop->RunFor(100ms);
  EXPECT_EQ(trace, (std::vector<std::string>{"tick", "self", "returns false", "tick",
                                             "returns false", "window"}));
  EXPECT_EQ(runtime.PartName(self_stopper), "");
}

TEST(SimulatedRuntimeTest, QuitFromAPartEndsRunForAtThatInstant) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  runtime.StartPeriodicPart("quits", 7ms, [&] {
    if (runtime.Now() == 21ms) loop->Quit();
  });
  loop->RunFor(1s);
  EXPECT_EQ(runtime.Now(), 21ms);
  loop->RunFor(1s);
  EXPECT_EQ(runtime.Now(), 1021ms);
}

TEST(SimulatedRuntimeTest, RefusesWhatCannotWork) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  EXPECT_THROW(loop->Run(), std::logic_error) << "nothing could ever quit it";
  EXPECT_THROW(runtime.StartPeriodicPart("bad", 0us, [] {}), std::invalid_argument);

  Event wake;
  wake.Set();
  const PartId nested = runtime.StartWaitingPart(
      "nested", wake, 1ms, Always([&] { runtime.AdvanceBy(1ms); }), ThreadPriority::kNormal);
  EXPECT_THROW(runtime.AdvanceBy(1ms), std::logic_error);
  runtime.StopPart(nested);
  runtime.AdvanceBy(1ms);  // usable again afterwards

  std::thread([&] { EXPECT_THROW(runtime.AdvanceBy(1ms), std::logic_error); }).join();
}

}  // namespace
}  // namespace tellan
