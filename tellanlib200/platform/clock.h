#pragma once
// Clock: where the library reads the time, so the same code runs on the wall clock or on the
// simulated runtime's virtual clock.
//
// Now() is the time since the clock's own epoch; only differences between readings of one clock
// mean anything. It never goes backwards. Safe from any thread.
#include <atomic>
#include <chrono>

namespace tellan {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::nanoseconds Now() const = 0;
};

// The monotonic wall clock (std::chrono::steady_clock, i.e. CLOCK_MONOTONIC).
class RealClock final : public Clock {
 public:
  std::chrono::nanoseconds Now() const override;
};

// Virtual time, starting at 0. Only its owner (the simulated runtime) moves it forward; everyone
// else just reads it.
class VirtualClock final : public Clock {
 public:
  std::chrono::nanoseconds Now() const override {
    return std::chrono::nanoseconds(now_.load(std::memory_order_relaxed));
  }
  // Moves the clock to `when`; a time in the past is ignored (the clock never goes back).
  void AdvanceTo(std::chrono::nanoseconds when);

 private:
  // Relaxed is enough: the owner is the only writer, and readers on other threads (if any) only
  // need some recent value, never ordering against other data.
  std::atomic<std::chrono::nanoseconds::rep> now_{0};
};

}  // namespace tellan
