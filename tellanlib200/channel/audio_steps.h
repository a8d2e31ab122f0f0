#pragma once
// The audio steps of one channel: what the event reader's pass does for a channel right after
// taking its card event. They move sound between play files or the sample queue to the card and
// the play ring, and between the record ring and record files or the sample queue to the
// application, in this order: samples to the card (sample_stream.h), the file play
// (play_stream.h), the file recording (record_stream.h), samples to the application
// (sample_stream.h). The reader runs them (event_reader.cpp) with libraryLock released for the
// work on the port's files (port_files.h).
//
// A port streaming samples to the card plays no file (its playState belongs to the stream).
#include <chrono>

#include "tellanlib200/channel/library.h"

namespace tellan {

// How soon the channel's audio steps want the next pass: zero when a pass now would move sound
// (a ring with room and sound to put, recorded entries waiting), the time until the samples to
// the card run low, or `idle` when only the card (its interrupt) can bring them work. Called by
// the event reader at the end of its pass, libraryLock held.
std::chrono::milliseconds AudioStepsDue(Library& library, int card, int channel,
                                        std::chrono::milliseconds idle);

}  // namespace tellan
