#pragma once
// SimulatedRuntime: runs every part, and the message loops it made, on the calling thread
// against a VirtualClock, deterministically. Twelve seconds of line time take milliseconds.
//
// Time moves only inside AdvanceBy/AdvanceTo (parts only, no loop is pumped) and inside a loop's
// Run/RunFor (parts and that loop). It jumps from one due item to the next; at each instant the
// runtime runs rounds until a round finds nothing to do. One round, always in this order:
//   1. each periodic part whose next tick is due, in the order the parts were started;
//   2. each waiting part that is ready, in the order the parts were started: ready means its
//      minimal pass time has passed since its last step, and its event is set (polled with
//      TryWait) or its time-out has passed since its last step;
//   3. the pumped loop, if any: one MessageLoop::DispatchBatch (the messages queued at that
//      point in posting order, then the due timers).
// Steps, ticks and handlers take no virtual time. So a part woken by an event set at time t
// steps at t (in the same or the next round), and what it posts is handled at t as well.
//
// The progress rule: a waiting part steps at most once per `min_pass` of virtual time (1 ms
// unless set in Options). A part whose step sets its own event again (the event reader while a
// file plays) therefore steps every `min_pass`, and time still moves.
//
// A loop that is not being pumped keeps its messages queued and its timers unserved, however
// far time advances; its Fd() still turns readable when work falls due. A loop's PumpPending()
// runs the rounds at the current instant (parts included) without advancing time.
//
// Single-threaded: every member, and every member of the loops it made, is called on the thread
// that created the runtime, and time may not be advanced from inside a step, tick or handler
// (std::logic_error). Events set from other threads are noticed only at the next instant.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "tellanlib200/platform/runtime.h"

namespace tellan {

class SimulatedRuntime final : public Runtime, private LoopDriver {
 public:
  struct Options {
    // Least virtual time between two steps of one waiting part. Must be positive.
    std::chrono::nanoseconds min_pass = std::chrono::milliseconds(1);
  };

  SimulatedRuntime();
  explicit SimulatedRuntime(Options options);
  ~SimulatedRuntime() override;

  Clock& clock() override { return clock_; }
  std::chrono::nanoseconds Now() const { return clock_.Now(); }

  // Waiting parts first look for their event at the current instant; the first time-out ends
  // `timeout` after the start. `priority` has no meaning here.
  PartId StartTimedWaitingPart(std::string name, Event& wake, std::chrono::milliseconds timeout,
                               TimedStep step, ThreadPriority priority) override;
  PartId StartStridedPart(std::string name, std::chrono::microseconds period,
                          StridedTick tick) override;
  bool WakingCosts() const override { return false; }
  // Removes the part at once; from inside its own step, after that step returns.
  void StopPart(PartId part) override;
  std::unique_ptr<MessageLoop> CreateMessageLoop() override;

  // Lets virtual time pass without pumping any loop: parts run, loops only collect work. What is
  // due exactly at the end runs. AdvanceBy(0) runs what is due now.
  void AdvanceBy(std::chrono::nanoseconds duration);
  void AdvanceTo(std::chrono::nanoseconds when);

  // The name a part was started with ("" when unknown); handy for traces.
  std::string PartName(PartId part) const;

 private:
  struct Part;

  PartId Add(std::shared_ptr<Part> part);
  // Runs rounds at the current instant until one finds nothing to do (or `loop` quits).
  void Settle(MessageLoop* loop);
  bool RunRound(MessageLoop* loop);
  // The earliest time after now at which something can happen; `loop` is the pumped loop.
  std::optional<std::chrono::nanoseconds> NextDue(const MessageLoop* loop) const;
  void Advance(std::optional<std::chrono::nanoseconds> until, MessageLoop* loop);
  void SetTime(std::chrono::nanoseconds when);
  void CheckThread(const char* what) const;

  // LoopDriver
  void Pump(MessageLoop& loop, std::optional<std::chrono::nanoseconds> until) override;
  std::size_t PumpPending(MessageLoop& loop) override;
  void LoopDestroyed(MessageLoop& loop) override { loops_.erase(&loop); }

  const Options options_;
  const std::thread::id owner_;
  VirtualClock clock_;
  bool busy_ = false;  // inside Advance or PumpPending: time may not be advanced again
  std::uint64_t last_part_id_ = 0;
  // Ordered by id, i.e. by start order. Shared so a part that stops itself lives until its step
  // returns.
  std::map<PartId, std::shared_ptr<Part>> parts_;
  std::set<MessageLoop*> loops_;
};

}  // namespace tellan
