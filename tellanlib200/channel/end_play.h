#pragma once
// Ending a file play before its end: the one routine behind a terminating digit (event reader),
// StopPlayFile, ForcePlay and the lists.
#include <cstdint>

#include "tellanlib200/channel/library.h"

namespace tellan {

// With libraryLock held. Tells the card to stop (a full command FIFO leaves the card playing out
// what the ring holds; the play is over on this side all the same), lets go of the file (it is
// closed without libraryLock: CloseEndedPlayFile, or the reader's next turn at the channel),
// abandons a running play list or phrase list and reports pmPlayStop with `stopStatus` for this
// play. ssDigitReceived (the reader) also ends the digit collection and leaves the port idle at
// once; any other status (ssStopped) leaves the play stopping until the dispatcher handles its
// stop.
void EndPlay(Library& library, int port, int16_t stopStatus);

// Closes the file of a play that has ended on this side, when the calling thread may: it holds
// neither libraryLock nor waits for the port's files (the reader may be working on them). When
// it may not, the reader is woken and closes the file in its turn at the channel.
void CloseEndedPlayFile(Library& library, int port);

}  // namespace tellan
