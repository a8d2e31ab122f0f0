#pragma once
// BoardHandle: the library's record of one opened board (made by OpenBoard, board_discovery.h),
// and register access by BAR number and byte offset.
//
// A BAR served by a memory item is read and written with the kit's memory transfers at the
// item's user address + offset; a BAR served by an I/O item with port transfers at its port
// address + offset (driver_kit.h explains why memory is not touched through pointers).
//
// Threads: register accesses of a board are made by start-up, shutdown and restart on the
// control's thread; the kit itself is safe from any thread. The interrupt wait thread only
// waits in the kit and never touches the handle.
#include <array>
#include <cstdint>
#include <memory>

#include "tellanlib200/board/driver_kit.h"
#include "tellanlib200/platform/thread.h"

namespace tellan {

// One BAR as the registered resources describe it.
struct BarInfo {
  int item = -1;        // index of the registered item that serves it; -1 when none
  bool memory = false;  // memory item (else I/O)
  bool active = false;
};

struct BoardHandle {
  DriverKit* kit = nullptr;                 // the kit the board was opened through (not owned)
  KitHandle kitHandle = kInvalidKitHandle;  // the board's own kit handle
  std::uint32_t deviceId = 0;
  int boardType = 0;  // 1 box PCI, 2 single-line PCI (board_models.h)
  bool useInterrupt = false;
  std::uint32_t interruptHandle = 0;
  PciSlot slot;
  std::array<BarInfo, 6> bars{};
  CardRegisterRecord card;  // items with their mapped addresses; cardHandle != 0 while registered
  InterruptRecord interrupt;
  KitHandle interruptKit = kInvalidKitHandle;  // the handle the interrupt was enabled on
  // Exists exactly while the interrupt is enabled (board_interrupt.h).
  std::unique_ptr<Thread> interruptThread;

  bool Registered() const { return card.cardHandle != 0; }
  // The registered item serving `bar`, or nullptr when the BAR is not active.
  const ResourceItem* BarItem(int bar) const;
};

// Register access. An inactive BAR (or one outside 0..5) reads as all ones and ignores writes,
// as a bus read from nowhere does.
std::uint8_t Read8(const BoardHandle& board, int bar, std::uint32_t offset);
std::uint16_t Read16(const BoardHandle& board, int bar, std::uint32_t offset);
std::uint32_t Read32(const BoardHandle& board, int bar, std::uint32_t offset);
void Write8(const BoardHandle& board, int bar, std::uint32_t offset, std::uint8_t value);
void Write16(const BoardHandle& board, int bar, std::uint32_t offset, std::uint16_t value);
void Write32(const BoardHandle& board, int bar, std::uint32_t offset, std::uint32_t value);

// Read, set and clear the named bits, write back, at `width` (16 or 32) bits of BAR 0: how every
// bridge register change is made.
void ChangeBridgeBits(const BoardHandle& board, std::uint32_t offset, unsigned width,
                      std::uint32_t set, std::uint32_t clear);

}  // namespace tellan
