/*
 * Drives a message loop first with real threads and clocks, then with virtual time where exact
 * instants can be checked. Posted messages and due timers wait until the owner, the thread that
 * created the loop, pumps through PumpPending, Run or RunFor. A Recorder then notes what arrived
 * and on which thread, and its callback can act on the loop from inside a handler. Helper threads
 * post or call Quit, while the test's own thread does the pumping.
 */
#include "tellanlib200/platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tellanlib200/platform/real_runtime.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellanlib200/platform/sleep.h"

namespace tellan {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// With the default timeout of 0 this only samples the descriptor. A timeout, a poll error or an
// event without POLLIN all give false.
bool Readable(int fd, int timeout_ms = 0) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

// Records what it is handed, where, and optionally reacts.
class Recorder : public MessageTarget {
 public:
  struct Got {
    std::uint32_t msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  void HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override {
    got.push_back({msg, wParam, lParam});
    threads.push_back(std::this_thread::get_id());
    // The reaction runs after the recording, so a callback that checks got.size() already counts
    // the message being handled.
    if (on_message) on_message(msg);
  }
  std::vector<Got> got;
  std::vector<std::thread::id> threads;
  std::function<void(std::uint32_t)> on_message;
};

// Several threads post while the owner runs; the posts are ordered by a lock around each, and
// the owner must see exactly that order, on its own thread.
TEST(MessageLoopRealTest, KeepsPostingOrderAcrossThreadsWhileRunning) {
  RealRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  constexpr int kThreads = 4, kEach = 250;
  target.on_message = [&](std::uint32_t) {
    if (target.got.size() == kThreads * kEach) loop->Quit();
  };
  // Bounds a failure: if a post is lost, the count never reaches 4 * 250 = 1000 and Run would
  // otherwise never return.
  loop->SetTimer(20s, [&] {
    ADD_FAILURE() << "messages lost";
    loop->Quit();
  });

  std::mutex posting;
  std::uintptr_t sequence = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The lock must cover both drawing the number and posting it. Otherwise one thread could
        // draw 5, another draw and post 6, and the queue order would no longer match wParam.
        std::lock_guard lock(posting);
        ASSERT_TRUE(loop->PostMessage(id, 0x8065, sequence++, t));
      }
    });
  }
  // The owner pumps while the posters are still at work, so handling and posting overlap. Quit
  // comes with the last message, when no posts remain, and the joins then only wait for the
  // threads to end.
  loop->Run();
  for (auto& p : posters) p.join();

  ASSERT_EQ(target.got.size(), std::size_t{kThreads * kEach});
  for (std::size_t i = 0; i < target.got.size(); ++i) {
    ASSERT_EQ(target.got[i].wParam, i) << "message handled out of posting order";
    ASSERT_EQ(target.threads[i], std::this_thread::get_id());
  }
}

TEST(MessageLoopRealTest, HandlesNothingWhileTheOwnerDoesNotPump) {
  RealRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  int timer_calls = 0;
  loop->SetTimer(1ms, [&] { ++timer_calls; });
  // Joined at once, so the message is queued before the sleep starts and only the lack of pumping
  // keeps it unhandled.
  std::thread([&] { loop->PostMessage(id, 1, 2, 3); }).join();
  Sleep(30ms);
  EXPECT_TRUE(target.got.empty());
  EXPECT_EQ(timer_calls, 0);
  EXPECT_TRUE(Readable(loop->Fd()));

  // The count covers messages and timer calls together: one message and at least one timer call.
  EXPECT_GE(loop->PumpPending(), 2u);
  ASSERT_EQ(target.got.size(), 1u);
  EXPECT_EQ(target.got[0].lParam, 3);
  // Once for the ~30 periods it fell behind (a second call only if a period ends meanwhile).
  EXPECT_GE(timer_calls, 1);
  EXPECT_LE(timer_calls, 2);
}

TEST(MessageLoopRealTest, TimersRunOnTheOwnerThreadAndKeepPumpingMessages) {
  RealRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  std::vector<std::thread::id> timer_threads;
  loop->SetTimer(5ms, [&] {
    timer_threads.push_back(std::this_thread::get_id());
    if (timer_threads.size() == 3) loop->Quit();
  });
  std::thread poster([&] { loop->PostMessage(id, 7, 0, 0); });
  loop->RunFor(20s);  // ends by Quit long before
  poster.join();
  // The third timer call may end RunFor before the poster has posted. After the join the message
  // is certainly queued, and this pump takes it if RunFor did not.
  loop->PumpPending();

  ASSERT_EQ(timer_threads.size(), 3u);
  for (const auto& t : timer_threads) EXPECT_EQ(t, std::this_thread::get_id());
  ASSERT_EQ(target.got.size(), 1u);
  EXPECT_EQ(target.threads[0], std::this_thread::get_id());
}

