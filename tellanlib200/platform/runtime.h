#pragma once
// Runtime: where the library's active parts run and where its time comes from.
//
// Every active part is one of two shapes, written as plain functions:
//   - a waiting part: wait on an Event for at most a time-out, then one step (the event reader:
//     wait on cardSignal up to 500 ms, then one pass over the channels);
//   - a periodic part: every period, one tick (a simulated board: every 2 ms of sound, one step).
// The control thread's own work (posted messages, the 79 ms thread timer) runs on its
// MessageLoop, which the runtime also makes.
//
// Two runtimes run the same parts:
//   - RealRuntime (real_runtime.h): each part on its own Thread against the wall clock;
//   - SimulatedRuntime (simulated_runtime.h): everything on the calling thread against a
//     VirtualClock, deterministically, as fast as the code runs.
// Code that takes a Runtime& (or just a Clock&) cannot tell them apart, save for timing.
//
// Who calls what: parts are started and stopped by the control thread (the real runtime also
// accepts any other thread; the simulated one only its own thread, including from inside steps,
// ticks and handlers). Steps and ticks may post to a loop and set events.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tellanlib200/platform/clock.h"
#include "tellanlib200/platform/event.h"
#include "tellanlib200/platform/message_loop.h"
#include "tellanlib200/platform/thread.h"

namespace tellan {

// Names a started part. Never reused within one runtime; 0 is never a valid id.
enum class PartId : std::uint64_t { kNone = 0 };

class Runtime {
 public:
  virtual ~Runtime() = default;

  // The runtime's time: the wall clock or the virtual clock. Lives as long as the runtime.
  virtual Clock& clock() = 0;

  // Starts a waiting part: repeatedly waits until `wake` is set or `timeout` has passed since
  // the last step ended, consumes the signal if there was one, and calls `step()`. The part ends
  // when step() returns false or StopPart() is called. `wake` must outlive the part, and only
  // this part may wait on it. `priority` applies to the real runtime's thread.
  PartId StartWaitingPart(std::string name, Event& wake, std::chrono::milliseconds timeout,
                          std::function<bool()> step, ThreadPriority priority) {
    TimedStep timed;
    if (step) {
      timed = [timeout, step = std::move(step)]() -> std::optional<std::chrono::milliseconds> {
        if (!step()) return std::nullopt;
        return timeout;
      };
    }
    return StartTimedWaitingPart(std::move(name), wake, timeout, std::move(timed), priority);
  }

  // A waiting part whose step names the longest wait before its next step: it returns that
  // time-out (zero: step again at once, as if `wake` were set), or std::nullopt to end the part.
  // `timeout` is the first wait's. Otherwise as StartWaitingPart.
  using TimedStep = std::function<std::optional<std::chrono::milliseconds>()>;
  virtual PartId StartTimedWaitingPart(std::string name, Event& wake,
                                       std::chrono::milliseconds timeout, TimedStep step,
                                       ThreadPriority priority) = 0;

  // Starts a periodic part: calls `tick()` at start + period, start + 2 * period, ... (a fixed
  // schedule that does not drift with the time a tick takes). `period` must be positive
  // (std::invalid_argument otherwise).
  PartId StartPeriodicPart(std::string name, std::chrono::microseconds period,
                           std::function<void()> tick) {
    StridedTick strided;
    if (tick) {
      strided = [tick = std::move(tick)] {
        tick();
        return 1;
      };
    }
    return StartStridedPart(std::move(name), period, std::move(strided));
  }

  // A periodic part on the same fixed schedule whose tick returns how many periods pass before
  // its next call (1: the next one; less than 1 counts as 1). A part with nothing to do for a
  // while skips points of its schedule instead of waking for each.
  using StridedTick = std::function<int()>;
  virtual PartId StartStridedPart(std::string name, std::chrono::microseconds period,
                                  StridedTick tick) = 0;

  // Whether waking a part costs the host real work (a thread's sleep and wake-up, as on the
  // real runtime). On the virtual clock waking is free, and parts keep their finest schedule.
  virtual bool WakingCosts() const = 0;

  // Ends a part. When it returns, the part's step or tick is not running (unless StopPart was
  // called from inside it) and is never called again. Safe for a part that already ended or an
  // unknown id. Safe from a message handler on the control thread and from inside the part's own
  // step. The real runtime sets the part's wake event to end its wait (so the event may be left
  // set) and joins its thread: never call StopPart while holding a lock that the step takes.
  virtual void StopPart(PartId part) = 0;

  // Makes a message loop owned by the calling thread, running on this runtime's time. The
  // runtime must outlive the loop.
  virtual std::unique_ptr<MessageLoop> CreateMessageLoop() = 0;
};

}  // namespace tellan
