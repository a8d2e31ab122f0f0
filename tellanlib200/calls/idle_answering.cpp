#include "tellanlib200/calls/idle_answering.h"

#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/digit_collection.h"

namespace tellan::calls {
namespace {

// The caller gets this many ticks for each trunk digit after idle answering's pick-up, and this
// many after the last one before the pick-up is reported.
constexpr int32_t kTrunkDigitTicks = 150;
constexpr int32_t kAfterTrunkDigitsTicks = 15;

}  // namespace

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
  if (takesLine) {
    line::SetDetectionType(c.library, c.port, r.savedDetectionType);
    if (watchAfter) {
      {
        std::lock_guard lock(c.library.libraryLock);
        c.entry.digits.buffer.clear();
        c.entry.digits.request = {};
      }
      line::GetDigits(c.library, c.port, r.maxDigits, r.termDigits, pauseMs, r.timeOut,
                      autoClearDigits);
    }
  }
  return watchAfter;
}

void IdleAnswering::LineFreed(const PortContext& c) {
  IdleRecord& r = Record(c.port);
  bool watching = false;
  {
    std::lock_guard lock(c.library.libraryLock);
    if (r.state == IdleState::kSuspended) r.state.Set(IdleState::kWatching);
    watching = r.state == IdleState::kWatching;
    if (watching) r.ringCounter = 0;
  }
  if (watching) line::SetDetectionType(c.library, c.port, r.format == wtMFP ? dtMFP : dtDTMF);
}

void IdleAnswering::DigitsReceived(const StepContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  if (Record(c.port).watchAfter) c.entry.pickUpTimer.Restart(kAfterTrunkDigitsTicks);
}

void IdleAnswering::PickedUp(const StepContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  IdleRecord& r = Record(c.port);
  if (r.state == IdleState::kWatching) r.state.Set(IdleState::kSuspended);
}

void IdleAnswering::SuspendForCall(const PortContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  IdleRecord& r = Record(c.port);
  if (r.state == IdleState::kWatching) r.state.Set(IdleState::kSuspended);
}

void IdleAnswering::CallEnded(const StepContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  IdleRecord& r = Record(c.port);
  if (r.state == IdleState::kSuspended) r.state.Set(IdleState::kWatching);
}

}  // namespace tellan::calls
