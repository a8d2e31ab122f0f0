#include "tellanlib200/channel/periodic_timer.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "tellanlib200/channel/tx_enums.h"

namespace tellan {
namespace {

using TimerAction = void (*)(Library& library, PortEntry& entry, int port);

struct TimerRow {
  PortTimer PortEntry::*timer;
  TimerAction action;
  bool reloads;  // restarted instead of stopped when it runs out
};

// The eleven timers of a port, in the order a tick serves them, with their actions.
constexpr std::array<TimerRow, 11> kTimerTable{{
    // idleTimer: the watch of an incoming call ends (caller identification, ring count); nothing
    // is posted.
    {&PortEntry::idleTimer,
     [](Library& l, PortEntry& e, int port) {
       e.digits.collection.Set(DigitCollection::kOff);
       l.IdleHook().WatchEnded({l, e, port});
     },
     false},
    {&PortEntry::digitsTimer,
     [](Library& l, PortEntry& e, int port) {
       e.interDigitTimer.Stop();
       e.digits.collection.Set(DigitCollection::kOff);
       l.Report(port, pmDigitsDone, edDigitTimeOut);
     },
     false},
    {&PortEntry::interDigitTimer,
     [](Library& l, PortEntry& e, int port) {
       e.digitsTimer.Stop();
       e.digits.collection.Set(DigitCollection::kOff);
       l.Report(port, pmDigitsDone, edInterDigitTimeOut);
     },
     false},
    // recordTimer paces OnRecording for as long as the recording runs.
    {&PortEntry::recordTimer,
     [](Library& l, PortEntry& e, int port) {
       if (e.record.stream.Is(RecordStream::kPaused)) return;
       ++e.record.ticks;
       l.Report(port, pmRecordTick, e.record.ticks);
     },
     true},
    {&PortEntry::dialTimer,
     [](Library& l, PortEntry&, int port) { l.Report(port, pmAfterDial, 0); }, false},
    {&PortEntry::flashTimer,
     [](Library& l, PortEntry&, int port) { l.Report(port, pmAfterFlash, 0); }, false},
    {&PortEntry::pickUpTimer,
     [](Library& l, PortEntry&, int port) { l.Report(port, pmAfterPickUp, 0); }, false},
    {&PortEntry::hangUpTimer, [](Library&, PortEntry& e, int) { e.line.hangUpGuard = false; },
     false},
    // callTimer: what running out means is the outbound call's business.
    {&PortEntry::callTimer,
     [](Library& l, PortEntry& e, int port) {
       l.CallHook().CallTimerRanOut({l, e, port});
     },
     false},
    // itemTimer releases the next play-list item or phrase; a menu whose message is the play
    // list counts as playing from its first item on.
    {&PortEntry::itemTimer,
     [](Library& l, PortEntry& e, int port) {
       l.MenuHook().ItemTimerRanOut({l, e, port});
       l.Report(port, pmPlayItem, 0);
     },
     false},
    {&PortEntry::ringTimer, [](Library& l, PortEntry&, int port) { l.Report(port, pmRing, 0); },
     false},
}};

void LookAtHeartbeats(Library& library) {
  if (!library.block) return;
  const int boards = std::min(library.ports.cardCount, kMaxBoards);
  for (int card = 0; card < boards; ++card) {
    const uint32_t heartbeat = library.block->Heartbeat(card);
    uint32_t& saved = library.savedHeartbeat[static_cast<size_t>(card)];
    if (heartbeat == saved) {
      library.Report(card * library.ports.channelsPerCard + 1, pmError, 1);
    } else {
      saved = heartbeat;
    }
  }
}

// Every board is looked at every kHeartbeatCountdown + 1 ticks (the countdown is reloaded and
// counted down in the tick of the look); one whose counter has not moved since the previous
// look is reported at each look until it moves again.
void WatchHeartbeats(Library& library) {
  if (library.heartbeatCountdown < 0) {
    library.heartbeatCountdown = kHeartbeatCountdown;
    LookAtHeartbeats(library);
  }
  if (library.heartbeatCountdown >= 0) --library.heartbeatCountdown;
}

void ServePortTimers(Library& library, PortEntry& entry, int port) {
  for (const TimerRow& row : kTimerTable) {
    PortTimer& timer = entry.*row.timer;
    if (!timer.Running()) continue;
    if (timer.remaining != 0) {
      --timer.remaining;
      continue;
    }
    if (row.reloads) {
      timer.Start();
    } else {
      timer.Stop();
    }
    row.action(library, entry, port);
  }
}

}  // namespace

void RunPeriodicTick(Library& library) {
  WatchHeartbeats(library);
  const PortMap ports = library.ports;
  for (int card = 0; card < ports.cardCount; ++card) {
    for (int channel = 0; channel < ports.channelsPerCard; ++channel) {
      const int port = ports.PortIndex(card, channel) + 1;
      PortEntry* const entry = library.Port(port);
      if (entry == nullptr) continue;
      std::lock_guard lock(library.libraryLock);
      ServePortTimers(library, *entry, port);
    }
  }
}

void StartPeriodicTimer(Library& library, MessageLoop& loop) {
  if (library.periodicTimer != TimerId::kNone) return;
  library.periodicTimer = loop.SetTimer(kTickInterval, [&library] { RunPeriodicTick(library); });
}

void StopPeriodicTimer(Library& library, MessageLoop& loop) {
  if (library.periodicTimer == TimerId::kNone) return;
  loop.KillTimer(library.periodicTimer);
  library.periodicTimer = TimerId::kNone;
}

void SetTimerStartPeriods(PortEntry& entry) {
  for (const TimerRow& row : kTimerTable) (entry.*row.timer).period = 10;
  entry.callTimer.period = 30;
  entry.hangUpTimer.period = 2;
  entry.ringTimer.period = 1;
}

}  // namespace tellan
