#include "tellanlib200/board/board_interrupt.h"

#include <string>
#include <system_error>

#include "tellanlib200/board/board_models.h"

namespace tellan {

namespace {

// The wait thread's loop. It works on its own copy of the interrupt record, so the control's
// thread may hand the board's record to IntDisable at any time.
void WaitForInterrupts(DriverKit& kit, InterruptRecord interrupt) {
  for (;;) {
    const KitHandle handle = kit.OpenDevice(kKitDeviceName);
    if (handle == kInvalidKitHandle) return;
    kit.IntWait(handle, interrupt);
    kit.CloseDevice(handle);
    // Arrived, interrupted (2) or anything else: wait again. Only "stopped" ends the loop.
    if (interrupt.stopped == kInterruptStopped) return;
  }
}

void PassInterruptInBridge(const BoardHandle& board) {
  if (board.boardType == kBoxPciType) {
    ChangeBridgeBits(board, plx9080::kInterruptControl, 32,
                     plx9080::kPciInterruptEnable | plx9080::kLocalInterruptEnable, 0);
  } else {
    ChangeBridgeBits(board, plx9050::kInterruptControl, 32,
                     plx9050::kLocalInterrupt1Enable | plx9050::kPciInterruptEnable, 0);
  }
}

}  // namespace

bool BoardInterruptEnabled(const BoardHandle& board) { return board.interruptThread != nullptr; }

bool EnableBoardInterrupt(BoardHandle& board, int boardIndex, const LibraryKit& library) {
  if (!board.useInterrupt || board.kit == nullptr) return false;
  if (BoardInterruptEnabled(board)) return true;

  InterruptRecord& interrupt = board.interrupt;
  interrupt = InterruptRecord{};  // no transfer commands
  interrupt.handle = board.interruptHandle;
  interrupt.options = kInterruptLevelSensitive;
  interrupt.plugInCall = {library.plugin.handle, kPlugInInterrupt,
                          static_cast<std::uint32_t>(boardIndex)};
  board.interruptKit = library.handle;
  if (board.kit->IntEnable(board.interruptKit, interrupt) != KitStatus::kOk) return false;

  auto thread = std::make_unique<Thread>(
      [kit = board.kit, record = interrupt] { WaitForInterrupts(*kit, record); },
      ThreadPriority::kNormal, "tellan-int" + std::to_string(boardIndex));
  try {
    thread->Resume();
  } catch (const std::system_error&) {
    // Without a waiter the interrupt stays off, as if the kit had refused it.
    board.kit->IntDisable(board.interruptKit, interrupt);
    return false;
  }
  board.interruptThread = std::move(thread);
  PassInterruptInBridge(board);
  return true;
}

void DisableBoardInterrupt(BoardHandle& board) {
  if (!BoardInterruptEnabled(board)) return;
  // The board's own handle serves when the library's is gone already; either way the kit must
  // end the pending wait, or the join below would never return.
  if (board.kit->IntDisable(board.interruptKit, board.interrupt) != KitStatus::kOk) {
    board.kit->IntDisable(board.kitHandle, board.interrupt);
  }
  board.interruptThread->Join();
  board.interruptThread.reset();
}

}  // namespace tellan