TEST(MessageLoopRealTest, RunForReturnsAfterItsTimeAndQuitFromAnotherThreadEndsRun) {
  RealRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  const auto start = std::chrono::steady_clock::now();
  // Nothing calls Quit here, so only the elapsed time ends this run. The same loop is then run
  // again.
  loop->RunFor(20ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

  std::thread quitter([&] {
    Sleep(10ms);
    loop->Quit();
  });
  loop->Run();  // would block forever without the Quit
  quitter.join();
}

// Fd() is what Qt or poll watch: readable exactly while a message waits or a timer is due.
TEST(MessageLoopRealTest, FdIsReadableExactlyWhileWorkIsDue) {
  RealRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  EXPECT_FALSE(Readable(loop->Fd()));

  std::thread([&] { loop->PostMessage(id, 1, 0, 0); }).join();
  EXPECT_TRUE(Readable(loop->Fd()));
  loop->PumpPending();
  EXPECT_FALSE(Readable(loop->Fd()));

  int calls = 0;
  const nanoseconds set_at = runtime.clock().Now();
  // Declared ahead of SetTimer because the callback captures it by reference to kill itself. The
  // id is assigned before the callback can run, since nothing fires until the owner pumps.
  TimerId timer{};
  timer = loop->SetTimer(30ms, [&] {
    ++calls;
    loop->KillTimer(timer);
  });
  EXPECT_FALSE(Readable(loop->Fd()));
  ASSERT_TRUE(Readable(loop->Fd(), 10000)) << "a due timer must wake a poll on Fd()";
  EXPECT_GE(runtime.clock().Now() - set_at, 30ms);
  // Polling only reports that the timer is due; the callback waits for the pump.
  EXPECT_EQ(calls, 0);
  loop->PumpPending();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Readable(loop->Fd()));

  // Sixty milliseconds spans two more periods of the 30 ms timer, so a timer that was still
  // repeating would show up.
  EXPECT_FALSE(Readable(loop->Fd(), 60)) << "a killed timer must not wake anyone";
}

// The same with virtual time: exact instants.
TEST(MessageLoopSimulatedTest, FdIsReadableExactlyWhileWorkIsDue) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  int calls = 0;
  loop->SetTimer(79ms, [&] { ++calls; });

  // Stops 1 ms short of the due time, so the next step of 1 ms lands exactly on 79 ms.
  runtime.AdvanceBy(78ms);
  EXPECT_FALSE(Readable(loop->Fd()));
  runtime.AdvanceBy(1ms);
  EXPECT_TRUE(Readable(loop->Fd()));
  EXPECT_EQ(calls, 0) << "AdvanceBy must not pump the loop";
  EXPECT_EQ(loop->PumpPending(), 1u);
  EXPECT_FALSE(Readable(loop->Fd()));

  loop->PostMessage(id, 1, 0, 0);
  EXPECT_TRUE(Readable(loop->Fd()));
  loop->PumpPending();
  EXPECT_FALSE(Readable(loop->Fd()));
  EXPECT_EQ(target.got.size(), 1u);
}

TEST(MessageLoopSimulatedTest, ATimerThatFellBehindFiresOnceThenKeepsItsSchedule) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  std::vector<nanoseconds> fired;
  loop->SetTimer(10ms, [&] { fired.push_back(runtime.Now()); });
  runtime.AdvanceBy(95ms);  // nine periods pass unserved
  loop->PumpPending();
  loop->RunFor(30ms);
  // The late call comes at 95 ms, once for all the missed periods. The next is at 100 ms, not 105,
  // because due times stay on multiples of 10 ms from the start. The run ends at 125 ms, before
  // the one at 130.
  EXPECT_EQ(fired, (std::vector<nanoseconds>{95ms, 100ms, 110ms, 120ms}));
}

TEST(MessageLoopSimulatedTest, KillTimerInsideProceduresIsSafe) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  std::vector<std::string> trace;
  // Both ids exist before the first callback is made, because it captures them by reference and b
  // is only assigned afterwards.
  TimerId a{}, b{};
  a = loop->SetTimer(10ms, [&] {
    trace.push_back("a");
    EXPECT_TRUE(loop->KillTimer(a));  // itself, while running
    EXPECT_TRUE(loop->KillTimer(b));  // another one due at this very instant
    // The first kill already removed b, so a second one finds nothing and returns false.
    EXPECT_FALSE(loop->KillTimer(b));
  });
  b = loop->SetTimer(10ms, [&] { trace.push_back("b"); });
  loop->SetTimer(10ms, [&] { trace.push_back("c"); });
  loop->RunFor(25ms);
  // Timers due together run in the order they were set. At 10 ms a runs, kills itself and b, then
  // c runs; at 20 ms only c is left.
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "c", "c"}));
}

