/*
 * Simulates parts and message loops on a single thread by jumping a virtual clock from one due
 * time to the next. At each instant Settle repeats rounds until nothing is ready, then NextDue
 * picks the time to move to and SetTime tells the loops about it. Time stands still while steps,
 * ticks and handlers run, so they all see the same instant. The entry points that run work share a
 * busy flag and so cannot be nested.
 */
#include "tellanlib200/platform/simulated_runtime.h"

#include <stdexcept>
#include <vector>

namespace tellan {

using std::chrono::nanoseconds;

struct SimulatedRuntime::Part {
  std::string name;
  // Waiting part (step set) or periodic part (tick set).
  Event* wake = nullptr;
  std::function<std::optional<std::chrono::milliseconds>()> step;
  nanoseconds earliest{};  // the progress rule: no step before this
  nanoseconds deadline{};  // the time-out ends here
  StridedTick tick;
  nanoseconds period{};
  nanoseconds next_tick{};

  bool Waiting() const { return static_cast<bool>(step); }
  // An early signal waits for `earliest`. With earliest at 3 ms and deadline at 10 ms, an event
  // set at 1 ms lets the step run at 3 ms; with no event it runs at 10 ms.
  bool Ready(nanoseconds now) const {
    return now >= earliest && (now >= deadline || wake->IsSet());
  }
};

namespace {

// Sets a flag for the duration of a scope; refuses to nest.
class BusyScope {
 public:
  BusyScope(bool& busy, const char* what) : busy_(busy) {
    if (busy_) {
      // Throwing here skips this object's destructor, so the flag stays set for the outer scope
      // that owns it.
      throw std::logic_error(std::string("SimulatedRuntime: ") + what +
                             " from inside a step, tick or handler");
    }
    busy_ = true;
  }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

SimulatedRuntime::SimulatedRuntime() : SimulatedRuntime(Options{}) {}

SimulatedRuntime::SimulatedRuntime(Options options)
    : options_(options), owner_(std::this_thread::get_id()) {
  // With a zero min_pass, a step that keeps returning a zero time-out would be ready again at the
  // same instant, and Settle would never finish.
  if (options_.min_pass <= nanoseconds(0)) {
    throw std::invalid_argument("SimulatedRuntime: min_pass must be positive");
  }
}

SimulatedRuntime::~SimulatedRuntime() = default;

void SimulatedRuntime::CheckThread(const char* what) const {
  if (std::this_thread::get_id() != owner_) {
    throw std::logic_error(std::string("SimulatedRuntime::") + what +
                           " called off the simulating thread");
  }
}

PartId SimulatedRuntime::StartTimedWaitingPart(std::string name, Event& wake,
                                               std::chrono::milliseconds timeout, TimedStep step,
                                               ThreadPriority) {
  CheckThread("StartWaitingPart");
  if (!step) throw std::invalid_argument("waiting part needs a step");
  auto part = std::make_shared<Part>();
  part->name = std::move(name);
  part->wake = &wake;
  part->step = std::move(step);
  // An event that is already set lets the first step run without the clock moving.
  part->earliest = Now();
  part->deadline = Now() + timeout;
  return Add(std::move(part));
}

PartId SimulatedRuntime::StartStridedPart(std::string name, std::chrono::microseconds period,
                                          StridedTick tick) {
  CheckThread("StartPeriodicPart");
  if (period.count() <= 0) throw std::invalid_argument("periodic part needs a positive period");
  if (!tick) throw std::invalid_argument("periodic part needs a tick");
  auto part = std::make_shared<Part>();
  part->name = std::move(name);
  part->tick = std::move(tick);
  part->period = period;
  part->next_tick = Now() + period;
  return Add(std::move(part));
}

PartId SimulatedRuntime::Add(std::shared_ptr<Part> part) {
  const auto id = static_cast<PartId>(++last_part_id_);
  parts_.emplace(id, std::move(part));
  return id;
}

void SimulatedRuntime::StopPart(PartId part) {
  CheckThread("StopPart");
  // A part may stop itself here: the snapshot in RunRound still shares ownership, so its function
  // is not destroyed while it runs. An unknown id erases nothing.
  parts_.erase(part);
}

std::string SimulatedRuntime::PartName(PartId part) const {
  auto it = parts_.find(part);
  return it == parts_.end() ? std::string() : it->second->name;
}

std::unique_ptr<MessageLoop> SimulatedRuntime::CreateMessageLoop() {
  CheckThread("CreateMessageLoop");
  auto loop =
      std::make_unique<MessageLoop>(clock_, static_cast<LoopDriver&>(*this), /*wall_clock=*/false);
  loops_.insert(loop.get());
  return loop;
}

void SimulatedRuntime::AdvanceBy(nanoseconds duration) {
  AdvanceTo(Now() + std::max(duration, nanoseconds(0)));
}

void SimulatedRuntime::AdvanceTo(nanoseconds when) {
  CheckThread("AdvanceTo");
  BusyScope busy(busy_, "AdvanceTo");
  // A time in the past counts as now, which still does the work due at this instant. No loop is
  // passed, so parts run but no messages or timer procedures are dispatched.
  Advance(std::max(when, Now()), nullptr);
}

void SimulatedRuntime::Pump(MessageLoop& loop, std::optional<nanoseconds> until) {
  BusyScope busy(busy_, "pumping a loop");
  Advance(until, &loop);
}

std::size_t SimulatedRuntime::PumpPending(MessageLoop& loop) {
  BusyScope busy(busy_, "PumpPending");
  // Count the loop's work only: parts run too, but are not the loop's to report.
  std::size_t taken = 0;
  // Parts are run until idle before each batch, because a handler may set an event that makes a
  // part ready, and that part may post again. It ends once both sides had nothing to do; the clock
  // does not move.
  for (;;) {
    bool any = false;
    while (RunRound(nullptr)) any = true;
    const std::size_t batch = loop.DispatchBatch(/*stop_on_quit=*/false);
    taken += batch;
    if (!any && batch == 0) return taken;
  }
}

// Settles the present, then jumps. With `until` at 10 ms and work due at 4, 9 and 12 ms, the clock
// stops at 4, 9 and 10. Work due exactly at `until` is done, since only a later time ends the
// loop.
void SimulatedRuntime::Advance(std::optional<nanoseconds> until, MessageLoop* loop) {
  for (;;) {
    Settle(loop);
    if (loop != nullptr && loop->TakeQuit()) return;
    const std::optional<nanoseconds> next = NextDue(loop);
    if (until && (!next || *next > *until)) {
      SetTime(*until);
      return;
    }
    if (!next) {
      throw std::logic_error(
          "SimulatedRuntime: the loop would wait forever (no part, timer or message is left)");
    }
    SetTime(*next);
  }
}

void SimulatedRuntime::Settle(MessageLoop* loop) {
  while (RunRound(loop)) {
    // Quit is looked at between rounds, so the parts' share of a round is always completed.
    if (loop != nullptr && loop->QuitRequested()) return;
  }
}

// Ticks go first, then waiting parts, then the loop, so an event set by a tick or a message posted
// by a step can be served in the same round. Returns whether anything ran.
bool SimulatedRuntime::RunRound(MessageLoop* loop) {
  const nanoseconds now = Now();
  bool any = false;
  // Parts started during the round wait for the next round.
  std::vector<std::pair<PartId, std::shared_ptr<Part>>> snapshot(parts_.begin(), parts_.end());
  for (auto& [id, part] : snapshot) {
    // The snapshot may still list a part that an earlier call in this round has stopped, hence the
    // lookup in parts_.
    if (part->Waiting() || part->next_tick > now || !parts_.contains(id)) continue;
    part->next_tick += part->period;
    const int stride = part->tick();
    // One period was already added before the tick. With a 2 ms period, a tick due at 10 ms that
    // returns 3 moves to 12 and then to 16 ms.
    if (stride > 1) part->next_tick += (stride - 1) * part->period;
    any = true;
  }
  for (auto& [id, part] : snapshot) {
    if (!part->Waiting() || !parts_.contains(id) || !part->Ready(now)) continue;
    // The signal is consumed before the step, so one set during the step is kept for the next
    // pass.
    part->wake->TryWait();
    // Keeps virtual time moving: with min_pass at 1 ms, a step at 20 ms cannot repeat before 21
    // ms, even if it returns zero or its event is set again.
    part->earliest = now + options_.min_pass;
    any = true;
    const std::optional<std::chrono::milliseconds> next = part->step();
    if (next) {
      part->deadline = now + *next;
    } else {
      parts_.erase(id);
    }
  }
  if (loop != nullptr && loop->DispatchBatch(/*stop_on_quit=*/true) > 0) any = true;
  return any;
}

std::optional<nanoseconds> SimulatedRuntime::NextDue(const MessageLoop* loop) const {
  const nanoseconds now = Now();
  std::optional<nanoseconds> next;
  auto consider = [&next](nanoseconds t) {
    if (!next || t < *next) next = t;
  };
  for (const auto& [id, part] : parts_) {
    if (part->Waiting()) {
      // Mirrors Ready(): at 20 ms with earliest at 21 and deadline at 520, a set event gives 21
      // and an unset one 520.
      consider(std::max(part->earliest, part->wake->IsSet() ? now : part->deadline));
    } else {
      consider(part->next_tick);
    }
  }
  if (loop != nullptr) {
    if (const auto timer = loop->NextTimerDue()) consider(*timer);
  }
  return next;
}

void SimulatedRuntime::SetTime(nanoseconds when) {
  clock_.AdvanceTo(when);
  // Loops that are not being pumped are told too, so that their Fd() shows timers that have fallen
  // due.
  for (MessageLoop* loop : loops_) loop->OnClockAdvanced();
}

}  // namespace tellan
