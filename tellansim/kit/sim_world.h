#pragma once
// The simulated installation: the PCI bus with its boards, what the kit has handed out (kit
// handles, registrations, interrupts, DMA buffers, plug-in sessions) and the kernel plug-in.
//
// SimDriverKit is the library's view of it (the DriverKit operations). This class is the view of
// everybody else: tests that inspect and break the hardware, and the card engines, one per
// board, that run the card side.
//
// A card engine attaches to a board by its bus position and, every step:
//   - reads Link(board): whether the DSP runs (released with a valid image), how many times it
//     has started (a change means the board was restarted: start afresh), the board index the
//     library gave it (the data of its interrupt's message 555 = its CardArea in the block) and
//     the shared block the plug-in received with message 0;
//   - calls RaiseInterrupt(board) when the board needs service; the kit then runs the plug-in's
//     message 555, which sets cardSignal.
//
// Thread-safe: one mutex guards the whole world; nothing calls out while holding it except
// Event::Set on cardSignal.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "tellanlib200/board/driver_kit.h"
#include "tellansim/card/card_link.h"
#include "tellansim/card/dma_buffer.h"
#include "tellansim/kit/card_side_options.h"
#include "tellansim/kit/installation.h"
#include "tellansim/kit/kernel_plugin.h"
#include "tellansim/kit/sim_board.h"

namespace tellan {
class Runtime;
}

namespace tellan::sim {

class CardSide;

struct BoardState {
  std::uint16_t deviceId = 0;
  PciSlot slot;
  std::uint64_t bar0Address = 0;  // where the bridge registers decode now
  std::uint64_t bar3Address = 0;  // single-line models
  bool registered = false;
  bool dspHeld = true;
  bool dspRunning = false;
  std::uint64_t dspStarts = 0;
  bool bridgeInterruptEnabled = false;
  bool kitInterruptEnabled = false;
  std::uint64_t interruptsDelivered = 0;
};

// What the kit has handed out and not taken back; all zero after a clean shutdown.
struct ResourceUsage {
  std::size_t kitHandles = 0;
  std::size_t registrations = 0;
  std::size_t dmaLocks = 0;
  std::size_t plugIns = 0;
  std::size_t enabledInterrupts = 0;
  friend bool operator==(const ResourceUsage&, const ResourceUsage&) = default;
};

class SimWorld {
 public:
  explicit SimWorld(const Installation& installation = DefaultInstallation());
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  std::size_t BoardCount() const { return boards_.size(); }
  BoardState Board(std::size_t board) const;
  std::uint32_t BridgeRegister(std::size_t board, std::uint32_t offset) const;
  std::uint16_t DspWord(std::size_t board, std::uint32_t address) const;

  // Card engines.
  CardLink Link(std::size_t board) const;
  // The board's DSP raises its interrupt. It reaches the host only when the DSP runs, the
  // bridge passes it (its enable bits) and the kit has it enabled. Returns whether it did.
  bool RaiseInterrupt(std::size_t board);

  // Gives the world its card side: one CardEngine per board and the exchange behind them,
  // stepping every 2 ms on `runtime` (card_side.h); the lines are scripted unless the options
  // say otherwise. Attach once, before the library starts, from a thread the runtime accepts
  // for starting parts; the world then owns it and stops it first when it goes.
  CardSide& AttachCardSide(std::shared_ptr<Runtime> runtime, CardSideOptions options = {});
  // The attached card side, or nullptr.
  CardSide* cardSide() const { return cardSide_.get(); }

  // Faults, switchable at any time.
  void SetKitFaults(const KitFaults& faults);
  void SetBadWord(std::size_t board, std::optional<std::uint32_t> address);

  // The newest open plug-in session, if any.
  std::optional<PlugInState> PlugIn() const;
  ResourceUsage Usage() const;

 private:
  friend class SimDriverKit;

  struct Registration {
    KitHandle owner = 0;
    std::size_t board = 0;
    std::vector<ResourceItem> items;  // as registered, with their mapped addresses
    std::vector<int> bars;            // the BARs its items fall in, claimed
    std::uint32_t interruptHandle = 0;
  };
  struct InterruptLine {
    std::size_t board = 0;
    std::uint32_t registration = 0;
    bool sharable = false;
    bool enabled = false;
    KitHandle enabledBy = 0;
    InterruptPlugInCall call;
    std::uint32_t count = 0;       // interrupts since enabled
    std::uint32_t delivered = 0;   // count at the last IntWait return
    std::uint64_t generation = 0;  // changes at every enable and disable
    // Wakes the waits on this line only: an interrupt of one board never wakes the others'.
    // Shared with the waits, so a wait outlives the line's removal.
    std::shared_ptr<std::condition_variable> wake = std::make_shared<std::condition_variable>();
  };
  struct DmaLock {
    KitHandle owner = 0;
    std::shared_ptr<DmaBuffer> buffer;  // null when the lock answered without a buffer
  };
  struct Session {
    KitHandle owner = 0;
    KptlibSession plugin;
  };

  // All below run with mutex_ held.
  std::uint32_t NewHandle() { return nextHandle_++; }
  bool IsOpen(KitHandle kit) const { return kitHandles_.count(kit) != 0; }
  void CloseKitLocked(KitHandle kit);
  void UnregisterLocked(std::uint32_t cardHandle);
  void DisableInterruptLocked(InterruptLine& line);
  void UnlockDmaLocked(std::uint32_t dmaHandle);
  std::shared_ptr<DmaBuffer> BufferAt(std::uint32_t kernelAddress) const;
  const KptlibSession* SessionForBoardLocked(std::size_t board) const;
  // The board and BAR offset that answer a transfer, through a registered item.
  struct Target {
    SimBoard* board;
    SimBoard::Hit hit;
  };
  std::optional<Target> ResolveLocked(std::uint64_t address, unsigned bytes, bool io);

  mutable std::mutex mutex_;
  // The kits blocked in IntWait and the line each waits on; closing a kit ends its waits.
  std::multimap<KitHandle, std::shared_ptr<std::condition_variable>> waits_;
  std::vector<SimBoard> boards_;
  std::vector<int> cardIndex_;
  KitFaults faults_;
  std::set<KitHandle> kitHandles_;
  std::uint32_t nextHandle_ = 0x100;
  std::uint32_t dmaSerial_ = 0;
  std::map<std::uint32_t, Registration> registrations_;
  std::map<std::uint32_t, InterruptLine> interrupts_;
  std::map<std::uint32_t, DmaLock> dmaLocks_;
  std::map<std::uint32_t, Session> sessions_;
  // Last, so that it is destroyed first: its engines stop stepping before the boards go.
  std::unique_ptr<CardSide> cardSide_;
};

}  // namespace tellan::sim
