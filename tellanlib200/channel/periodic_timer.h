#pragma once
// The periodic timer: every 79 ms, one tick on the control's thread (a window-less thread timer
// of its MessageLoop). All the library's time-outs and pauses are counted in these ticks by the
// ports' eleven PortTimers; when one runs out the tick does its action, mostly posting a
// PortMessage so the dispatcher carries on. The tick also watches each board's heartbeat and
// reports a board whose counter stopped.
//
// Threads: everything here runs on the control's thread. A tick takes libraryLock for its
// per-port work, since the event reader arms and stops the same timers in its passes.
#include <chrono>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/platform/message_loop.h"

namespace tellan {

inline constexpr std::chrono::milliseconds kTickInterval{79};
// The heartbeat countdown's start value. A tick that finds it below 0 reloads it and looks at
// the boards, and every tick counts it down, so the looks come every kHeartbeatCountdown + 1
// ticks (the first on tick kHeartbeatCountdown + 2 after the control is made).
inline constexpr int32_t kHeartbeatCountdown = 50;

// Installs the 79 ms timer on `loop` (the control's loop) and keeps its id in the library.
// A second call while it runs does nothing.
void StartPeriodicTimer(Library& library, MessageLoop& loop);
// Removes it. Safe when it is not running.
void StopPeriodicTimer(Library& library, MessageLoop& loop);

// One tick: the heartbeat watch, then every port's timers in their fixed order. (The timer's
// procedure; tests may call it directly.)
void RunPeriodicTick(Library& library);

// The periods every port's timers start with, in ticks (start-up sets them; methods replace
// them later): ringTimer 1, hangUpTimer 2, callTimer 30, every other one 10.
void SetTimerStartPeriods(PortEntry& entry);

}  // namespace tellan
