/*
 * Exercises a signal that does not accumulate: however often it is set, one successful wait
 * consumes it, and a wait without a signal fails once its timeout has passed.
 */
#include "tellanlib200/platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tellan {
namespace {

using namespace std::chrono_literals;

TEST(EventTest, OneSetReleasesExactlyOneWait) {
  Event event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.TryWait());
  event.Set();
  event.Set();  // signals do not add up
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.IsSet()) << "IsSet must not consume the signal";
  EXPECT_TRUE(event.Wait(0ms));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.TryWait());
  EXPECT_FALSE(event.Wait(1ms));
}

TEST(EventTest, WaitTimesOutAfterAtLeastTheTimeout) {
  Event event;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(EventTest, SetFromAnotherThreadWakesTheWaiter) {
  Event event;
  std::thread setter([&] {
    std::this_thread::sleep_for(10ms);
    event.Set();
  });
  // Ten seconds only bounds a failure. The result is true whether Set comes before or during the
  // wait, because an unconsumed signal stays pending.
  EXPECT_TRUE(event.Wait(10s));
  setter.join();
  EXPECT_FALSE(event.IsSet());
}

}  // namespace
}  // namespace tellan
