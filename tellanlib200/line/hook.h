#pragma once
// Taking a port off and on hook, and the port's telephone set and microphone paths.
//
// PickUp and HangUp tell idle answering that the line was taken or freed (the IdleHooks of
// sequence_hooks.h); what it does then is its own business. The port is one the caller has
// checked (1..PortsCount); a full CommandFifo drops the command, and the functions still
// return 0.
#include <cstdint>

#include "tellanlib200/channel/library.h"

namespace tellan::line {

// Off hook: command 0x102, then idle answering is told the line is taken (IdleHooks::LineTaken).
// Unless it reports the pick-up itself (after the trunk digits), pickUpTimer runs with
// pauseAfterPickUp / 100 ticks and brings pmAfterPickUp (OnAfterPickUp) whether or not the card
// took the command; a negative pause counts as 0. offHook is set.
int16_t PickUp(Library& library, int port, int32_t pauseAfterPickUp, bool autoClearDigits);

// On hook: command 0x83, with hangUpGuard raised for 5 ticks so the card's line-off that
// follows is not reported. The line's inUse and offHook clear; a digit request ends silently
// (collection off, its timers and pickUpTimer stopped, no event, portStatus left as it is);
// pulse detection goes off; then idle answering is told the line is free (IdleHooks::LineFreed).
int16_t HangUp(Library& library, int port);

// The telephone set (0x8B / 0x8C) and microphone (0x8D / 0x8E) paths; no state is kept.
int16_t PhoneOn(Library& library, int port);
int16_t PhoneOff(Library& library, int port);
int16_t MicOn(Library& library, int port);
int16_t MicOff(Library& library, int port);

}  // namespace tellan::line
