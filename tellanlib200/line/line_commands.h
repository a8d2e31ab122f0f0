#pragma once
// How line control reaches a board: one command on a port's channel, or a board-wide setting on
// channel 0 of every board, board 0 first. Commands are fire and forget.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/library.h"

namespace tellan::line {

// Queues `code` with `data` on the channel of `port`. False when nothing was queued: the
// library has no SharedBlock (not running), the port is not one of 1..PortsCount, or the
// channel's CommandFifo is full.
bool SendToPort(Library& library, int port, CommandCode code, std::span<const std::uint16_t> data);
bool SendToPort(Library& library, int port, CommandCode code,
                std::initializer_list<std::uint16_t> data = {});

// A board-wide setting: channel 0 of boards 0 .. cardCount - 1, in that order. `library` is
// null while the caller does not run the library: then nothing is sent. A full FIFO on one board
// is ignored (the setting goes out with the next command of its kind).
void SendToEveryBoard(Library* library, CommandCode code,
                      std::initializer_list<std::uint16_t> data = {});

}  // namespace tellan::line
