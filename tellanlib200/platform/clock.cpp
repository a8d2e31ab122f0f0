/*
 * Reads the steady clock in nanoseconds and moves virtual time with a separate load and store,
 * which is sound only with a single writer.
 */
#include "tellanlib200/platform/clock.h"

namespace tellan {

std::chrono::nanoseconds RealClock::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void VirtualClock::AdvanceTo(std::chrono::nanoseconds when) {
  if (when.count() > now_.load(std::memory_order_relaxed)) {
    now_.store(when.count(), std::memory_order_relaxed);
  }
}

}  // namespace tellan
