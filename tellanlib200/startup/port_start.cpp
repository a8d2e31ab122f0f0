/*
 * Puts the per-port records of the library's port table into a known state when the library
 * starts, a board restarts or everything shuts down. At a start the values go in first and the
 * hang-up guard is armed afterwards, since the start values clear the guard and stop its timer.
 * Each entry point takes libraryLock itself, so the caller must not hold it, and those given a
 * port number do nothing when it has no entry.
 */
#include "tellanlib200/startup/port_start.h"

#include <array>
#include <mutex>

#include "tellanlib200/channel/periodic_timer.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan {

namespace {

// Pointers to members let one loop serve the timers of whichever entry it is given; a timer left
// out here would be neither stopped nor reset.
constexpr std::array kPortTimers = {
    &PortEntry::idleTimer,   &PortEntry::digitsTimer, &PortEntry::interDigitTimer,
    &PortEntry::recordTimer, &PortEntry::dialTimer,   &PortEntry::flashTimer,
    &PortEntry::pickUpTimer, &PortEntry::hangUpTimer, &PortEntry::callTimer,
    &PortEntry::itemTimer,   &PortEntry::ringTimer,
};

constexpr int32_t kStartHangUpGuardTicks = 5;

// What a start and a restart both give a port: idle, no digits, nothing played or recorded,
// DTMF detection. (The sequences reset their own records: LifecycleHost::ResetPortRecords.)
void ClearActivity(PortEntry& entry) {
  // The caller holds libraryLock.
  entry.line.portStatus = spNone;
  entry.digits.buffer.clear();
  entry.line.detectionType = dtDTMF;
  entry.play.stream.Set(PlayStream::kIdle);
  entry.record.stream.Set(RecordStream::kIdle);
  entry.play.stopRequest = 0;
}

}  // namespace

void ApplyPortStartValues(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  ClearActivity(*entry);
  entry->line.offHook = false;
  entry->line.hangUpGuard = false;
  // The lines are on hook and nothing has been reported on them yet.
  entry->line.inUse = false;
  entry->line.readyReported = false;
  entry->digits.collection.Set(DigitCollection::kOff);
  entry->line.answerThreshold = 4;
  entry->play.format = library.fileFormat;
  entry->record.format = library.fileFormat;
  entry->samples.toApp = 0;
  entry->samples.toCard = 0;
  entry->samples.appQueue.Clear();
  entry->samples.cardQueue.Clear();
  entry->samples.sequence = 0;
  entry->samples.pump.Set(AppPump::kNormal);
  entry->samples.reportCounter = 0;
  for (PortTimer PortEntry::*timer : kPortTimers) (entry->*timer).Stop();
  // Needed after an earlier start too: ArmHangUpGuard leaves hangUpTimer with its own period of 5
  // ticks.
  SetTimerStartPeriods(*entry);
}

void ArmHangUpGuard(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  entry->hangUpTimer.period = kStartHangUpGuardTicks;
  entry->line.hangUpGuard = true;
  entry->hangUpTimer.Start();
}

void StopTimersForRestart(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  for (PortTimer PortEntry::*timer : kPortTimers) {
    // The hang-up timer runs on, so a guard already armed keeps its countdown.
    if (timer != &PortEntry::hangUpTimer) (entry->*timer).Stop();
  }
}

void ApplyPortRestartValues(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  ClearActivity(*entry);
  // Without a shared block there is no playState to write, but the port's own record is still
  // reset.
  if (library.block) {
    const PortAddress at = library.ports.ResolvePort(port);
    library.block->SetPlayState(at.card, at.channel, PlayState::kNone);
  }
}

void DeleteAllPortTimers(Library& library) {
  std::lock_guard lock(library.libraryLock);
  for (PortEntry& entry : library.portTable) {
    // A fresh PortTimer loses its period as well, so the next start has to set the periods again.
    for (PortTimer PortEntry::*timer : kPortTimers) entry.*timer = PortTimer{};
  }
}

}  // namespace tellan
