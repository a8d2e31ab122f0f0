#pragma once
// Idle answering (IdleStart): the per-port IdleRecord with its state and settings, and the
// steps and hooks through which the methods, the dispatcher, the event reader, the periodic
// timer and the line methods drive it.
//
// It watches a port that waits for incoming calls: it counts each call's rings and picks up on
// the set ring, takes the caller's identification that the line sends as digits before the
// first ring (OnCallerID), and after its pick-up can collect the digits a trunk sends before
// the pick-up is reported (OnDigitsReceived, then OnAfterPickUp). While the line is in use it
// is suspended; a hang-up or the end of an outbound call has it watch again.
//
// Threads: the fields marked [lock] are read by the event reader (a digit of the trunk digits
// gives the caller more time) or changed by the periodic timer's hooks, so they change only with
// libraryLock held; the rest belongs to the control's thread.
#include <array>
#include <cstdint>
#include <optional>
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

// What moves idle answering from one state to another.
enum class IdleEvent : std::uint8_t {
  kStart,        // IdleStart
  kAbort,        // IdleAbort
  kPickedUp,     // the pick-up has been reported (pmAfterPickUp without a call)
  kCallStarted,  // MakeCall takes the line
  kCallEnded,    // the outbound call has ended (pmCallDone)
  kLineFreed,    // HangUp
};

// The one place where idle answering's state changes.
IdleState NextIdleState(IdleState state, IdleEvent event);

// After the first ring the watch of a call ends this many ticks after its last ring (the caller
// gave up): the next ring is the first of a new call.
inline constexpr std::int32_t kRingWatchTicks = 70;

struct IdleRecord {
  PortState<IdleState> state;  // [lock]
  // IdleSettings. The watch type (Format) picks the detection type while watching and the way
  // caller identification ends; the maximum, the terminating digits and the time-out (ms) serve
  // the caller identification and the trunk-digit collection after a pick-up.
  bool autoPickUp = false;
  std::int16_t ringCount = 1;
  std::int16_t pauseAfterPickUp = 0;  // ms
  bool watchBefore = false;
  bool watchAfter = false;  // [lock]
  std::int16_t format = 0;  // WatchType; any other value behaves as wtCustom
  std::int16_t timeOut = 1000;
  std::int16_t maxDigits = 99;
  std::string termDigits;
  // The port's detection type from before IdleStart, given back when the line is taken.
  std::int16_t savedDetectionType = 0;
  std::int16_t ringCounter = 0;  // [lock] rings of the current call
  std::string callerDigits;      // [lock] caller identification so far
  bool callerIdSent = false;     // a terminating digit delivered this call's custom identification
};

// What one caller-identification digit does: the text collected so far, and the text to deliver
// with OnCallerID when the digit ends the identification.
struct CallerIdStep {
  std::string digits;
  std::optional<std::string> delivered;
  bool sentByTerminator = false;  // a custom identification ended by a terminating digit
};
CallerIdStep TakeCallerIdDigit(const IdleRecord& settings, const std::string& digits, char digit);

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
  // With libraryLock held.
  void Move(IdleRecord& r, IdleEvent event) { r.state.Set(NextIdleState(r.state.Get(), event)); }
  // The line is taken: the detection type from before, and with watch after the collection of
  // the trunk digits (the buffer and the request emptied first).
  void TakeLine(const PortContext& c, int32_t firstDigitMs, bool autoClearDigits);
  // The detection type of the watch type: MFP for wtMFP, DTMF otherwise.
  void WatchDetection(const PortContext& c);

  std::array<IdleRecord, kMaxPorts> records_{};
};

}  // namespace tellan::calls
