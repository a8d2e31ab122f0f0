#include "tellanlib200/startup/port_start.h"

#include <array>
#include <mutex>

#include "tellanlib200/channel/periodic_timer.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan {

namespace {

constexpr std::array kPortTimers = {
    &PortEntry::idleTimer,   &PortEntry::digitsTimer, &PortEntry::interDigitTimer,
    &PortEntry::recordTimer, &PortEntry::dialTimer,   &PortEntry::flashTimer,
    &PortEntry::pickUpTimer, &PortEntry::hangUpTimer, &PortEntry::callTimer,
    &PortEntry::itemTimer,   &PortEntry::ringTimer,
};

constexpr int32_t kStartHangUpGuardTicks = 5;

// What a start and a restart both give a port: idle, no digits, nothing played or recorded, no
// list running, DTMF detection.
void ClearActivity(PortEntry& entry) {
  entry.portStatus = spNone;
  entry.digitBuffer.clear();
  entry.detectionType = dtDTMF;
  entry.playing = 0;
  entry.recording = 0;
  entry.stopRequest = 0;
  entry.listIndex = -1;
  entry.phraseIndex = -1;
}

}  // namespace

void ApplyPortStartValues(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  ClearActivity(*entry);
  entry->offHook = 0;
  entry->hangUpGuard = 0;
  entry->digitState = 0;
  entry->answerThreshold = 4;
  entry->playFormat = library.fileFormat;
  entry->recordFormat = library.fileFormat;
  entry->sampleToApp = 0;
  entry->sampleToCard = 0;
  for (PortTimer PortEntry::*timer : kPortTimers) (entry->*timer).Stop();
  SetTimerStartPeriods(*entry);
}

void ArmHangUpGuard(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  entry->hangUpTimer.period = kStartHangUpGuardTicks;
  entry->hangUpGuard = 1;
  entry->hangUpTimer.Start();
}

void StopTimersForRestart(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  for (PortTimer PortEntry::*timer : kPortTimers) {
    if (timer != &PortEntry::hangUpTimer) (entry->*timer).Stop();
  }
}

void ApplyPortRestartValues(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  ClearActivity(*entry);
  if (library.block) {
    const PortAddress at = library.ports.ResolvePort(port);
    library.block->SetPlayState(at.card, at.channel, PlayState::kNone);
  }
}

void DeleteAllPortTimers(Library& library) {
  std::lock_guard lock(library.libraryLock);
  for (PortEntry& entry : library.portTable) {
    for (PortTimer PortEntry::*timer : kPortTimers) entry.*timer = PortTimer{};
  }
}

}  // namespace tellan
