#pragma once
// What a shutdown does to the plays and recordings still running: no event is fired any more,
// but no file is left half done. Every recording gets its final header and is closed, every play
// file is closed, the GSM codec states are released.
#include "tellanlib200/channel/library.h"

namespace tellan::voice {

// Call once the event reader has stopped (after the shutdown released the boards). Takes
// libraryLock.
void EndStreams(Library& library);

}  // namespace tellan::voice
