#pragma once
// Ending a file play before its end: the one routine behind a terminating digit (event reader),
// StopPlayFile, ForcePlay and the lists.
#include <cstdint>

#include "tellanlib200/channel/library.h"

namespace tellan {

// With libraryLock held. Tells the card to stop (a full command FIFO leaves the card playing out
// what the ring holds; the play is over on this side all the same), closes the file, abandons a
// running play list or phrase list and reports pmPlayStop with `stopStatus` for this play.
// ssDigitReceived (the reader) also ends the digit collection and leaves the port idle at once;
// any other status (ssStopped) leaves the play stopping until the dispatcher handles its stop.
void EndPlay(Library& library, int port, int16_t stopStatus);

}  // namespace tellan
