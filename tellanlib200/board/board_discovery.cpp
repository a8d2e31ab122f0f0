#include "tellanlib200/board/board_discovery.h"

#include <algorithm>
#include <array>

#include "tellanlib200/board/board_interrupt.h"
#include "tellanlib200/board/board_models.h"

namespace tellan {

namespace {

// A kit handle whose kit is recent enough, or kInvalidKitHandle (nothing left open).
KitHandle OpenCheckedKit(DriverKit& kit) {
  const KitHandle handle = kit.OpenDevice(kKitDeviceName);
  if (handle == kInvalidKitHandle) return handle;
  KitVersion version;
  kit.Version(handle, version);
  if (version.version < kMinimumKitVersion) {
    kit.CloseDevice(handle);
    return kInvalidKitHandle;
  }
  return handle;
}

std::vector<PciSlot> ScanCards(DriverKit& kit, KitHandle handle, std::uint32_t vendorId,
                               std::uint32_t deviceId) {
  PciScanRecord scan;
  scan.vendorId = vendorId;
  scan.deviceId = deviceId;
  kit.PciScanCards(handle, scan);
  return scan.cards;
}

void WriteConfig32(const BoardHandle& board, std::uint32_t offset, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  PciConfigDumpRecord dump;
  dump.slot = board.slot;
  dump.offset = offset;
  dump.buffer = bytes;
  dump.write = true;
  board.kit->PciConfigDump(board.kitHandle, dump);
}

// The 0x9050 bridge decodes its registers badly at an address with bit 7 set, so BAR 0 trades
// places with BAR 3 (a small local space), moved to where bit 7 is clear. Running it again
// brings BAR 0 back. Both items and the configuration space change; the caller registers anew.
// False when the card lacks one of the two BARs.
bool ExchangeBar0AndBar3(BoardHandle& board) {
  const BarInfo& bar0 = board.bars[kBarBridge];
  const BarInfo& bar3 = board.bars[kBarLocalSpace];
  if (!bar0.active || !bar3.active) return false;
  ResourceItem& item0 = board.card.card.items[static_cast<std::size_t>(bar0.item)];
  ResourceItem& item3 = board.card.card.items[static_cast<std::size_t>(bar3.item)];
  const std::uint64_t a = item0.physicalAddress;
  std::uint64_t b = item3.physicalAddress;
  if ((b & 0x80) != 0) b += 128;
  item0.physicalAddress = b;
  item3.physicalAddress = a;
  WriteConfig32(board, plx9050::kConfigBar0, static_cast<std::uint32_t>(b));
  WriteConfig32(board, plx9050::kConfigBar3, static_cast<std::uint32_t>(a));
  return true;
}

// Reads the registered items into the handle: the interrupt handle and which item serves each
// BAR. False when the card is not one of ours: a second interrupt item, no interrupt item while
// one is needed, or no active BAR.
bool DescribeResources(BoardHandle& board) {
  board.bars = {};
  board.interruptHandle = 0;
  bool interruptSeen = false;
  bool anyBar = false;
  for (std::uint32_t i = 0; i < board.card.card.itemCount; ++i) {
    const ResourceItem& item = board.card.card.items[i];
    switch (item.kind) {
      case ResourceKind::kInterrupt:
        if (interruptSeen) return false;
        interruptSeen = true;
        board.interruptHandle = item.interruptHandle;
        break;
      case ResourceKind::kMemory:
      case ResourceKind::kIo:
        if (item.bar < board.bars.size()) {
          board.bars[item.bar] =
              BarInfo{static_cast<int>(i), item.kind == ResourceKind::kMemory, true};
          anyBar = true;
        }
        break;
      case ResourceKind::kNone: break;
    }
  }
  if (board.useInterrupt && !interruptSeen) return false;
  return anyBar;
}

void Unregister(BoardHandle& board) {
  if (!board.Registered()) return;
  board.kit->CardUnregister(board.kitHandle, board.card);
  board.card.cardHandle = 0;
}

bool Register(BoardHandle& board) {
  board.card.checkLockOnly = 0;
  board.card.cardHandle = 0;
  board.kit->CardRegister(board.kitHandle, board.card);
  return board.Registered();
}

}  // namespace

int CountBoards(DriverKit& kit, std::uint32_t vendorId, std::uint32_t deviceId) {
  const KitHandle handle = OpenCheckedKit(kit);
  if (handle == kInvalidKitHandle) return 0;
  const std::size_t count = ScanCards(kit, handle, vendorId, deviceId).size();
  kit.CloseDevice(handle);
  return static_cast<int>(std::min<std::size_t>(count, 0x7FFFFFFF));
}

DiscoveredBoards DiscoverBoards(DriverKit& kit, int boardType) {
  DiscoveredBoards found;
  found.boardType = boardType;
  found.channelsPerCard = ChannelsPerBoard(boardType);
  if (boardType == kBoxPciType) {
    found.cardCount = CountBoards(kit, kPlxVendor, kDeviceBoxPci);
    if (found.cardCount > 0) found.deviceId = kDeviceBoxPci;
  } else if (boardType == kSingleLinePciType) {
    found.cardCount = CountBoards(kit, kPlxVendor, kDeviceSingleLinePci);
    if (found.cardCount > 0) {
      found.deviceId = kDeviceSingleLinePci;
    } else {
      found.cardCount = CountBoards(kit, kPlxVendor, kDeviceSingleLinePci52);
      if (found.cardCount > 0) found.deviceId = kDeviceSingleLinePci52;
    }
  }
  found.cardCount = std::min(found.cardCount, kMaxServedBoards);
  return found;
}

std::unique_ptr<BoardHandle> OpenBoard(DriverKit& kit, std::uint32_t vendorId,
                                       std::uint32_t deviceId, int index, bool useInterrupt) {
  auto board = std::make_unique<BoardHandle>();
  board->kit = &kit;
  board->deviceId = deviceId;
  board->boardType = BoardTypeOfDevice(deviceId);
  board->useInterrupt = useInterrupt;
  board->kitHandle = OpenCheckedKit(kit);
  if (board->kitHandle == kInvalidKitHandle) return nullptr;

  bool exchanged = false;
  auto fail = [&board, &exchanged]() -> std::unique_ptr<BoardHandle> {
    Unregister(*board);
    // A card left with its BARs exchanged would be exchanged the wrong way by the next open.
    if (exchanged) ExchangeBar0AndBar3(*board);
    board->kit->CloseDevice(board->kitHandle);
    return nullptr;
  };

  const std::vector<PciSlot> cards = ScanCards(kit, board->kitHandle, vendorId, deviceId);
  if (index < 0 || static_cast<std::size_t>(index) >= cards.size()) return fail();
  board->slot = cards[static_cast<std::size_t>(index)];

  PciCardInfoRecord info;
  info.slot = board->slot;
  kit.PciGetCardInfo(board->kitHandle, info);
  CardResources& items = board->card.card;
  items = CardResources{};
  for (std::uint32_t i = 0; i < info.card.itemCount && i < kMaxResourceItems; ++i) {
    ResourceItem item = info.card.items[i];
    if (item.kind == ResourceKind::kInterrupt) {
      if (!useInterrupt) continue;
      item.sharable = true;
    }
    items.items[items.itemCount++] = item;
  }

  if (!Register(*board)) return fail();
  if (!DescribeResources(*board)) return fail();

  if (deviceId == kDeviceSingleLinePci) {
    if (!ExchangeBar0AndBar3(*board)) return fail();
    exchanged = true;
    Unregister(*board);
    if (!Register(*board)) return fail();
    // The new registration maps the moved items afresh.
    if (!DescribeResources(*board)) return fail();
  }
  return board;
}

void CloseBoard(std::unique_ptr<BoardHandle> board) {
  if (board == nullptr) return;
  DisableBoardInterrupt(*board);
  if (board->Registered()) {
    if (board->deviceId == kDeviceSingleLinePci) ExchangeBar0AndBar3(*board);
    Unregister(*board);
  }
  if (board->kitHandle != kInvalidKitHandle) board->kit->CloseDevice(board->kitHandle);
  board->kitHandle = kInvalidKitHandle;
}

}  // namespace tellan
