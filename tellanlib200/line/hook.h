#pragma once
// Taking a port off and on hook, and the port's telephone set and microphone paths.
//
// PickUp and HangUp also serve idle answering (its fields in the PortEntry: idleActive,
// idleSuspended, idleWatchAfter, idleFormat, idleMaxDigits, idleTermDigits, idleTimeOut,
// savedDetectionType) and respect an outbound call (callInProgress). The port is one the
// caller has checked (1..PortsCount); a full CommandFifo drops the command, and the functions
// still return 0.
#include <cstdint>

#include "tellanlib200/channel/library.h"

namespace tellan::line {

// Off hook: command 0x102. Unless idle answering waits for trunk digits after its pick-up
// (idleActive with idleWatchAfter), pickUpTimer runs with pauseAfterPickUp / 100 ticks and
// brings pmAfterPickUp (OnAfterPickUp) whether or not the card took the command; a negative
// pause counts as 0. While idle answering runs and no call is in progress: idleTimer stops, the
// detection type from before idle answering comes back, and with idleWatchAfter the buffer and
// request are emptied and a request for the trunk digits starts (idleMaxDigits,
// idleTermDigits, the pause as first-digit time-out, idleTimeOut between digits). offHook = 1.
int16_t PickUp(Library& library, int port, int32_t pauseAfterPickUp, bool autoClearDigits);

// On hook: command 0x83, with hangUpGuard raised for 5 ticks so the card's line-off that
// follows is not reported. Suspended idle answering resumes; lineInUse and offHook clear; a
// digit request ends silently (digitState 0, its timers and pickUpTimer stopped, no event,
// portStatus left as it is); pulse detection goes off; with idle answering active the ring
// counter restarts and the detection type follows its watch type (MFP for wtMFP, else DTMF).
int16_t HangUp(Library& library, int port);

// The telephone set (0x8B / 0x8C) and microphone (0x8D / 0x8E) paths; no state is kept.
int16_t PhoneOn(Library& library, int port);
int16_t PhoneOff(Library& library, int port);
int16_t MicOn(Library& library, int port);
int16_t MicOff(Library& library, int port);

}  // namespace tellan::line
