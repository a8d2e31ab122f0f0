#pragma once
// A board's interrupt. The kit does the interrupt work itself: at each interrupt it calls the
// kernel plug-in with message 555 and the board index, and the plug-in sets cardSignal. The
// library only has to keep a wait pending in the kit while the interrupt is enabled, which the
// board's interrupt wait thread does.
//
// The wait thread is a real thread in either runtime: it blocks inside the kit (IntWait), which
// no simulated step may do, and it touches no library data, so it cannot make a simulated run
// less deterministic. Each wait is made on a kit handle opened for that one request and closed
// after it, as the kit wants for blocking requests. The thread ends when a wait reports the
// interrupt stopped, or when no kit handle can be opened (then nothing can be waited on; the
// kit still delivers the interrupts to the plug-in).
//
// Threads: Enable and Disable on the control's thread.
#include "tellanlib200/board/board_handle.h"
#include "tellanlib200/board/library_kit.h"

namespace tellan {

// Enables the board's interrupt with the kernel plug-in as its handler (level-sensitive, no
// transfer commands, plug-in call {plug-in, 555, boardIndex}) on the library's kit handle, then
// starts the wait thread and lets the bridge pass the interrupt (box PCI: bits 8 and 11 of 0x68;
// single-line PCI: bits 0 and 6 of 0x4C). Does nothing when the board does not use its
// interrupt or it is enabled already. When the kit refuses, no thread starts and the bridge is
// not touched. Returns whether the interrupt is enabled now.
bool EnableBoardInterrupt(BoardHandle& board, int boardIndex, const LibraryKit& library);

// When the interrupt is enabled: disables it in the kit (which ends the pending wait), waits for
// the wait thread to end and forgets it. Safe when not enabled.
void DisableBoardInterrupt(BoardHandle& board);

bool BoardInterruptEnabled(const BoardHandle& board);

}  // namespace tellan
