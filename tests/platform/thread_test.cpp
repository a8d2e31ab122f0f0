/*
 * Starts small bodies on a Thread and checks from the creating thread when they run, how they are
 * joined and which nice value they see. The bodies report through locals of the test. Plain ones
 * are read after Join, which orders the accesses; the flag read while the thread is still
 * suspended is atomic. Elapsed time is checked as a lower bound, so a slow machine does not fail
 * the sleep test.
 */
#include "tellanlib200/platform/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

#include "tellanlib200/platform/sleep.h"

namespace tellan {
namespace {

using namespace std::chrono_literals;

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(ThreadTest, RunsOnlyAfterResumeAndJoins) {
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  // Declared after the variables its body writes, so it is destroyed before them.
  Thread thread(
      [&] {
        ran_on = std::this_thread::get_id();
        ran = true;
      },
      ThreadPriority::kNormal, "toy");
  EXPECT_FALSE(thread.joinable());
  Sleep(20ms);
  EXPECT_FALSE(ran) << "a suspended thread must not run";
  thread.Resume();
  EXPECT_TRUE(thread.joinable());
  const auto id = thread.id();
  thread.Join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, id);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(thread.joinable());
  thread.Join();  // harmless a second time
}

TEST(ThreadTest, DestructorJoinsAResumedThreadAndIgnoresASuspendedOne) {
  std::atomic<bool> finished{false};
  {
    Thread thread(
        [&] {
          Sleep(20ms);
          finished = true;
        },
        ThreadPriority::kNormal);
    thread.Resume();
  }
  EXPECT_TRUE(finished);
  {
    Thread never([] { FAIL() << "never resumed"; }, ThreadPriority::kLowest);
  }
}

// Lower priorities raise the nice value of that thread only, never of its creator.
TEST(ThreadTest, LowerPriorityRaisesOnlyThatThreadsNiceValue) {
  const struct {
    ThreadPriority priority;
    int increment;
  } cases[] = {{ThreadPriority::kNormal, 0},
               {ThreadPriority::kBelowNormal, 1},
               {ThreadPriority::kLowest, 2}};
  const int creator = OwnNice();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.increment);
    // -100 lies outside the nice range of -20 to 19, so a body that did not run cannot pass.
    int seen = -100;
    Thread thread([&] { seen = OwnNice(); }, c.priority);
    thread.Resume();
    thread.Join();
    // Linux caps nice at 19: a creator at 18 with increment 2 gives 19, not 20.
    EXPECT_EQ(seen, std::min(19, creator + c.increment));
    EXPECT_EQ(OwnNice(), creator);
  }
}

TEST(SleepTest, SleepsAtLeastTheGivenTime) {
  const auto start = std::chrono::steady_clock::now();
  Sleep(15ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);
  Sleep(0ms);
  Sleep(-5ms);  // nothing to do, and no hang
}

}  // namespace
}  // namespace tellan
