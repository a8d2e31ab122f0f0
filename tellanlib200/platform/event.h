#pragma once
// Auto-reset event: the stand-in for a Win32 auto-reset event object.
//
// Starts not signalled. Set() signals it; a successful wait consumes the signal, so one Set()
// releases exactly one waiter (or the next wait to come). Safe from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tellan {

class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  // Waits until signalled or the time-out passes (real time). True when it consumed a signal.
  bool Wait(std::chrono::milliseconds timeout);
  // Consumes the signal if there is one, without waiting. The simulated runtime polls with this.
  bool TryWait();
  bool IsSet() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace tellan
