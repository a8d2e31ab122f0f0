#include "tellanlib200/line/hook.h"

#include <algorithm>
#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/line_commands.h"
#include "tellanlib200/line/line_results.h"

namespace tellan::line {
namespace {

// The card reports line-off shortly after going on hook; that report is the library's own doing
// and is swallowed for this many ticks.
constexpr int32_t kHangUpGuardTicks = 5;

}  // namespace

int16_t PickUp(Library& library, int port, int32_t pauseAfterPickUp, bool autoClearDigits) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  // A negative pause would leave the countdown below zero, where it never runs out and
  // OnAfterPickUp would never come; it means "no pause".
  const int32_t pause = std::max(pauseAfterPickUp, 0);
  SendToPort(library, port, CommandCode::kPickUp);

  // Idle answering that watches the port takes the line itself; collecting the trunk digits,
  // it reports the pick-up once they are in.
  const bool reportedByIdle =
      library.IdleHook().LineTaken(ContextOf(library, port), pause, autoClearDigits);
  std::lock_guard lock(library.libraryLock);
  if (!reportedByIdle) entry->pickUpTimer.Restart(MillisecondsToTicks(pause));
  entry->line.offHook = true;
  return kDone;
}

int16_t HangUp(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  {
    std::lock_guard lock(library.libraryLock);
    entry->hangUpTimer.Restart(kHangUpGuardTicks);
    entry->line.hangUpGuard = true;
    entry->line.inUse = false;
  }
  SendToPort(library, port, CommandCode::kHangUp);
  {
    std::lock_guard lock(library.libraryLock);
    entry->line.offHook = false;
    // A running digit request ends here without a report; portStatus keeps its value.
    entry->digits.collection.Set(DigitCollection::kOff);
    entry->digitsTimer.Stop();
    entry->interDigitTimer.Stop();
    entry->pickUpTimer.Stop();
  }
  DisablePulseDetection(library, port);
  // A call still waiting on the line (its pick-up, its tones) would wait in vain.
  library.CallHook().LineHungUp(ContextOf(library, port));
  // Idle answering suspended by an earlier pick-up watches the free line again.
  library.IdleHook().LineFreed(ContextOf(library, port));
  return kDone;
}

int16_t PhoneOn(Library& library, int port) {
  SendToPort(library, port, CommandCode::kPhoneOn);
  return kDone;
}

int16_t PhoneOff(Library& library, int port) {
  SendToPort(library, port, CommandCode::kPhoneOff);
  return kDone;
}

int16_t MicOn(Library& library, int port) {
  SendToPort(library, port, CommandCode::kMicOn);
  return kDone;
}

int16_t MicOff(Library& library, int port) {
  SendToPort(library, port, CommandCode::kMicOff);
  return kDone;
}

}  // namespace tellan::line
