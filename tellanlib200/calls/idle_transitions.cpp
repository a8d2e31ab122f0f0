#include "tellanlib200/calls/idle_transitions.h"

#include "tellanlib200/channel/port_timer.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {
namespace {

using In = IdleInput;
using Timer = IdleTimerKind;
using Act = IdleActionKind;

bool IsTerminator(const std::string& terms, char digit) {
  return terms == "@" || terms.find(digit) != std::string::npos;
}

bool IsCustomWatch(const IdleRecord& r) { return r.format != wtDTMF && r.format != wtMFP; }

// A step from the record as it stands: same state and fields, nothing done yet.
IdleStep Stay(const IdleRecord& r) {
  return {
      r.state.Get(), r.ringCounter, r.callerDigits, r.callerIdSent, r.savedDetectionType, {}, {},
      false};
}

// The detection type of the watch type: MFP for wtMFP, DTMF otherwise.
IdleAction WatchDetection(const IdleRecord& r) {
  return {Act::kDetectionType, r.format == wtMFP ? dtMFP : dtDTMF};
}

// The line is taken: the detection type from before, and with watch after the collection of the
// trunk digits (the buffer and the request emptied first).
void TakeLine(const IdleRecord& r, std::int32_t firstDigitMs, bool autoClearDigits, IdleStep& s) {
  s.actions.push_back({Act::kDetectionType, r.savedDetectionType});
  if (r.watchAfter) s.actions.push_back({Act::kCollectTrunkDigits, firstDigitMs, autoClearDigits});
}

// IdleAbort, and a start over a running watch. The watch of the call ends here rather than when
// idleTimer runs out: left running, the timer would still end the digit collection of whatever
// runs next.
void EndWatch(const IdleRecord& r, IdleStep& s) {
  s.next = IdleState::kOff;
  s.callerDigits.clear();
  s.ringCounter = 0;
  s.timers.push_back({Timer::kStopWatch});
  // Whoever started it: a collection of trunk digits or the application's own.
  s.actions.push_back({Act::kCancelDigits});
  // The detection type idle answering took over goes back; without idle answering the port's
  // own stays.
  if (!r.state.Is(IdleState::kOff))
    s.actions.push_back({Act::kDetectionType, r.savedDetectionType});
}

IdleStep Start(const IdleRecord& r, const IdleMessage& m) {
  IdleStep s = Stay(r);
  // A start over a running watch ends it first, which gives the saved detection type back: that
  // is the port's own again.
  const bool restarting = r.state.Is(IdleState::kWatching);
  if (restarting) EndWatch(r, s);
  s.next = IdleState::kWatching;
  s.callerDigits.clear();
  s.savedDetectionType = restarting ? r.savedDetectionType : m.detectionType;
  s.actions.push_back(WatchDetection(r));
  s.timers.push_back({Timer::kReadyWatch, MillisecondsToTicks(r.timeOut)});
  return s;
}

IdleStep Abort(const IdleRecord& r) {
  IdleStep s = Stay(r);
  EndWatch(r, s);
  return s;
}

IdleStep Ring(const IdleRecord& r, const IdleMessage& m) {
  IdleStep s = Stay(r);
  s.ringCounter = static_cast<std::int16_t>(r.ringCounter + 1);
  // A ring count of 0 or below picks up at the first ring. A ring that was on its way when the
  // line went off hook answers nothing.
  const bool picksUp = r.autoPickUp && s.ringCounter >= r.ringCount && !m.offHook;
  if (picksUp) s.actions.push_back({Act::kPickUp, r.pauseAfterPickUp, m.autoClearDigits});

  if (r.watchBefore && s.ringCounter == 1) {
    // A custom identification not ended by a terminating digit ends with the first ring.
    if (IsCustomWatch(r) && !r.callerIdSent) {
      s.actions.push_back({Act::kCallerId, 0, false, r.callerDigits});
      s.callerDigits.clear();
    }
    s.callerIdSent = false;
  }
  // The watch of the call: it ends kRingWatchTicks after the last ring, and the next ring is a
  // new call's first. Once the line is taken it stays stopped, so it cannot end a digit
  // collection the application starts after the pick-up.
  if (m.offHook || picksUp) {
    s.timers.push_back({Timer::kStopWatch});
  } else if (s.ringCounter == 1) {
    s.timers.push_back({Timer::kRestartWatch, kRingWatchTicks});
  } else {
    s.timers.push_back({Timer::kStartWatch});
  }
  return s;
}

IdleStep Digit(const IdleRecord& r, const IdleMessage& m) {
  IdleStep s = Stay(r);
  // Only a digit before the first ring of a call, on a free line, identifies the caller.
  if (!r.watchBefore || m.lineInUse || r.ringCounter != 0) {
    s.timers.push_back({Timer::kStopWatch});
    return s;
  }
  CallerIdDigit taken = TakeCallerIdDigit(r, r.callerDigits, m.digit);
  s.callerDigits = std::move(taken.digits);
  if (taken.sentByTerminator) s.callerIdSent = true;
  // The identification may go on: the gap allowed before its next digit.
  s.timers.push_back({Timer::kStartWatch});
  if (taken.delivered) s.actions.push_back({Act::kCallerId, 0, false, std::move(*taken.delivered)});
  return s;
}

IdleStep LineTaken(const IdleRecord& r, const IdleMessage& m) {
  IdleStep s = Stay(r);
  if (!r.state.Is(IdleState::kWatching)) return s;
  s.reportsPickUp = r.watchAfter;
  // An outbound call keeps idle answering's hands off the line.
  if (m.callInProgress) return s;
  s.timers.push_back({Timer::kStopWatch});
  TakeLine(r, m.pauseMs, m.autoClearDigits, s);
  return s;
}

IdleStep LineFreed(const IdleRecord& r) {
  IdleStep s = Stay(r);
  if (r.state.Is(IdleState::kOff)) return s;
  // A suspended watch resumes on the free line; a running one starts its count again.
  s.next = IdleState::kWatching;
  s.ringCounter = 0;
  s.actions.push_back(WatchDetection(r));
  return s;
}

IdleStep LineReady(const IdleRecord& r, const IdleMessage& m) {
  IdleStep s = Stay(r);
  TakeLine(r, r.pauseAfterPickUp, m.autoClearDigits, s);
  return s;
}

IdleStep LineOff(const IdleRecord& r) {
  IdleStep s = Stay(r);
  s.ringCounter = 0;
  s.actions.push_back(WatchDetection(r));
  return s;
}

// With watch after, the pick-up waits `ticks` more for the trunk digits.
IdleStep TrunkDigitGap(const IdleRecord& r, std::int32_t ticks) {
  IdleStep s = Stay(r);
  if (r.watchAfter) s.timers.push_back({Timer::kTrunkDigitGap, ticks});
  return s;
}

// The call's watch is over: the next ring is a new call's first.
IdleStep WatchEnded(const IdleRecord& r) {
  IdleStep s = Stay(r);
  s.callerDigits.clear();
  s.ringCounter = 0;
  return s;
}

// Watching → suspended (the line is taken), or suspended → watching (it is free again).
IdleStep Move(const IdleRecord& r, IdleState from, IdleState to) {
  IdleStep s = Stay(r);
  if (r.state.Is(from)) s.next = to;
  return s;
}

}  // namespace

