#pragma once
// A per-port countdown in ticks of the 79 ms periodic timer.
//
// start: enabled, remaining = period. stop: disabled, remaining = -1. The periodic timer serves
// an enabled timer on every tick: at remaining 0 it runs out (acts), otherwise it counts down,
// so a timer started with period P acts on the (P + 1)-th tick after its start.
#include <cstdint>

namespace tellan {

struct PortTimer {
  int32_t enabled = 0;
  int32_t period = 0;
  int32_t remaining = 0;

  void Start() {
    enabled = 1;
    remaining = period;
  }
  void Stop() {
    enabled = 0;
    remaining = -1;
  }
  // Stops and keeps `newPeriod` for the next Start(): a timer made ready for a later start.
  void StopWithPeriod(int32_t newPeriod) {
    Stop();
    period = newPeriod;
  }
  // Stops, sets the period and starts again: how most callers arm a timer.
  void Restart(int32_t newPeriod) {
    Stop();
    period = newPeriod;
    Start();
  }
  bool Running() const { return enabled != 0; }
};

// Milliseconds of a pause or time-out argument to a period in ticks (integer division by 100,
// so a timed pause lasts 79/100 of its nominal length, as the boards' applications expect).
constexpr int32_t MillisecondsToTicks(int64_t ms) { return static_cast<int32_t>(ms / 100); }

}  // namespace tellan
