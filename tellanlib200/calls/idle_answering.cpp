/*
 * Turns what happens on a port into an IdleMessage and runs it through Apply. Apply adds the
 * line's facts, stores the resulting record and sets the timers under libraryLock, then carries
 * out the line actions with the lock released. Methods and hooks pass no event sink while
 * dispatcher steps pass theirs, so OnCallerID comes only from a step. Configure and Reset write
 * the record directly.
 */
#include "tellanlib200/calls/idle_answering.h"

#include <mutex>

#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/digit_collection.h"
#include "tellanlib200/line/hook.h"

namespace tellan::calls {
namespace {

using In = IdleInput;

// Max 0 means "no limit worth the name".
constexpr int16_t kUnlimitedDigits = 999;

// With libraryLock held.
void SetTimer(PortEntry& entry, const IdleTimerAction& t) {
  switch (t.kind) {
    case IdleTimerKind::kStopWatch: entry.idleTimer.Stop(); break;
    // The period kept here serves a later kStartWatch, for a digit that comes before the first
    // ring.
    case IdleTimerKind::kReadyWatch: entry.idleTimer.StopWithPeriod(t.ticks); break;
    case IdleTimerKind::kRestartWatch: entry.idleTimer.Restart(t.ticks); break;
    case IdleTimerKind::kStartWatch: entry.idleTimer.Start(); break;
    case IdleTimerKind::kTrunkDigitGap: entry.pickUpTimer.Restart(t.ticks); break;
  }
}

// Without libraryLock: the line operations take it for what they share.
void CarryOut(const PortContext& c, ControlEvents* events, const IdleRecord& settings,
              const IdleAction& a) {
  switch (a.kind) {
    case IdleActionKind::kPickUp:
      line::PickUp(c.library, c.port, a.value, a.autoClearDigits);
      break;
    case IdleActionKind::kDetectionType:
      line::SetDetectionType(c.library, c.port, static_cast<int16_t>(a.value));
      break;
    case IdleActionKind::kCancelDigits: line::CancelGetDigits(c.library, c.port); break;
    case IdleActionKind::kCollectTrunkDigits:
      // Digits still buffered from before would otherwise count as trunk digits.
      line::ForgetDigits(c.library, c.port);
      line::GetDigits(c.library, c.port, settings.maxDigits, settings.termDigits, a.value,
                      settings.timeOut, a.autoClearDigits);
      break;
    case IdleActionKind::kCallerId:
      if (events != nullptr) events->OnCallerID(static_cast<int16_t>(c.port), a.text);
      break;
  }
}

}  // namespace

bool IdleAnswering::Apply(const PortContext& c, ControlEvents* events, IdleMessage message) {
  IdleRecord& r = Record(c.port);
  IdleStep step;
  {
    std::lock_guard lock(c.library.libraryLock);
    // Read under the same lock as the transition, so the decision and the stored record rest on
    // the same facts.
    message.offHook = c.entry.line.offHook;
    message.lineInUse = c.entry.line.inUse;
    message.detectionType = c.entry.line.detectionType;
    message.callInProgress = c.library.CallHook().InProgress(c);
    step = IdleTransition(r, message);
    r.state.Set(step.next);
    r.ringCounter = step.ringCounter;
    r.callerDigits = std::move(step.callerDigits);
    r.callerIdSent = step.callerIdSent;
    r.savedDetectionType = step.savedDetectionType;
    for (const IdleTimerAction& t : step.timers) SetTimer(c.entry, t);
  }
  // The record is already stored here, because a pick-up comes back into Apply through LineTaken
  // and must find the new state.
  for (const IdleAction& a : step.actions) CarryOut(c, events, r, a);
  return step.reportsPickUp;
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
  // A custom identification adds a digit only while fewer than maxDigits are held, so a kept 0
  // would drop each one.
  r.maxDigits = settings.maxDigits == 0 ? kUnlimitedDigits : settings.maxDigits;
  r.termDigits = settings.termDigits;
}

void IdleAnswering::Start(const PortContext& c) { Apply(c, nullptr, {.input = In::kStart}); }

void IdleAnswering::Abort(const PortContext& c) { Apply(c, nullptr, {.input = In::kAbort}); }

void IdleAnswering::SuspendForCall(const PortContext& c) {
  Apply(c, nullptr, {.input = In::kCallStarted});
}

// Runs no transition, so it neither sets timers nor acts on the line.
void IdleAnswering::Reset(int port) {
  IdleRecord& r = Record(port);
  IdleRecord fresh;
  fresh.format = r.format;
  r = std::move(fresh);
}

// ---- Hooks ----

void IdleAnswering::CollectedDigit(const PortContext& c) {
  Apply(c, nullptr, {.input = In::kCollectedDigit});
}

void IdleAnswering::WatchEnded(const PortContext& c) {
  Apply(c, nullptr, {.input = In::kWatchEnded});
}

// True tells the caller that the pick-up is reported later, after the trunk digits; this needs
// watchAfter and a watching port.
bool IdleAnswering::LineTaken(const PortContext& c, int32_t pauseMs, bool autoClearDigits) {
  return Apply(c, nullptr,
               {.input = In::kLineTaken, .autoClearDigits = autoClearDigits, .pauseMs = pauseMs});
}

void IdleAnswering::LineFreed(const PortContext& c) {
  Apply(c, nullptr, {.input = In::kLineFreed});
}

// ---- Steps ----

void IdleAnswering::Ring(const StepContext& c) {
  // With autoPickUp and ringCount 3, rings 1 and 2 only restart the watch and ring 3 picks up,
  // unless the line is already off hook.
  Apply(c, &c.events, {.input = In::kRing, .autoClearDigits = c.host.AutoClearDigits()});
}

void IdleAnswering::Digit(const StepContext& c, char digit) {
  // In wtDTMF the digits A, 1, 5, 5, 5, C collect as "A1555C"; the first two and the C are cut
  // off, and OnCallerID gets "555".
  Apply(c, &c.events, {.input = In::kDigit, .digit = digit});
}

void IdleAnswering::LineReady(const StepContext& c) {
  Apply(c, &c.events, {.input = In::kLineReady, .autoClearDigits = c.host.AutoClearDigits()});
}

void IdleAnswering::LineOff(const StepContext& c) { Apply(c, &c.events, {.input = In::kLineOff}); }

void IdleAnswering::DigitsReceived(const StepContext& c) {
  Apply(c, &c.events, {.input = In::kDigitsReceived});
}

// Suspends a watching port, so later rings and digits do nothing until it watches again, for
// example after LineFreed.
void IdleAnswering::PickedUp(const StepContext& c) {
  Apply(c, &c.events, {.input = In::kPickedUp});
}

void IdleAnswering::CallEnded(const StepContext& c) {
  Apply(c, &c.events, {.input = In::kCallEnded});
}

}  // namespace tellan::calls