CallerIdDigit TakeCallerIdDigit(const IdleRecord& settings, const std::string& digits, char digit) {
  CallerIdDigit s{digits, std::nullopt, false};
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

IdleStep IdleTransition(const IdleRecord& record, const IdleMessage& message) {
  const bool watching = record.state.Is(IdleState::kWatching);
  switch (message.input) {
    case In::kStart: return Start(record, message);
    case In::kAbort: return Abort(record);
    case In::kCallStarted:
    case In::kPickedUp: return Move(record, IdleState::kWatching, IdleState::kSuspended);
    case In::kCallEnded: return Move(record, IdleState::kSuspended, IdleState::kWatching);
    case In::kRing:
      if (watching) return Ring(record, message);
      break;
    case In::kDigit:
      if (watching) return Digit(record, message);
      break;
    case In::kLineReady:
      if (watching) return LineReady(record, message);
      break;
    case In::kLineOff:
      if (watching) return LineOff(record);
      break;
    case In::kDigitsReceived:
      if (watching) return TrunkDigitGap(record, kAfterTrunkDigitsTicks);
      break;
    case In::kCollectedDigit:
      // A trunk digit after idle answering's pick-up gives the caller more time; an outbound
      // call's digit gives none.
      if (watching && !message.callInProgress) return TrunkDigitGap(record, kTrunkDigitTicks);
      break;
    case In::kWatchEnded: return WatchEnded(record);
    case In::kLineTaken: return LineTaken(record, message);
    case In::kLineFreed: return LineFreed(record);
  }
  return Stay(record);
}

std::vector<std::string> Describe(const IdleStep& step) {
  std::vector<std::string> out;
  for (const IdleTimerAction& t : step.timers) {
    switch (t.kind) {
      case Timer::kStopWatch: out.push_back("StopWatch"); break;
      case Timer::kReadyWatch: out.push_back("ReadyWatch(" + std::to_string(t.ticks) + ")"); break;
      case Timer::kRestartWatch:
        out.push_back("RestartWatch(" + std::to_string(t.ticks) + ")");
        break;
      case Timer::kStartWatch: out.push_back("StartWatch"); break;
      case Timer::kTrunkDigitGap:
        out.push_back("TrunkDigitGap(" + std::to_string(t.ticks) + ")");
        break;
    }
  }
  for (const IdleAction& a : step.actions) {
    const std::string clear = a.autoClearDigits ? ",clear" : "";
    switch (a.kind) {
      case Act::kPickUp: out.push_back("PickUp(" + std::to_string(a.value) + clear + ")"); break;
      case Act::kDetectionType:
        out.push_back("DetectionType(" + std::to_string(a.value) + ")");
        break;
      case Act::kCancelDigits: out.push_back("CancelDigits"); break;
      case Act::kCollectTrunkDigits:
        out.push_back("CollectTrunkDigits(" + std::to_string(a.value) + clear + ")");
        break;
      case Act::kCallerId: out.push_back("OnCallerID(" + a.text + ")"); break;
    }
  }
  return out;
}

}  // namespace tellan::calls
