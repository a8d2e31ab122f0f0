/*
 * Models one PCI board as arrays that bus accesses read and change. The constructor derives slot,
 * addresses and IRQ from the board's position and fills the configuration space. Decode turns an
 * address into a BAR and offset from the BAR values held at that moment, and Read and Write act on
 * such a pair. A register write ends in FollowControlRegister, which holds or releases the DSP.
 * The image must be in DSP memory before the release, because that is when it is compared.
 */
#include "tellansim/kit/sim_board.h"

#include <cstring>

#include "tellansim/card/dsp_firmware.h"
#include "tellansim/kit/plx_bridge.h"

namespace tellan::sim {

namespace {

constexpr std::uint32_t kConfigBar0 = 0x10;
constexpr std::uint32_t kConfigInterruptLine = 0x3C;
// Each board owns one megabyte of the bus's memory space and 256 ports.
constexpr std::uint64_t kMemoryBase = 0xF8000000;
// Position 2 therefore gets memory from 0xF8200000 and ports from 0xC200.
constexpr std::uint64_t kMemoryStride = 0x100000;
constexpr std::uint64_t kPortBase = 0xC000;
constexpr std::uint64_t kPortStride = 0x100;

// Stores the low byte first, the byte order of PCI configuration space.
void Put32(std::span<std::uint8_t> bytes, std::uint32_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get(std::span<const std::uint8_t> bytes, std::uint32_t offset, unsigned width) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width / 8; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

// Value bits above the width are dropped: a 16-bit Set of 0x00011234 stores 0x34, then 0x12.
void Set(std::span<std::uint8_t> bytes, std::uint32_t offset, unsigned width, std::uint32_t value) {
  for (unsigned i = 0; i < width / 8; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Writable bytes of the configuration space: command, cache line / latency, the six BARs and the
// interrupt line. The rest reads as the card's identity.
bool ConfigWritable(std::uint32_t offset) {
  return (offset >= 0x04 && offset < 0x06) || (offset >= 0x0C && offset < 0x0E) ||
         (offset >= kConfigBar0 && offset < kConfigBar0 + 24) || offset == kConfigInterruptLine;
}

}  // namespace

// Position 17 gives bus 2, device 9, IRQ 33 and memory base 0xF9100000. The register array is
// sized through RegisterBytes, which reads model_, so model_ must stay declared before registers_.
SimBoard::SimBoard(const BoardModel& model, int position)
    : model_(model),
      slot_{1u + static_cast<std::uint32_t>(position) / 16,
            8u + static_cast<std::uint32_t>(position) % 16, 0},
      irq_(16u + static_cast<std::uint32_t>(position)),
      registers_(RegisterBytes(), 0),
      dspMemory_(kDspWords, 0) {
  const bool box = boardType() == 1;
  barSize_[kBarRegisters] = RegisterBytes();
  barSize_[kBarRegistersIo] = RegisterBytes();
  barSize_[kBarDspWindow] = kDspWindowBytes;
  // On the box model this BAR keeps size 0, which Resources, Decode and ConfigWrite take as not
  // implemented.
  if (!box) barSize_[kBarLocal] = kLocalBytes;

  const std::uint64_t base = kMemoryBase + kMemoryStride * static_cast<std::uint64_t>(position);
  Set(config_, 0x00, 16, kPlxVendorId);
  Set(config_, 0x02, 16, model.deviceId);
  Set(config_, 0x04, 16, 0x0003);      // memory and I/O decoding on
  Set(config_, 0x08, 32, 0x07800001);  // communication controller, revision 1
  Put32(config_, kConfigBar0 + 4 * kBarRegisters, static_cast<std::uint32_t>(base));
  // Bit 0 set marks a BAR as I/O space.
  Put32(config_, kConfigBar0 + 4 * kBarRegistersIo,
        static_cast<std::uint32_t>(kPortBase + kPortStride * static_cast<std::uint64_t>(position)) |
            1u);
  Put32(config_, kConfigBar0 + 4 * kBarDspWindow, static_cast<std::uint32_t>(base + 0x40000));
  if (!box) {
    Put32(config_, kConfigBar0 + 4 * kBarLocal,
          static_cast<std::uint32_t>(base + 0x80000 + (model.bar3AddressBit7 ? 0x80 : 0)));
  }
  config_[kConfigInterruptLine] = static_cast<std::uint8_t>(irq_);
  config_[kConfigInterruptLine + 1] = 1;  // INTA#

  // Power-on: the user output holds the DSP.
  if (box) Set(registers_, kPlx9080Cntrl, 32, kPlx9080UserOut);
}

std::uint32_t SimBoard::RegisterBytes() const {
  return boardType() == 1 ? kPlx9080RegisterBytes : kPlx9050RegisterBytes;
}

void SimBoard::ConfigRead(std::uint32_t offset, std::span<std::uint8_t> out) const {
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = offset + i < config_.size() ? config_[offset + i] : 0xFF;
  }
}

// Bytes that are read-only or past the end are skipped without an error. All six BARs are then
// normalised, which makes the usual size probe work: writing 0xFFFFFFFF to the DSP window's BAR
// leaves 0xFFFE0000, the mask of its 0x20000 bytes.
void SimBoard::ConfigWrite(std::uint32_t offset, std::span<const std::uint8_t> in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (offset + i < config_.size() && ConfigWritable(static_cast<std::uint32_t>(offset + i))) {
      config_[offset + i] = in[i];
    }
  }
  // A BAR keeps only the address bits its size allows, and its type bits (I/O: bit 0).
  for (int bar = 0; bar < 6; ++bar) {
    const std::uint32_t at = kConfigBar0 + 4 * static_cast<std::uint32_t>(bar);
    const std::uint32_t size = barSize_[bar];
    const std::uint32_t value = Get(config_, at, 32);
    // The mask works only for sizes that are powers of two. An unimplemented BAR goes back to 0,
    // which tells a probing driver that it is absent.
    const std::uint32_t kept =
        size == 0 ? 0 : (value & ~(size - 1) & ~0xFu) | (BarIsIo(bar) ? 1u : 0u);
    Put32(config_, at, kept);
  }
}

std::uint64_t SimBoard::BarAddress(int bar) const {
  const std::uint32_t value = Get(config_, kConfigBar0 + 4 * static_cast<std::uint32_t>(bar), 32);
  return BarIsIo(bar) ? (value & ~0x3u) : (value & ~0xFu);
}

std::uint32_t SimBoard::BarSize(int bar) const { return barSize_[bar]; }

// Implemented BARs come first in ascending order, and the interrupt item, if the model has one,
// comes last.
CardResources SimBoard::Resources() const {
  CardResources card;
  auto add = [&card](const ResourceItem& item) { card.items[card.itemCount++] = item; };
  for (int bar = 0; bar < 6; ++bar) {
    if (barSize_[bar] == 0) continue;
    ResourceItem item;
    item.bar = static_cast<std::uint32_t>(bar);
    item.length = barSize_[bar];
    if (BarIsIo(bar)) {
      item.kind = ResourceKind::kIo;
      item.portAddress = BarAddress(bar);
    } else {
      item.kind = ResourceKind::kMemory;
      item.physicalAddress = BarAddress(bar);
    }
    add(item);
  }
  if (!model_.noInterruptItem) {
    ResourceItem item;
    item.kind = ResourceKind::kInterrupt;
    item.interruptNumber = irq_;
    add(item);
  }
  return card;
}

// The whole access must fit in one BAR: two bytes at offset 0x1FFFF of the DSP window end at
// 0x20001, past its 0x20000 bytes, and find nothing. If BARs have been moved so that they overlap,
// the lowest number answers.
std::optional<SimBoard::Hit> SimBoard::Decode(std::uint64_t address, std::uint32_t bytes,
                                              bool io) const {
  for (int bar = 0; bar < 6; ++bar) {
    if (barSize_[bar] == 0 || BarIsIo(bar) != io) continue;
    const std::uint64_t base = BarAddress(bar);
    if (address >= base && address + bytes <= base + barSize_[bar]) {
      return Hit{bar, static_cast<std::uint32_t>(address - base)};
    }
  }
  return std::nullopt;
}

// The offset and width must lie inside the BAR, as they do for a hit that Decode returned for the
// same number of bytes.
std::uint32_t SimBoard::Read(int bar, std::uint32_t offset, unsigned width) const {
  switch (bar) {
    case kBarRegisters:
    case kBarRegistersIo: return Get(registers_, offset, width);
    case kBarDspWindow: {
      // Each DSP word sits in the low half of a 32-bit lane; the upper half reads as 0.
      const std::uint32_t word = dspMemory_[offset / 4];
      // With 0xA1B2 in word 5, 8-bit reads at bytes 20, 21 and 22 give 0xB2, 0xA1 and 0, and a
      // 16-bit read at byte 20 gives 0xA1B2.
      const std::uint32_t lane = offset % 4;
      if (lane >= 2) return 0;
      return lane == 0 ? (width == 8 ? word & 0xFF : word) : (width == 8 ? word >> 8 : 0);
    }
    case kBarLocal: return Get(local_, offset, width);
    default: return 0xFFFFFFFFu >> (32 - width);
  }
}

void SimBoard::Write(int bar, std::uint32_t offset, unsigned width, std::uint32_t value) {
  switch (bar) {
    case kBarRegisters:
    case kBarRegistersIo:
      Set(registers_, offset, width, value);
      FollowControlRegister();
      return;
    case kBarDspWindow: {
      const std::uint32_t address = offset / 4;
      const std::uint32_t lane = offset % 4;
      // A reference, so that the bad-cell step below alters the stored word itself: a 16-bit write
      // of 0x1234 to the bad address leaves 0x9235.
      std::uint16_t& word = dspMemory_[address];
      // A 32-bit write keeps its low 16 bits, since the upper half of the lane has no storage
      // behind it.
      if (lane == 0 && width >= 16)
        word = static_cast<std::uint16_t>(value);
      else if (lane == 0)
        word = static_cast<std::uint16_t>((word & 0xFF00) | (value & 0xFF));
      else if (lane == 1 && width == 8)
        word = static_cast<std::uint16_t>((word & 0x00FF) | ((value & 0xFF) << 8));
      // A faulty cell keeps a different pattern from the one written.
      if (model_.badWord && *model_.badWord == address) word ^= 0x8001;
      return;
    }
    case kBarLocal: Set(local_, offset, width, value); return;
    default: return;
  }
}

std::uint32_t SimBoard::Register32(std::uint32_t offset) const {
  return Get(registers_, offset, 32);
}

// Both enables must be set, the bridge's PCI output and its local input: bits 8 and 11 (0x900) on
// the 9080, bits 6 and 0 (0x41) on the 9050.
bool SimBoard::InterruptEnabledInBridge() const {
  if (boardType() == 1) {
    const std::uint32_t need = kPlx9080PciIntEnable | kPlx9080LocalIntEnable;
    return (Register32(kPlx9080Intcsr) & need) == need;
  }
  const std::uint32_t need = kPlx9050PciIntEnable | kPlx9050Lint1Enable;
  return (Register32(kPlx9050Intcsr) & need) == need;
}

std::uint16_t SimBoard::DspWord(std::uint32_t address) const {
  return address < dspMemory_.size() ? dspMemory_[address] : 0;
}

// The user output drives the DSP's reset line. Releasing it starts the DSP, which runs only
// when its memory holds the image for its board type; a bad image leaves it silent.
void SimBoard::FollowControlRegister() {
  // The two bridges have opposite polarity: a set bit holds the DSP on the 9080, a clear bit on
  // the 9050. The 9050's zeroed registers thus already mean held at power-on, matching the initial
  // held_.
  const bool held = boardType() == 1 ? (Register32(kPlx9080Cntrl) & kPlx9080UserOut) != 0
                                     : (Register32(kPlx9050Cntrl) & kPlx9050User0Data) == 0;
  // Any register write gets here, so only a change of the line may act. Otherwise an unrelated
  // write would compare the image again and count another start.
  if (held == held_) return;
  held_ = held;
  if (held) {
    running_ = false;
    return;
  }
  const DspImage* image = DspImageForType(boardType());
  // Decided once per release: later writes to DSP memory leave running_ as it is until the line is
  // held and released again.
  running_ = image != nullptr && image->IsHeldBy(dspMemory_);
  if (running_) ++starts_;
}

}  // namespace tellan::sim
