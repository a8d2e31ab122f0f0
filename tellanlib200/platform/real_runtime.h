#pragma once
// RealRuntime: the runtime the library uses in production. Each part runs on its own Thread
// (named after the part) against the wall clock; loops block in real time.
//
// A waiting part's thread: Event::Wait(timeout), then step(), until stopped or step() is false.
// A periodic part's thread: sleeps until the next point of its schedule, then tick(). A part that
// fell behind makes up the missed ticks at once (a simulated board's sound must keep pace with
// the wall clock), but a backlog of more than kMaxPeriodicBacklog periods (a debugger stop, a
// loaded machine) is dropped and the schedule restarts from now.
//
// All members are safe from any thread. The destructor stops every part still running.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tellanlib200/platform/runtime.h"

namespace tellan {

class RealRuntime final : public Runtime, private LoopDriver {
 public:
  static constexpr int kMaxPeriodicBacklog = 50;

  RealRuntime();
  ~RealRuntime() override;

  Clock& clock() override { return clock_; }
  PartId StartTimedWaitingPart(std::string name, Event& wake, std::chrono::milliseconds timeout,
                               TimedStep step, ThreadPriority priority) override;
  PartId StartStridedPart(std::string name, std::chrono::microseconds period,
                          StridedTick tick) override;
  bool WakingCosts() const override { return true; }
  void StopPart(PartId part) override;
  std::unique_ptr<MessageLoop> CreateMessageLoop() override;

 private:
  struct Part;

  PartId Launch(std::unique_ptr<Part> part, std::function<void()> body, ThreadPriority priority,
                const std::string& name);

  // LoopDriver
  void Pump(MessageLoop& loop, std::optional<std::chrono::nanoseconds> until) override;
  std::size_t PumpPending(MessageLoop& loop) override;
  void LoopDestroyed(MessageLoop&) override {}

  RealClock clock_;
  std::mutex mutex_;
  std::uint64_t last_part_id_ = 0;
  std::map<PartId, std::unique_ptr<Part>> parts_;
  // Parts stopped from inside their own thread: joined by the destructor.
  std::vector<std::unique_ptr<Part>> self_stopped_;
};

}  // namespace tellan
