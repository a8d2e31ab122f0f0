#pragma once
// Idle answering's state machine: its states, its per-port record, and the one function from
// (record, input) to (next state and record, actions). Pure: no library, no port, no events; the
// owner (idle_answering.h) gathers what an input brings, stores the result and carries the
// actions out.
//
// Idle answering watches a port that waits for incoming calls: it counts each call's rings and
// picks up on the set ring, takes the caller's identification that the line sends as digits
// before the first ring (OnCallerID), and after its pick-up can collect the digits a trunk sends
// before the pick-up is reported (OnDigitsReceived, then OnAfterPickUp). While the line is in
// use it is suspended; a hang-up or the end of an outbound call has it watch again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tellanlib200/channel/port_state.h"

namespace tellan::calls {

enum class IdleState : std::uint8_t {
  kOff,        // no idle answering on the port
  kWatching,   // watching the line: rings counted, caller identified, picks up on its count
  kSuspended,  // the line was taken (a pick-up or an outbound call); watches again once free
};

// After the first ring the watch of a call ends this many ticks after its last ring (the caller
// gave up): the next ring is the first of a new call.
inline constexpr std::int32_t kRingWatchTicks = 70;
// The caller gets this many ticks for each trunk digit after idle answering's pick-up, and this
// many after the last one before the pick-up is reported.
inline constexpr std::int32_t kTrunkDigitTicks = 150;
inline constexpr std::int32_t kAfterTrunkDigitsTicks = 15;

// Threads: the fields marked [lock] are read by the event reader (a digit of the trunk digits
// gives the caller more time) or changed by the periodic timer's hooks, so they change only with
// libraryLock held; the rest belongs to the control's thread.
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
struct CallerIdDigit {
  std::string digits;
  std::optional<std::string> delivered;
  bool sentByTerminator = false;  // a custom identification ended by a terminating digit
};
CallerIdDigit TakeCallerIdDigit(const IdleRecord& settings, const std::string& digits, char digit);

// What happened on the port.
enum class IdleInput : std::uint8_t {
  kStart,           // IdleStart
  kAbort,           // IdleAbort
  kCallStarted,     // MakeCall takes the line
  kRing,            // pmRing while watching
  kDigit,           // pmDigit while watching and no call runs
  kLineReady,       // pmLineReady while watching
  kLineOff,         // pmLineOff while watching
  kDigitsReceived,  // the trunk digits are in (pmDigitsDone) while watching
  kPickedUp,        // pmAfterPickUp without a call
  kCallEnded,       // pmCallDone: the outbound call has ended
  kCollectedDigit,  // the event reader: a digit of a collection came
  kWatchEnded,      // the periodic timer: idleTimer ran out
  kLineTaken,       // PickUp, after its command
  kLineFreed,       // HangUp, after its commands
};

struct IdleMessage {
  IdleInput input = IdleInput::kStart;
  char digit = 0;                  // kDigit, after the MFP rule
  bool offHook = false;            // kRing: the line is off hook
  bool lineInUse = false;          // kDigit
  bool callInProgress = false;     // kCollectedDigit, kLineTaken
  bool autoClearDigits = false;    // kRing, kLineReady, kLineTaken: the control's property
  std::int32_t pauseMs = 0;        // kLineTaken: the pick-up's pause
  std::int16_t detectionType = 0;  // kStart: the port's detection type now
};

// What idle answering does to its port's timers. The owner carries these out with libraryLock
// held, together with the record's change, so the periodic timer never sees one without the
// other.
enum class IdleTimerKind : std::uint8_t {
  kStopWatch,      // idleTimer stopped
  kReadyWatch,     // idleTimer stopped, `ticks` kept as its period for a later start
  kRestartWatch,   // idleTimer started anew with `ticks`
  kStartWatch,     // idleTimer started anew with the period it has
  kTrunkDigitGap,  // pickUpTimer started anew with `ticks`: the pick-up waits for the trunk
};
struct IdleTimerAction {
  IdleTimerKind kind = IdleTimerKind::kStopWatch;
  std::int32_t ticks = 0;
};

// What idle answering does on the line and to the application; carried out after the timers,
// without the lock, in order.
enum class IdleActionKind : std::uint8_t {
  kPickUp,              // PickUp after `value` ms, AutoClearDigits `autoClearDigits`
  kDetectionType,       // SetDetectionType(`value`)
  kCancelDigits,        // a digit request ends without a report, whoever started it
  kCollectTrunkDigits,  // the buffer emptied, then GetDigits with the settings: the first digit
                        // within `value` ms, AutoClearDigits `autoClearDigits`
  kCallerId,            // OnCallerID(`text`)
};
struct IdleAction {
  IdleActionKind kind = IdleActionKind::kPickUp;
  std::int32_t value = 0;
  bool autoClearDigits = false;
  std::string text{};
};

// One transition's result: the record's next state and changing fields, and what is done.
struct IdleStep {
  IdleState next = IdleState::kOff;
  std::int16_t ringCounter = 0;
  std::string callerDigits;
  bool callerIdSent = false;
  std::int16_t savedDetectionType = 0;
  std::vector<IdleTimerAction> timers;
  std::vector<IdleAction> actions;
  // kLineTaken: idle answering reports the pick-up itself once the trunk digits are in.
  bool reportsPickUp = false;
};

// The one place where idle answering's state and record change. Every (state, input) pair not
// named in the table leaves the record as it is and does nothing.
IdleStep IdleTransition(const IdleRecord& record, const IdleMessage& message);

// The actions as text, e.g. "PickUp(0,clear)" or "RestartWatch(70)": how the tests read them.
std::vector<std::string> Describe(const IdleStep& step);

}  // namespace tellan::calls
