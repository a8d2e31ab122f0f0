#pragma once
// Finding the boards of the configured type on the PCI bus, opening and registering each one
// with the kit, and closing it again.
#include <cstdint>
#include <memory>

#include "tellanlib200/board/board_handle.h"
#include "tellanlib200/board/driver_kit.h"

namespace tellan {

// Number of cards with the ids on the bus, counted through a kit handle of its own (opened and
// closed here). 0 when the kit cannot be opened, its version is older than kMinimumKitVersion,
// or nothing matches.
int CountBoards(DriverKit& kit, std::uint32_t vendorId, std::uint32_t deviceId);

// What discovery found for a board type.
struct DiscoveredBoards {
  int boardType = 0;
  std::int32_t deviceId = -1;  // the device id that gave boards; -1 when none was found
  int channelsPerCard = 0;     // 4 box PCI, 1 single-line PCI
  int cardCount = 0;           // at most kMaxServedBoards: the first ten in scan order
};

// Type 1 searches 0x9080; type 2 searches 0x9050 and, when none is found, 0x9052. Any other
// type finds nothing.
DiscoveredBoards DiscoverBoards(DriverKit& kit, int boardType);

// Opens the `index`-th card with the ids (kit scan order) on a kit handle of its own, registers
// it and describes its BARs. With `useInterrupt` the card's interrupt items are registered
// sharable and the card must have exactly one; without it they are left out. The card must
// have at least one active BAR. On a 0x9050 the addresses of BAR 0 and BAR 3 are exchanged (BAR
// 0 moving off an address with bit 7 set) and the card registered again.
// Null on any failure, after unregistering and closing what it had opened.
std::unique_ptr<BoardHandle> OpenBoard(DriverKit& kit, std::uint32_t vendorId,
                                       std::uint32_t deviceId, int index, bool useInterrupt);

// Undoes OpenBoard: on a registered 0x9050 exchanges BAR 0 and BAR 3 back, then unregisters,
// closes the board's kit handle and discards the handle. An interrupt still enabled is disabled
// first (DisableBoardInterrupt). Safe with null.
void CloseBoard(std::unique_ptr<BoardHandle> board);

}  // namespace tellan
