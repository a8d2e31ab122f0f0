/*
 * Drives a board through a DriverKit in the order a real start-up needs, so that tests can stop or
 * vary any step. OpenBoard produces an OpenedBoard, which the other steps share: it holds the kit
 * handle, the card record and the table from BAR to resource item. Read and Write look up their
 * item through that table; Hold, Release and EnableInBridge change bridge bits through BAR 0,
 * while LoadFirmware uses the DSP window in BAR 2. Hold before loading, release afterwards, and
 * finish with CloseBoard.
 */
#pragma once
// The library's steps over a DriverKit, written out plainly for the tests: open and register a
// board (with the 0x9050's BAR exchange), register access by BAR, hold and release, firmware
// download and verify at 4 x word address.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tellanlib200/board/driver_kit.h"
#include "tellansim/card/intel_hex.h"

namespace tellan::sim::test {

struct OpenedBoard {
  KitHandle kit = 0;
  std::uint32_t deviceId = 0;
  PciSlot slot;
  CardRegisterRecord card;
  std::array<int, 6> barItem{-1, -1, -1, -1, -1, -1};  // index of the item serving each BAR
  std::uint32_t interruptHandle = 0;

  // The BAR must have an item: barItem is -1 for one without, which is no valid index. Looks the
  // item up afresh, so it follows an address exchange.
  const ResourceItem& Item(int bar) const { return card.card.items[barItem[bar]]; }
};

// Returns a handle of an accepted version or kInvalidKitHandle. A kit that is too old is closed
// here, so callers have nothing to clean up on failure.
inline KitHandle OpenKit(DriverKit& kit) {
  const KitHandle h = kit.OpenDevice(kKitDeviceName);
  if (h == kInvalidKitHandle) return h;
  KitVersion version;
  kit.Version(h, version);
  if (version.version < kMinimumKitVersion) {
    kit.CloseDevice(h);
    return kInvalidKitHandle;
  }
  return h;
}

inline void WriteConfig32(DriverKit& kit, const OpenedBoard& b, std::uint32_t offset,
                          std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  // Lowest byte first, as configuration space is laid out: 0x12345678 goes out as 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  PciConfigDumpRecord dump{b.slot, offset, bytes, true};
  kit.PciConfigDump(b.kit, dump);
}

// Swaps the addresses of BAR 0 and BAR 3 (moving BAR 0 off an address with bit 7 set), in the
// items and, when `writeConfig`, in the card's configuration space.
inline void ExchangeBars(DriverKit& kit, OpenedBoard& b, bool writeConfig = true) {
  ResourceItem& bar0 = b.card.card.items[b.barItem[0]];
  ResourceItem& bar3 = b.card.card.items[b.barItem[3]];
  const std::uint64_t a = bar0.physicalAddress;
  std::uint64_t moved = bar3.physicalAddress;
  // Adding 128 to an address with bit 7 set carries out of that bit and clears it: 0x1080 becomes
  // 0x1100.
  if (moved & 0x80) moved += 128;
  bar0.physicalAddress = moved;
  bar3.physicalAddress = a;
  if (writeConfig) {
    // BAR registers are 4 bytes apart from 0x10, so BAR 3 is at 0x10 + 4 * 3 = 0x1C.
    WriteConfig32(kit, b, 0x10, static_cast<std::uint32_t>(moved));
    WriteConfig32(kit, b, 0x1C, static_cast<std::uint32_t>(a));
  }
}

// OpenBoard as the library does it, use-interrupt set. Nullopt on any failure (after cleaning up).
inline std::optional<OpenedBoard> OpenBoard(DriverKit& kit, std::uint32_t deviceId,
                                            std::size_t index, bool exchangeWritesConfig = true) {
  OpenedBoard b;
  b.deviceId = deviceId;
  b.kit = OpenKit(kit);
  if (b.kit == kInvalidKitHandle) return std::nullopt;
  // Undoes only what has been done: the card is unregistered if it has a handle, and the kit is
  // closed in either case. Kit calls are judged by what they leave in their records, not by their
  // status.
  auto fail = [&]() -> std::optional<OpenedBoard> {
    if (b.card.cardHandle != 0) kit.CardUnregister(b.kit, b.card);
    kit.CloseDevice(b.kit);
    return std::nullopt;
  };
  PciScanRecord scan{0x10B5, deviceId, {}};
  kit.PciScanCards(b.kit, scan);
  // The index counts only cards with this device id, in scan order, not all boards on the bus.
  if (index >= scan.cards.size()) return fail();
  b.slot = scan.cards[index];
  PciCardInfoRecord info{b.slot, {}};
  kit.PciGetCardInfo(b.kit, info);
  b.card.card = info.card;
  for (std::uint32_t i = 0; i < b.card.card.itemCount; ++i) {
    // Must be set before CardRegister, which is given these items.
    if (b.card.card.items[i].kind == ResourceKind::kInterrupt) b.card.card.items[i].sharable = true;
  }
  kit.CardRegister(b.kit, b.card);
  if (b.card.cardHandle == 0) return fail();
  bool anyBar = false;
  bool interrupt = false;
  for (std::uint32_t i = 0; i < b.card.card.itemCount; ++i) {
    const ResourceItem& item = b.card.card.items[i];
    if (item.kind == ResourceKind::kInterrupt) {
      // Exactly one interrupt item is accepted; a second one fails the open, as does having none.
      if (interrupt) return fail();
      interrupt = true;
      b.interruptHandle = item.interruptHandle;
    } else {
      b.barItem[item.bar] = static_cast<int>(i);
      anyBar = true;
    }
  }
  if (!interrupt || !anyBar) return fail();
  // The first registration mapped the old addresses, so the card is registered again after the
  // exchange. The handle is cleared in between, so that a failed second registration does not make
  // fail() unregister the card twice. barItem stays valid because the items keep their places.
  if (deviceId == 0x9050) {
    ExchangeBars(kit, b, exchangeWritesConfig);
    kit.CardUnregister(b.kit, b.card);
    b.card.cardHandle = 0;
    kit.CardRegister(b.kit, b.card);
    if (b.card.cardHandle == 0) return fail();
  }
  return b;
}

inline void CloseBoard(DriverKit& kit, OpenedBoard& b) {
  if (b.card.cardHandle != 0) {
    // The exchange back needs the kit handle for its configuration writes, so it comes before the
    // close.
    if (b.deviceId == 0x9050) ExchangeBars(kit, b);
    kit.CardUnregister(b.kit, b.card);
  }
  kit.CloseDevice(b.kit);
}

inline std::uint32_t Read(DriverKit& kit, const OpenedBoard& b, int bar, std::uint32_t offset,
                          unsigned width) {
  const ResourceItem& item = b.Item(bar);
  const bool memory = item.kind == ResourceKind::kMemory;
  // Any width other than 8 or 16 is taken as 32.
  const unsigned w = width == 8 ? 0 : width == 16 ? 1 : 2;
  TransferRecord t;
  t.address = (memory ? item.userAddress : item.portAddress) + offset;
  // Commands run in threes by width: 0 to 2 read ports, 3 to 5 write ports, 6 to 8 read memory, 9
  // to 11 write memory. A 16-bit memory read is 6 + 1 = 7, the matching write 9 + 1 = 10.
  t.command = static_cast<TransferCommand>((memory ? 6 : 0) + w);
  kit.Transfer(b.kit, t);
  return t.value;
}

inline void Write(DriverKit& kit, const OpenedBoard& b, int bar, std::uint32_t offset,
                  unsigned width, std::uint32_t value) {
  const ResourceItem& item = b.Item(bar);
  const bool memory = item.kind == ResourceKind::kMemory;
  const unsigned w = width == 8 ? 0 : width == 16 ? 1 : 2;
  TransferRecord t;
  t.address = (memory ? item.userAddress : item.portAddress) + offset;
  t.command = static_cast<TransferCommand>((memory ? 9 : 3) + w);
  t.value = value;
  kit.Transfer(b.kit, t);
}

// Read, change the named bits, write back, at the given width.
inline void ChangeBits(DriverKit& kit, const OpenedBoard& b, std::uint32_t offset, unsigned width,
                       std::uint32_t set, std::uint32_t clear) {
  const std::uint32_t v = Read(kit, b, 0, offset, width);
  // Bits named in neither mask keep their value; a bit named in both ends up clear.
  Write(kit, b, 0, offset, width, (v | set) & ~clear);
}

// The two bridges have opposite polarity: the 0x9080 holds the DSP with a set bit, the others with
// a cleared one. Offset 0x6E is the upper half of the 32-bit register at 0x6C, so its bit 0 is bit
// 16 there.
inline void Hold(DriverKit& kit, const OpenedBoard& b) {
  if (b.deviceId == 0x9080)
    ChangeBits(kit, b, 0x6E, 16, 1u << 0, 0);
  else
    ChangeBits(kit, b, 0x50, 32, 0, 1u << 2);
}

inline void Release(DriverKit& kit, const OpenedBoard& b) {
  if (b.deviceId == 0x9080)
    ChangeBits(kit, b, 0x6E, 16, 0, 1u << 0);
  else
    ChangeBits(kit, b, 0x50, 32, 1u << 2, 0);
}

// Sets both bits the bridge needs before it passes the card's interrupt on: 0x900 at 0x68 for the
// 0x9080, 0x41 at 0x4C for the others.
inline void EnableInBridge(DriverKit& kit, const OpenedBoard& b) {
  if (b.deviceId == 0x9080)
    ChangeBits(kit, b, 0x68, 32, (1u << 8) | (1u << 11), 0);
  else
    ChangeBits(kit, b, 0x4C, 32, (1u << 0) | (1u << 6), 0);
}

// LoadFirmware: download (write + unused read) or verify the image's words at 4 x address.
inline bool LoadFirmware(DriverKit& kit, const OpenedBoard& b, std::string_view image,
                         bool verify) {
  // The whole text is parsed before the first write, so a malformed image leaves the card's memory
  // untouched.
  const auto parsed = ParseIntelHex(image);
  if (!parsed) return false;
  for (const HexWord& w : parsed->words) {
    if (verify) {
      // Stops at the first difference. A download does not compare what it reads back, so only a
      // verify pass can report a word that did not stick.
      if (Read(kit, b, 2, 4 * w.address, 16) != w.value) return false;
    } else {
      Write(kit, b, 2, 4 * w.address, 16, w.value);
      Read(kit, b, 2, 4 * w.address, 16);
    }
  }
  return true;
}

}  // namespace tellan::sim::test
