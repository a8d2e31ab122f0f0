#include "tellanlib200/line/hook.h"

#include <algorithm>
#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/digit_collection.h"
#include "tellanlib200/line/line_commands.h"

namespace tellan::line {
namespace {

// The card reports line-off shortly after going on hook; that report is the library's own doing
// and is swallowed for this many ticks.
constexpr int32_t kHangUpGuardTicks = 5;

}  // namespace

int16_t PickUp(Library& library, int port, int32_t pauseAfterPickUp, bool autoClearDigits) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return 3;
  // A negative pause would leave the countdown below zero, where it never runs out and
  // OnAfterPickUp would never come; it means "no pause".
  const int32_t pause = std::max(pauseAfterPickUp, 0);
  SendToPort(library, port, CommandCode::kPickUp);

  bool idleTakesLine = false;
  bool watchAfter = false;
  {
    std::lock_guard lock(library.libraryLock);
    watchAfter = entry->idleActive != 0 && entry->idleWatchAfter != 0;
    // With the trunk digits to collect, the pick-up is reported once they are in.
    if (!watchAfter) entry->pickUpTimer.Restart(MillisecondsToTicks(pause));
    idleTakesLine = entry->idleActive != 0 && entry->callInProgress == 0;
    if (idleTakesLine) entry->idleTimer.Stop();
  }
  if (idleTakesLine) {
    SetDetectionType(library, port, entry->savedDetectionType);
    if (watchAfter) {
      {
        std::lock_guard lock(library.libraryLock);
        entry->digitBuffer.clear();
        entry->digitRequest = {};
      }
      GetDigits(library, port, entry->idleMaxDigits, entry->idleTermDigits, pause,
                entry->idleTimeOut, autoClearDigits);
    }
  }
  std::lock_guard lock(library.libraryLock);
  entry->offHook = 1;
  return 0;
}

int16_t HangUp(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return 3;
  {
    std::lock_guard lock(library.libraryLock);
    if (entry->idleSuspended != 0) {
      entry->idleActive = 1;
      entry->idleSuspended = 0;
    }
    entry->hangUpTimer.Restart(kHangUpGuardTicks);
    entry->hangUpGuard = 1;
    entry->lineInUse = 0;
  }
  SendToPort(library, port, CommandCode::kHangUp);
  bool idleActive = false;
  {
    std::lock_guard lock(library.libraryLock);
    entry->offHook = 0;
    // A running digit request ends here without a report; portStatus keeps its value.
    entry->digitState = 0;
    entry->digitsTimer.Stop();
    entry->interDigitTimer.Stop();
    entry->pickUpTimer.Stop();
    idleActive = entry->idleActive != 0;
    if (idleActive) entry->ringCounter = 0;
  }
  DisablePulseDetection(library, port);
  if (idleActive) SetDetectionType(library, port, entry->idleFormat == wtMFP ? dtMFP : dtDTMF);
  return 0;
}

int16_t PhoneOn(Library& library, int port) {
  SendToPort(library, port, CommandCode::kPhoneOn);
  return 0;
}

int16_t PhoneOff(Library& library, int port) {
  SendToPort(library, port, CommandCode::kPhoneOff);
  return 0;
}

int16_t MicOn(Library& library, int port) {
  SendToPort(library, port, CommandCode::kMicOn);
  return 0;
}

int16_t MicOff(Library& library, int port) {
  SendToPort(library, port, CommandCode::kMicOff);
  return 0;
}

}  // namespace tellan::line
