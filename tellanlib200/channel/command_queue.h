#pragma once
// Queueing commands on a channel's CommandFifo: the one way the library asks a board for
// anything. Commands are fire and forget; a full FIFO is not waited on, the caller decides
// (Dial tries once more, SetRecordGain and SetConferenceGain return 1, the others ignore it).
#include <cstdint>
#include <initializer_list>
#include <span>

#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellanlib200/platform/recursive_lock.h"

namespace tellan {

// Queues one command on board `card`, channel `channel`, under `libraryLock` (recursive, so the
// event reader thread may call this inside its pass). The slot is written first (code, count,
// the given words; its other words keep what an earlier command left), then the write index
// moves and publishes it to the card side. Returns false, writing nothing, when the FIFO is
// full (14 commands wait), when more than 30 data words are given, or when the board or
// channel lies outside the block.
bool EnqueueCommand(RecursiveLock& libraryLock, SharedBlock& block, int card, int channel,
                    CommandCode code, std::span<const std::uint16_t> data);
bool EnqueueCommand(RecursiveLock& libraryLock, SharedBlock& block, int card, int channel,
                    CommandCode code, std::initializer_list<std::uint16_t> data = {});

// A board-wide setting: the command goes to channel 0 of boards 0 .. cardCount - 1, in that
// order. A full FIFO on one board does not keep it from the others. True when every board
// took it.
bool EnqueueOnEveryBoard(RecursiveLock& libraryLock, SharedBlock& block, int cardCount,
                         CommandCode code, std::span<const std::uint16_t> data);
bool EnqueueOnEveryBoard(RecursiveLock& libraryLock, SharedBlock& block, int cardCount,
                         CommandCode code, std::initializer_list<std::uint16_t> data = {});

}  // namespace tellan
