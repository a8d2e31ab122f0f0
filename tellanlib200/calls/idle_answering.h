#pragma once
// Idle answering (IdleStart): the per-port IdleRecord with its state and settings, and the
// steps and hooks through which the dispatcher, the event reader, the periodic timer and the
// line methods drive it.
//
// Threads: the fields marked [lock] are read by the event reader (a digit of the trunk digits
// gives the caller more time) or changed by the periodic timer's hooks, so they change only with
// libraryLock held; the rest belongs to the control's thread.
#include <array>
#include <cstdint>
#include <string>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::calls {

enum class IdleState : std::uint8_t {
  kOff,        // no idle answering on the port
  kWatching,   // watching the line: rings counted, caller identified, picks up on its count
  kSuspended,  // the line was taken (a pick-up or an outbound call); watches again once free
};

struct IdleRecord {
  PortState<IdleState> state;   // [lock]
  // The IdleSettings values the pick-up and the hang-up read: the watch type (Format) picks the
  // detection type after a hang-up; the maximum, the terminating digits and the time-out (ms)
  // start the trunk-digit collection after a pick-up.
  bool watchAfter = false;      // [lock] the WatchTrunkAfter setting
  int16_t format = 0;           // WatchType
  int16_t maxDigits = 0;
  std::string termDigits;
  int16_t timeOut = 0;
  // The port's detection type from before IdleStart, given back when the line is taken.
  int16_t savedDetectionType = 0;
  int16_t ringCounter = 0;      // [lock]
  std::string callerDigits;     // [lock]
};

class IdleAnswering : public IdleSteps {
 public:
  IdleRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const IdleRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  // IdleHooks
  bool Active(const PortContext& c) const override {
    return Record(c.port).state.Is(IdleState::kWatching);
  }
  void CollectedDigit(const PortContext& c) override;
  void WatchEnded(const PortContext& c) override;
  bool LineTaken(const PortContext& c, int32_t pauseMs, bool autoClearDigits) override;
  void LineFreed(const PortContext& c) override;

  // MakeCall: a watching idle answering leaves the line to the call until the call has ended
  // (CallEnded).
  void SuspendForCall(const PortContext& c);

  // IdleSteps
  void DigitsReceived(const StepContext& c) override;
  void PickedUp(const StepContext& c) override;
  void CallEnded(const StepContext& c) override;

 private:
  std::array<IdleRecord, kMaxPorts> records_{};
};

}  // namespace tellan::calls
