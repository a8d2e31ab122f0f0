#pragma once
// The PortTable values that start-up, restart and shutdown give a port. Each function takes
// libraryLock for the fields the event reader also touches (the timers included: the reader
// re-arms some of them).
#include "tellanlib200/channel/library.h"

namespace tellan {

// Start-up: hook, digit, play, record and sample state cleared, port status spNone, list
// positions -1, detection type DTMF, answer threshold 4, play and record format = FileFormat,
// the eleven timers stopped with their start periods.
void ApplyPortStartValues(Library& library, int port);

// hangUpTimer period 5, hangUpGuard set, hangUpTimer started: the line-off report that follows
// the hang-up the start (or restart) sends is swallowed.
void ArmHangUpGuard(Library& library, int port);

// Restart: every timer of the port stopped except hangUpTimer.
void StopTimersForRestart(Library& library, int port);
// Restart: port status spNone, recording, playing and stop request cleared, list positions -1,
// digit buffer emptied, detection type DTMF, the channel's playState kNone.
void ApplyPortRestartValues(Library& library, int port);

// Shutdown: every port's timers back to their unused state (stopped, no period).
void DeleteAllPortTimers(Library& library);

}  // namespace tellan
