#pragma once
// One simulated PCI board: its configuration space, the PLX bridge's registers, the DSP memory
// window and the DSP that runs only when released with the image for its type in memory.
// Not thread-safe: SimWorld serialises every access.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tellanlib200/board/driver_kit.h"
#include "tellansim/kit/installation.h"
#include "tellansim/kit/plx_bridge.h"

namespace tellan::sim {

class SimBoard {
 public:
  // `position` is the board's place on the bus; it fixes its slot, addresses and IRQ.
  SimBoard(const BoardModel& model, int position);

  std::uint16_t deviceId() const { return model_.deviceId; }
  int boardType() const { return BoardTypeOfDevice(model_.deviceId); }
  const BoardModel& model() const { return model_; }
  PciSlot slot() const { return slot_; }
  std::uint32_t irq() const { return irq_; }

  void ConfigRead(std::uint32_t offset, std::span<std::uint8_t> out) const;
  void ConfigWrite(std::uint32_t offset, std::span<const std::uint8_t> in);

  // The card's resources at the addresses its BARs hold now.
  CardResources Resources() const;
  // Base address (memory or port) and size of a BAR; size 0 when the BAR is not implemented.
  std::uint64_t BarAddress(int bar) const;
  std::uint32_t BarSize(int bar) const;
  bool BarIsIo(int bar) const { return bar == kBarRegistersIo; }

  // The BAR and offset that answer `bytes` bytes at a memory or port address; nullopt if none.
  struct Hit {
    int bar;
    std::uint32_t offset;
  };
  std::optional<Hit> Decode(std::uint64_t address, std::uint32_t bytes, bool io) const;

  // One access of `width` bits (8, 16, 32) at `offset` of `bar`. Writes to the bridge's control
  // register take effect at once (hold or release the DSP).
  std::uint32_t Read(int bar, std::uint32_t offset, unsigned width) const;
  void Write(int bar, std::uint32_t offset, unsigned width, std::uint32_t value);

  std::uint32_t Register32(std::uint32_t offset) const;
  bool DspHeld() const { return held_; }
  bool DspRunning() const { return running_; }
  std::uint64_t DspStarts() const { return starts_; }
  bool InterruptEnabledInBridge() const;
  std::uint16_t DspWord(std::uint32_t address) const;
  std::span<const std::uint16_t> DspMemory() const { return dspMemory_; }
  void SetBadWord(std::optional<std::uint32_t> address) { model_.badWord = address; }

 private:
  std::uint32_t RegisterBytes() const;
  void FollowControlRegister();

  BoardModel model_;
  PciSlot slot_;
  std::uint32_t irq_;
  std::array<std::uint8_t, 256> config_{};
  std::array<std::uint32_t, 6> barSize_{};
  std::vector<std::uint8_t> registers_;
  std::vector<std::uint16_t> dspMemory_;
  std::array<std::uint8_t, kLocalBytes> local_{};
  bool held_ = true;
  bool running_ = false;
  std::uint64_t starts_ = 0;
};

}  // namespace tellan::sim
