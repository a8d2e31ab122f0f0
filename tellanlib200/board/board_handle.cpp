/*
 * Turns a BAR number and byte offset into one kit transfer on an opened board. The sized read and
 * write functions only fix the width; ReadBar and WriteBar find the registered item through
 * BarItem, choose port or memory space from the BAR's record and send the request on the board's
 * own kit handle. The BAR table and the registered items must therefore be filled in before an
 * access can reach the card.
 */
#include "tellanlib200/board/board_handle.h"

#include "tellanlib200/board/board_models.h"

namespace tellan {

namespace {

// Transfer commands come in groups of three widths: port reads, port writes, memory reads,
// memory writes (driver_kit.h).
TransferCommand CommandFor(bool memory, bool write, unsigned width) {
  // Relies on the order of TransferCommand's values: a 16-bit memory write is 6 + 3 + 1 = 10,
  // kWriteMemory16.
  const unsigned group = (memory ? 6u : 0u) + (write ? 3u : 0u);
  const unsigned step = width == 8 ? 0u : width == 16 ? 1u : 2u;
  return static_cast<TransferCommand>(group + step);
}

std::uint32_t ReadBar(const BoardHandle& board, int bar, std::uint32_t offset, unsigned width) {
  // Width 8 shifts by 24 and gives 0xFF; width 32 shifts by 0. A width of 0 would shift by 32,
  // which is undefined.
  const std::uint32_t allOnes = 0xFFFFFFFFu >> (32 - width);
  const ResourceItem* item = board.BarItem(bar);
  if (item == nullptr || board.kit == nullptr) return allOnes;
  // BarItem has already rejected a number outside the array, so this index needs no check of its
  // own.
  const bool memory = board.bars[static_cast<std::size_t>(bar)].memory;
  TransferRecord transfer;
  transfer.address = (memory ? item->userAddress : item->portAddress) + offset;
  transfer.command = CommandFor(memory, false, width);
  transfer.value = allOnes;
  // The status is not looked at: a failed read leaves the value a read from nowhere gives.
  board.kit->Transfer(board.kitHandle, transfer);
  return transfer.value & allOnes;
}

void WriteBar(const BoardHandle& board, int bar, std::uint32_t offset, unsigned width,
              std::uint32_t value) {
  const ResourceItem* item = board.BarItem(bar);
  if (item == nullptr || board.kit == nullptr) return;
  const bool memory = board.bars[static_cast<std::size_t>(bar)].memory;
  TransferRecord transfer;
  transfer.address = (memory ? item->userAddress : item->portAddress) + offset;
  transfer.command = CommandFor(memory, true, width);
  transfer.value = value;
  board.kit->Transfer(board.kitHandle, transfer);
}

}  // namespace

const ResourceItem* BoardHandle::BarItem(int bar) const {
  if (bar < 0 || bar >= static_cast<int>(bars.size())) return nullptr;
  const BarInfo& info = bars[static_cast<std::size_t>(bar)];
  // The pointer returned below leads into the board's own card record, so it must not outlive the
  // handle.
  if (!info.active || info.item < 0 ||
      static_cast<std::uint32_t>(info.item) >= card.card.itemCount) {
    return nullptr;
  }
  return &card.card.items[static_cast<std::size_t>(info.item)];
}

std::uint8_t Read8(const BoardHandle& board, int bar, std::uint32_t offset) {
  return static_cast<std::uint8_t>(ReadBar(board, bar, offset, 8));
}
std::uint16_t Read16(const BoardHandle& board, int bar, std::uint32_t offset) {
  return static_cast<std::uint16_t>(ReadBar(board, bar, offset, 16));
}
std::uint32_t Read32(const BoardHandle& board, int bar, std::uint32_t offset) {
  return ReadBar(board, bar, offset, 32);
}
void Write8(const BoardHandle& board, int bar, std::uint32_t offset, std::uint8_t value) {
  WriteBar(board, bar, offset, 8, value);
}
void Write16(const BoardHandle& board, int bar, std::uint32_t offset, std::uint16_t value) {
  WriteBar(board, bar, offset, 16, value);
}
void Write32(const BoardHandle& board, int bar, std::uint32_t offset, std::uint32_t value) {
  WriteBar(board, bar, offset, 32, value);
}

// The read and the write are two separate transfers, so a change made to the register between them
// is lost. A bit named in both masks ends up cleared, because `clear` is applied last. Bits in
// neither mask are written back as read: 0x001 with set 0x900 becomes 0x901.
void ChangeBridgeBits(const BoardHandle& board, std::uint32_t offset, unsigned width,
                      std::uint32_t set, std::uint32_t clear) {
  if (width == 16) {
    const std::uint16_t value = Read16(board, kBarBridge, offset);
    Write16(board, kBarBridge, offset, static_cast<std::uint16_t>((value | set) & ~clear));
  } else {
    const std::uint32_t value = Read32(board, kBarBridge, offset);
    Write32(board, kBarBridge, offset, (value | set) & ~clear);
  }
}

}  // namespace tellan
