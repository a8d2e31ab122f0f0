#include "tellanlib200/calls/idle_answering.h"

#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/digit_collection.h"
#include "tellanlib200/line/hook.h"

namespace tellan::calls {
namespace {

// The caller gets this many ticks for each trunk digit after idle answering's pick-up, and this
// many after the last one before the pick-up is reported.
constexpr int32_t kTrunkDigitTicks = 150;
constexpr int32_t kAfterTrunkDigitsTicks = 15;

// Max 0 means "no limit worth the name".
constexpr int16_t kUnlimitedDigits = 999;

bool IsTerminator(const std::string& terms, char digit) {
  return terms == "@" || terms.find(digit) != std::string::npos;
}

}  // namespace

IdleState NextIdleState(IdleState state, IdleEvent event) {
  switch (event) {
    case IdleEvent::kStart: return IdleState::kWatching;
    case IdleEvent::kAbort: return IdleState::kOff;
    case IdleEvent::kPickedUp:
    case IdleEvent::kCallStarted:
      return state == IdleState::kWatching ? IdleState::kSuspended : state;
    case IdleEvent::kCallEnded:
    case IdleEvent::kLineFreed:
      return state == IdleState::kSuspended ? IdleState::kWatching : state;
  }
  return state;
}

CallerIdStep TakeCallerIdDigit(const IdleRecord& settings, const std::string& digits, char digit) {
  CallerIdStep s{digits, std::nullopt, false};
  switch (settings.format) {
    case wtDTMF:
      // "A", one more digit, the number, then 'C'.
      s.digits.push_back(digit);
      if (digit == 'C') {
        std::string text = s.digits.size() > 2 ? s.digits.substr(2) : "";
        text = text.substr(0, text.find('C'));
        s.delivered = std::move(text);
        s.digits.clear();
      }
      return s;
    case wtMFP:
      // The number ends on '#', which stays part of it.
      s.digits.push_back(digit);
      if (digit == '#') {
        s.delivered = s.digits.substr(0, s.digits.find('C'));
        s.digits.clear();
      }
      return s;
    default:
      // Up to the maximum, ended by a terminating digit (or by the first ring).
      if (static_cast<int>(s.digits.size()) < settings.maxDigits) s.digits.push_back(digit);
      if (IsTerminator(settings.termDigits, digit)) {
        const std::size_t at = s.digits.find(digit);
        if (at != std::string::npos) s.digits.erase(at, 1);
        s.delivered = s.digits;
        s.sentByTerminator = true;
        s.digits.clear();
      }
      return s;
  }
}

void IdleAnswering::Configure(const PortContext& c, const Settings& settings) {
  std::lock_guard lock(c.library.libraryLock);
  IdleRecord& r = Record(c.port);
  r.autoPickUp = settings.autoPickUp;
  r.ringCount = settings.ringCount;
  r.pauseAfterPickUp = settings.pauseAfterPickUp;
  r.watchBefore = settings.watchBefore;
  r.watchAfter = settings.watchAfter;
  r.format = settings.format;
  r.timeOut = settings.timeOut;
  r.maxDigits = settings.maxDigits == 0 ? kUnlimitedDigits : settings.maxDigits;
  r.termDigits = settings.termDigits;
}

void IdleAnswering::Start(const PortContext& c) {
  IdleRecord& r = Record(c.port);
  bool watching = false;
  {
    std::lock_guard lock(c.library.libraryLock);
    watching = r.state == IdleState::kWatching;
  }
  if (watching) Abort(c);
  {
    std::lock_guard lock(c.library.libraryLock);
    Move(r, IdleEvent::kStart);
    r.callerDigits.clear();
    r.savedDetectionType = c.entry.line.detectionType;
  }
  WatchDetection(c);
  std::lock_guard lock(c.library.libraryLock);
  c.entry.idleTimer.StopWithPeriod(MillisecondsToTicks(r.timeOut));
}

void IdleAnswering::Abort(const PortContext& c) {
  IdleRecord& r = Record(c.port);
  bool wasOn = false;
  {
    std::lock_guard lock(c.library.libraryLock);
    wasOn = !r.state.Is(IdleState::kOff);
    Move(r, IdleEvent::kAbort);
    // The watch of the call ends here rather than when idleTimer runs out: left running, the
    // timer would still end the digit collection of whatever runs next.
    c.entry.idleTimer.Stop();
    r.callerDigits.clear();
    r.ringCounter = 0;
  }
  // Whoever started it: a collection of trunk digits or the application's own.
  line::CancelGetDigits(c.library, c.port);
  // The detection type idle answering took over goes back; without idle answering the port's
  // own stays.
  if (wasOn) line::SetDetectionType(c.library, c.port, r.savedDetectionType);
}

void IdleAnswering::SuspendForCall(const PortContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  Move(Record(c.port), IdleEvent::kCallStarted);
}

void IdleAnswering::Reset(int port) {
  IdleRecord& r = Record(port);
  IdleRecord fresh;
  fresh.format = r.format;
  r = std::move(fresh);
}

void IdleAnswering::WatchDetection(const PortContext& c) {
  line::SetDetectionType(c.library, c.port, Record(c.port).format == wtMFP ? dtMFP : dtDTMF);
}

void IdleAnswering::TakeLine(const PortContext& c, int32_t firstDigitMs, bool autoClearDigits) {
  IdleRecord& r = Record(c.port);
  line::SetDetectionType(c.library, c.port, r.savedDetectionType);
  bool watchAfter = false;
  {
    std::lock_guard lock(c.library.libraryLock);
    watchAfter = r.watchAfter;
  }
  if (watchAfter) {
    line::ForgetDigits(c.library, c.port);
    line::GetDigits(c.library, c.port, r.maxDigits, r.termDigits, firstDigitMs, r.timeOut,
                    autoClearDigits);
  }
}

// ---- Hooks ----

void IdleAnswering::CollectedDigit(const PortContext& c) {
  const IdleRecord& r = Record(c.port);
  if (r.state == IdleState::kWatching && r.watchAfter && !c.library.CallHook().InProgress(c)) {
    c.entry.pickUpTimer.Restart(kTrunkDigitTicks);
  }
}

void IdleAnswering::WatchEnded(const PortContext& c) {
  IdleRecord& r = Record(c.port);
  r.callerDigits.clear();
  r.ringCounter = 0;
}

bool IdleAnswering::LineTaken(const PortContext& c, int32_t pauseMs, bool autoClearDigits) {
  IdleRecord& r = Record(c.port);
  bool watchAfter = false;
  bool takesLine = false;
  {
    std::lock_guard lock(c.library.libraryLock);
    const bool watching = r.state == IdleState::kWatching;
    watchAfter = watching && r.watchAfter;
    // An outbound call keeps idle answering's hands off the line.
    takesLine = watching && !c.library.CallHook().InProgress(c);
    if (takesLine) c.entry.idleTimer.Stop();
  }
  if (takesLine) TakeLine(c, pauseMs, autoClearDigits);
  return watchAfter;
}

void IdleAnswering::LineFreed(const PortContext& c) {
  IdleRecord& r = Record(c.port);
  bool watching = false;
  {
    std::lock_guard lock(c.library.libraryLock);
    Move(r, IdleEvent::kLineFreed);
    watching = r.state == IdleState::kWatching;
    if (watching) r.ringCounter = 0;
  }
  if (watching) WatchDetection(c);
}

// ---- Steps ----

void IdleAnswering::Ring(const StepContext& c) {
  IdleRecord& r = Record(c.port);
  int16_t rings = 0;
  bool onHook = false;
  {
    std::lock_guard lock(c.library.libraryLock);
    rings = ++r.ringCounter;
    onHook = !c.entry.line.offHook;
  }
  // A ring count of 0 or below picks up at the first ring. A ring that was on its way when the
  // line went off hook answers nothing.
  if (r.autoPickUp && rings >= r.ringCount && onHook) {
    line::PickUp(c.library, c.port, r.pauseAfterPickUp, c.host.AutoClearDigits());
  }

  std::optional<std::string> callerId;
  {
    std::lock_guard lock(c.library.libraryLock);
    if (r.watchBefore && rings == 1) {
      // A custom identification not ended by a terminating digit ends with the first ring.
      const bool custom = r.format != wtDTMF && r.format != wtMFP;
      if (custom && !r.callerIdSent) {
        callerId = r.callerDigits;
        r.callerDigits.clear();
      }
      r.callerIdSent = false;
    }
    // The watch of the call: it ends kRingWatchTicks after the last ring, and the next ring is
    // a new call's first. Once the line is taken it stays stopped, so it cannot end a digit
    // collection the application starts after the pick-up.
    if (!c.entry.line.offHook) {
      if (rings == 1) {
        c.entry.idleTimer.Restart(kRingWatchTicks);
      } else {
        c.entry.idleTimer.Restart(c.entry.idleTimer.period);
      }
    } else {
      c.entry.idleTimer.Stop();
    }
  }
  if (callerId) c.events.OnCallerID(static_cast<int16_t>(c.port), *callerId);
}

void IdleAnswering::Digit(const StepContext& c, char digit) {
  IdleRecord& r = Record(c.port);
  std::optional<std::string> callerId;
  {
    std::lock_guard lock(c.library.libraryLock);
    c.entry.idleTimer.Stop();
    // Only a digit before the first ring of a call, on a free line, identifies the caller.
    if (!r.watchBefore || c.entry.line.inUse || r.ringCounter != 0) return;
    CallerIdStep step = TakeCallerIdDigit(r, r.callerDigits, digit);
    r.callerDigits = std::move(step.digits);
    if (step.sentByTerminator) r.callerIdSent = true;
    callerId = std::move(step.delivered);
    // The identification may go on: the gap allowed before its next digit.
    c.entry.idleTimer.Start();
  }
  if (callerId) c.events.OnCallerID(static_cast<int16_t>(c.port), *callerId);
}

void IdleAnswering::LineReady(const StepContext& c) {
  TakeLine(c, Record(c.port).pauseAfterPickUp, c.host.AutoClearDigits());
}

void IdleAnswering::LineOff(const StepContext& c) {
  {
    std::lock_guard lock(c.library.libraryLock);
    Record(c.port).ringCounter = 0;
  }
  WatchDetection(c);
}

void IdleAnswering::DigitsReceived(const StepContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  if (Record(c.port).watchAfter) c.entry.pickUpTimer.Restart(kAfterTrunkDigitsTicks);
}

void IdleAnswering::PickedUp(const StepContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  Move(Record(c.port), IdleEvent::kPickedUp);
}

void IdleAnswering::CallEnded(const StepContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  Move(Record(c.port), IdleEvent::kCallEnded);
}

}  // namespace tellan::calls