TEST(MessageLoopSimulatedTest, UnregisteringInsideAHandlerDropsWhatIsStillQueued) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder leaving, staying;
  const TargetId leaving_id = loop->RegisterTarget(leaving);
  const TargetId staying_id = loop->RegisterTarget(staying);
  // Runs on the first message, while messages 1 and 2 for the same target are still queued behind
  // it.
  leaving.on_message = [&](std::uint32_t) { loop->UnregisterTarget(leaving_id); };
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(loop->PostMessage(leaving_id, i, 0, 0));
    ASSERT_TRUE(loop->PostMessage(staying_id, i, 0, 0));
  }
  // Three messages for each target make six taken, though only one reaches the leaving target and
  // three the staying one.
  EXPECT_EQ(loop->PumpPending(), 6u);  // the dropped ones count as taken
  EXPECT_EQ(leaving.got.size(), 1u);
  ASSERT_EQ(staying.got.size(), 3u);
  EXPECT_EQ(staying.got[2].msg, 2u);
  EXPECT_FALSE(loop->PostMessage(leaving_id, 9, 0, 0));
  // Even the same object gets a new id, so a post to the old id cannot reach a later registration.
  const TargetId newer = loop->RegisterTarget(leaving);
  EXPECT_NE(newer, leaving_id) << "ids must not be reused";
}

TEST(MessageLoopSimulatedTest, PostMessageRefusesUnknownTargetsAndAFullQueue) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  EXPECT_FALSE(loop->PostMessage(TargetId::kNone, 0, 0, 0));
  EXPECT_FALSE(loop->PostMessage(static_cast<TargetId>(12345), 0, 0, 0));
  // Nothing pumps during the filling, so the queue holds exactly the limit when the next post is
  // refused.
  for (std::size_t i = 0; i < MessageLoop::kMaxQueuedMessages; ++i) {
    ASSERT_TRUE(loop->PostMessage(id, 0, i, 0));
  }
  EXPECT_FALSE(loop->PostMessage(id, 0, 0, 0));
  EXPECT_EQ(loop->PumpPending(), MessageLoop::kMaxQueuedMessages);
  // The last message handled is the last one accepted, so the refused post neither entered the
  // queue nor displaced anything.
  EXPECT_EQ(target.got.back().wParam, MessageLoop::kMaxQueuedMessages - 1);
  EXPECT_TRUE(loop->PostMessage(id, 0, 0, 0));
}

TEST(MessageLoopSimulatedTest, QuitInsideAHandlerEndsRunAfterThatMessage) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  target.on_message = [&](std::uint32_t msg) {
    if (msg == 1) loop->Quit();
  };
  // All three messages are queued by one timer call at 50 ms. Message 0 is handled, message 1
  // quits, and message 2 stays behind, which gives the two recorded after Run.
  loop->SetTimer(50ms, [&] {
    for (std::uint32_t m = 0; m < 3; ++m) loop->PostMessage(id, m, 0, 0);
  });
  loop->Run();
  // Run moved virtual time just as far as the timer needed, and handling messages took none.
  EXPECT_EQ(runtime.Now(), 50ms);
  EXPECT_EQ(target.got.size(), 2u);
  loop->PumpPending();  // the third is still queued
  EXPECT_EQ(target.got.size(), 3u);
}

TEST(MessageLoopSimulatedTest, OwnerOnlyCallsAreRefusedOnOtherThreads) {
  SimulatedRuntime runtime;
  auto loop = runtime.CreateMessageLoop();
  Recorder target;
  const TargetId id = loop->RegisterTarget(target);
  // Joined at once, so the owner never touches the loop at the same time. PostMessage is the one
  // call here that another thread may make.
  std::thread([&] {
    EXPECT_THROW(loop->PumpPending(), std::logic_error);
    EXPECT_THROW(loop->SetTimer(1ms, [] {}), std::logic_error);
    EXPECT_THROW(loop->UnregisterTarget(id), std::logic_error);
    EXPECT_TRUE(loop->PostMessage(id, 5, 0, 0));
  }).join();
  loop->PumpPending();
  // The delivery also shows that the refused UnregisterTarget left the registration in place.
  EXPECT_EQ(target.got.size(), 1u);
}

}  // namespace
}  // namespace tellan
