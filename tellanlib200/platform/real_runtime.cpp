/*
 * Runs parts and message loops against the wall clock, with one thread for each part. Both start
 * methods wrap the caller's function in a body that repeats wait, stop check and call, and Launch
 * registers and resumes its thread. StopPart takes the part out of the map, raises its stop flag,
 * wakes it and joins it. For loops the class is also the driver, alternating batches of work with
 * blocking waits.
 */
#include "tellanlib200/platform/real_runtime.h"

#include <algorithm>
#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace tellan {

struct RealRuntime::Part {
  std::mutex mutex;
  std::condition_variable stop_cv;  // ends a periodic part's sleep
  bool stop = false;                // guarded by mutex
  Event* wake = nullptr;            // a waiting part's event, set to end its wait
  std::unique_ptr<Thread> thread;

  bool Stopping() {
    std::lock_guard lock(mutex);
    return stop;
  }
};

RealRuntime::RealRuntime() = default;

// The ids are copied first because StopPart locks mutex_ itself and erases from parts_, which
// would deadlock under the lock and upset the iteration.
RealRuntime::~RealRuntime() {
  std::vector<PartId> ids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : parts_) ids.push_back(entry.first);
  }
  for (PartId id : ids) StopPart(id);
  // Their own threads stopped these; they have returned or are about to.
  std::vector<std::unique_ptr<Part>> leftovers;
  {
    std::lock_guard lock(mutex_);
    leftovers.swap(self_stopped_);
  }
  for (auto& part : leftovers) part->thread->Join();
}

PartId RealRuntime::StartTimedWaitingPart(std::string name, Event& wake,
                                          std::chrono::milliseconds timeout, TimedStep step,
                                          ThreadPriority priority) {
  if (!step) throw std::invalid_argument("waiting part needs a step");
  auto part = std::make_unique<Part>();
  part->wake = &wake;
  Part* self = part.get();
  // The raw pointer stays good because the Part lives on the heap: moving its unique_ptr into the
  // map, or later into self_stopped_, does not move the object.
  auto body = [self, &wake, timeout, step = std::move(step)] {
    std::chrono::milliseconds wait = timeout;
    for (;;) {
      wake.Wait(wait);
      if (self->Stopping()) return;
      const std::optional<std::chrono::milliseconds> next = step();
      if (!next) return;
      wait = *next;
    }
  };
  return Launch(std::move(part), std::move(body), priority, name);
}

PartId RealRuntime::StartStridedPart(std::string name, std::chrono::microseconds period,
                                     StridedTick tick) {
  if (period.count() <= 0) throw std::invalid_argument("periodic part needs a positive period");
  auto part = std::make_unique<Part>();
  Part* self = part.get();
  auto body = [self, period, tick = std::move(tick)] {
    using Steady = std::chrono::steady_clock;
    auto next = Steady::now() + period;
    std::unique_lock lock(self->mutex);
    for (;;) {
      if (self->stop_cv.wait_until(lock, next, [self] { return self->stop; })) return;
      // The tick runs unlocked, since it may stop its own part and StopPart locks this same mutex.
      lock.unlock();
      const int stride = std::max(1, tick());
      lock.lock();
      // Steps from the planned time, not from now, so a slow tick causes no drift. With a 2 ms
      // period and a stride of 3, a tick planned for 10 ms is followed by one at 16 ms.
      next += stride * period;
      const auto now = Steady::now();
      // With a 2 ms period, a lag of up to 100 ms is made up by ticks without sleep between them;
      // beyond that the next tick runs at once and the schedule counts from here.
      if (now - next > kMaxPeriodicBacklog * period) next = now;
    }
  };
  return Launch(std::move(part), std::move(body), ThreadPriority::kNormal, name);
}

PartId RealRuntime::Launch(std::unique_ptr<Part> part, std::function<void()> body,
                           ThreadPriority priority, const std::string& name) {
  part->thread = std::make_unique<Thread>(std::move(body), priority, name);
  // Registered and resumed under one lock, so a StopPart racing with the start always finds a
  // running thread to join.
  std::lock_guard lock(mutex_);
  const auto id = static_cast<PartId>(++last_part_id_);
  part->thread->Resume();
  parts_.emplace(id, std::move(part));
  return id;
}

void RealRuntime::StopPart(PartId id) {
  std::unique_ptr<Part> part;
  {
    std::lock_guard lock(mutex_);
    auto it = parts_.find(id);
    if (it == parts_.end()) return;
    part = std::move(it->second);
    parts_.erase(it);
  }
  {
    // Set under the part's mutex, so a periodic part cannot check the flag, miss the notification
    // and then sleep on.
    std::lock_guard lock(part->mutex);
    part->stop = true;
  }
  part->stop_cv.notify_all();
  // Must follow the flag: the woken body checks Stopping() right after its wait.
  if (part->wake != nullptr) part->wake->Set();
  // A thread cannot join itself, and its body still reads the Part after the step returns, so the
  // Part is kept instead of destroyed.
  if (part->thread->id() == std::this_thread::get_id()) {
    // Called from the part's own step or tick: it ends when that returns.
    std::lock_guard lock(mutex_);
    self_stopped_.push_back(std::move(part));
    return;
  }
  part->thread->Join();
}

std::unique_ptr<MessageLoop> RealRuntime::CreateMessageLoop() {
  return std::make_unique<MessageLoop>(clock_, static_cast<LoopDriver&>(*this),
                                       /*wall_clock=*/true);
}

void RealRuntime::Pump(MessageLoop& loop, std::optional<std::chrono::nanoseconds> until) {
  for (;;) {
    // Dispatching before the time check means that work due exactly at `until` is still done after
    // the last wait.
    loop.DispatchBatch(/*stop_on_quit=*/true);
    if (loop.TakeQuit()) return;
    if (until && clock_.Now() >= *until) return;
    loop.WaitForWork(until);
  }
}

std::size_t RealRuntime::PumpPending(MessageLoop& loop) {
  std::size_t taken = 0;
  while (const std::size_t batch = loop.DispatchBatch(/*stop_on_quit=*/false)) taken += batch;
  return taken;
}

}  // namespace tellan
