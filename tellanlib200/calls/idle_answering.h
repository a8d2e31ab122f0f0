#pragma once
// Idle answering (IdleStart): the owner that runs idle answering's transitions
// (idle_transitions.h) for the methods, the dispatcher's steps, the event reader's and periodic
// timer's hooks and the line methods, and carries their actions out.
//
// Threads: the record's [lock] fields, and the port's timers the transitions set, change with
// libraryLock held; the line operations and OnCallerID run after, without it.
#include <array>
#include <cstdint>
#include <string>

#include "tellanlib200/calls/idle_transitions.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::calls {

class IdleAnswering : public IdleSteps {
 public:
  IdleRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const IdleRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  // IdleSettings for a port of the table (also while watching: the values serve from the next
  // step on). Nothing is checked; a maximum of 0 is kept as 999.
  struct Settings {
    bool autoPickUp = false;
    std::int16_t ringCount = 1;
    std::int16_t pauseAfterPickUp = 0;
    bool watchBefore = false;
    bool watchAfter = false;
    std::int16_t format = 0;
    std::int16_t timeOut = 1000;
    std::int16_t maxDigits = 99;
    std::string termDigits;
  };
  void Configure(const PortContext& c, const Settings& settings);
  // IdleStart and IdleAbort on a checked port.
  void Start(const PortContext& c);
  void Abort(const PortContext& c);
  // MakeCall: a watching idle answering leaves the line to the call until it ends (CallEnded).
  void SuspendForCall(const PortContext& c);
  // A start or a board's restart: idle answering is off on the port and its settings take their
  // start values, but for the watch type, which stays.
  void Reset(int port);

  // IdleHooks
  bool Active(const PortContext& c) const override {
    return Record(c.port).state.Is(IdleState::kWatching);
  }
  void CollectedDigit(const PortContext& c) override;
  void WatchEnded(const PortContext& c) override;
  bool LineTaken(const PortContext& c, int32_t pauseMs, bool autoClearDigits) override;
  void LineFreed(const PortContext& c) override;

  // IdleSteps
  void Ring(const StepContext& c) override;
  void Digit(const StepContext& c, char digit) override;
  void LineReady(const StepContext& c) override;
  void LineOff(const StepContext& c) override;
  void DigitsReceived(const StepContext& c) override;
  void PickedUp(const StepContext& c) override;
  void CallEnded(const StepContext& c) override;

 private:
  // Runs the transition for `message`: with the lock held, the port's facts (the line, whether a
  // call runs) join the message, the record takes the step and the timers are set; then the line
  // operations and the event (`events`; none for the hooks) run in order. Returns the step's
  // reportsPickUp.
  bool Apply(const PortContext& c, ControlEvents* events, IdleMessage message);

  std::array<IdleRecord, kMaxPorts> records_{};
};

}  // namespace tellan::calls
