#pragma once
// Streaming a file play into a channel's play ring: the event reader's play step for one channel,
// run in its locked pass while the channel's playState is not 0.
//
// Each pass reads one chunk from the play file (1600 mu-law bytes, 1600 linear samples, or one
// GSM frame), turns it into 16-sample PlayEntries and queues them. A chunk is read only while
// more than 20 ring places are free, so that the closing silence fits when the read finds the
// end of the file. The card is told to start (command 0x100) once at least 50 entries (100 ms) were
// waiting when a pass began, at the end of a short file, and with every GSM frame. At the end of
// the file 20 silent entries follow, the file is closed and playState becomes kEndOfFile; the
// card's play-finished event (0x26) then ends the play. A full ring keeps the chunk's position, so
// no sound is lost. The reader makes passes back to back only while the ring has room for what the
// play has to put (PlayStreamHasWork); a full ring waits for the card to play some of it.
//
// playState: 4 started -> (1 chunk queued <-> 3 ring was full)* -> 2 end of file -> 0.
//
// The file is read without libraryLock (port_files.h), so the step runs in three parts, all
// with the port's files lock held: BeginPlayStep (libraryLock held) finds whether a chunk is to
// be read, ReadPlayChunk (libraryLock released) reads it, EndPlayStep (libraryLock held) queues
// it or ends the file.
#include "tellanlib200/channel/library.h"

namespace tellan {

// Entries of the closing silence queued after the last of a file.
inline constexpr int kClosingSilenceEntries = 20;
// A waiting sound of 100 ms makes the card start playing.
inline constexpr int kStartPlayFill = 50;
// A chunk is read only while more than this many ring places are free: room for the closing
// silence.
inline constexpr int kChunkReadRoom = kClosingSilenceEntries;

// What the first part of a play step found, for the other two.
struct PlayStep {
  bool active = false;      // a file play streams on the channel
  bool wantsChunk = false;  // its next chunk is due
  bool readChunk = false;   // ... and the ring has room for it: the file is read
  int fill0 = 0;            // entries in the play ring when the step began
};

// The play step of board `card`, channel `channel` (port entry `entry`, files `files`).
// BeginPlayStep and EndPlayStep with libraryLock held, ReadPlayChunk without it. EndPlayStep
// returns false when the GSM frame's last entry did not fit the ring: the board's other
// channels then wait for the next pass.
PlayStep BeginPlayStep(Library& library, PortEntry& entry, int card, int channel);
void ReadPlayChunk(PortFiles& files, const PlayStep& step) TELLAN_REQUIRES(files.lock);
bool EndPlayStep(Library& library, PortEntry& entry, PortFiles& files, int card, int channel,
                 const PlayStep& step) TELLAN_REQUIRES(files.lock);

// True when a pass now would move the play on: a chunk (a GSM frame) to read and more than 20
// free places, or the rest of a chunk and a free place. A full ring waits for the card to play
// some of it (the card interrupts every 40 ms while it plays), the end of the file for the
// card's play-finished event. Call with libraryLock held.
bool PlayStreamHasWork(const SharedBlock& block, const PortEntry& entry, int card, int channel);

}  // namespace tellan
