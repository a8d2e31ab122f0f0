/*
 * A port number becomes a card and channel for a single command, while a board-wide setting goes
 * out once per board; without a SharedBlock neither queues anything.
 */
#include "tellanlib200/line/line_commands.h"

#include "tellanlib200/channel/command_queue.h"

namespace tellan::line {

bool SendToPort(Library& library, int port, CommandCode code, std::span<const std::uint16_t> data) {
  // Both tests come first because the lines below dereference the block and resolve the port.
  if (!library.block || !library.ports.Contains(port)) return false;
  const PortAddress at = library.ports.ResolvePort(port);
  return EnqueueCommand(library.libraryLock, *library.block, at.card, at.channel, code, data);
}

bool SendToPort(Library& library, int port, CommandCode code,
                std::initializer_list<std::uint16_t> data) {
  // The list's backing array outlives this call, so the span needs no copy.
  return SendToPort(library, port, code, std::span<const std::uint16_t>(data.begin(), data.size()));
}

void SendToEveryBoard(Library* library, CommandCode code,
                      std::initializer_list<std::uint16_t> data) {
  if (library == nullptr || !library->block) return;
  EnqueueOnEveryBoard(library->libraryLock, *library->block, library->ports.cardCount, code, data);
}

}  // namespace tellan::line
