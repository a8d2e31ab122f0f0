/*
 * Keeps the simulated boards and everything the kit has handed out in handle-keyed maps, guarded
 * by mutex_. Board, Link, RaiseInterrupt and the like take the lock themselves, while the methods
 * ending in Locked, and BufferAt, expect it held. An interrupt travels from RaiseInterrupt through
 * the board's enabled lines to the plug-in session each line names, then to the threads waiting on
 * the line. ResolveLocked turns a registered address into a board and BAR offset. Releasing a kit,
 * a registration or a DMA lock also undoes what depends on it.
 */
#include "tellansim/kit/sim_world.h"

#include "tellansim/kit/card_side.h"
#include "tellansim/kit/plx_bridge.h"

namespace tellan::sim {

SimWorld::SimWorld(const Installation& installation) : faults_(installation.faults) {
  boards_.reserve(installation.boards.size());
  for (std::size_t i = 0; i < installation.boards.size(); ++i) {
    boards_.emplace_back(installation.boards[i], static_cast<int>(i));
  }
  // -1 stands for a board without an index; UnregisterLocked puts it back when the board's
  // interrupt line goes.
  cardIndex_.assign(boards_.size(), -1);
}

// Defined here, where card_side.h makes CardSide complete, because the unique_ptr in the header
// sees only a forward declaration.
SimWorld::~SimWorld() = default;

CardSide& SimWorld::AttachCardSide(std::shared_ptr<Runtime> runtime, CardSideOptions options) {
  // The old side must be gone before the new one is built; assignment alone would construct the
  // second while the first could still step the same boards.
  cardSide_.reset();
  cardSide_ = std::make_unique<CardSide>(*this, std::move(runtime), std::move(options));
  return *cardSide_;
}

BoardState SimWorld::Board(std::size_t board) const {
  std::lock_guard lock(mutex_);
  const SimBoard& b = boards_.at(board);
  BoardState state;
  state.deviceId = b.deviceId();
  state.slot = b.slot();
  state.bar0Address = b.BarAddress(kBarRegisters);
  state.bar3Address = b.BarSize(kBarLocal) != 0 ? b.BarAddress(kBarLocal) : 0;
  state.dspHeld = b.DspHeld();
  state.dspRunning = b.DspRunning();
  state.dspStarts = b.DspStarts();
  state.bridgeInterruptEnabled = b.InterruptEnabledInBridge();
  for (const auto& [handle, r] : registrations_) state.registered |= r.board == board;
  for (const auto& [handle, line] : interrupts_) {
    if (line.board != board) continue;
    state.kitInterruptEnabled |= line.enabled;
    state.interruptsDelivered += line.count;
  }
  return state;
}

std::uint32_t SimWorld::BridgeRegister(std::size_t board, std::uint32_t offset) const {
  std::lock_guard lock(mutex_);
  return boards_.at(board).Register32(offset);
}

std::uint16_t SimWorld::DspWord(std::size_t board, std::uint32_t address) const {
  std::lock_guard lock(mutex_);
  return boards_.at(board).DspWord(address);
}

CardLink SimWorld::Link(std::size_t board) const {
  std::lock_guard lock(mutex_);
  const SimBoard& b = boards_.at(board);
  CardLink link;
  link.running = b.DspRunning();
  link.starts = b.DspStarts();
  // Unchecked indexing is enough: at() above has thrown for a bad board, and cardIndex_ has one
  // entry per board.
  link.cardIndex = cardIndex_[board];
  if (const KptlibSession* session = SessionForBoardLocked(board)) {
    link.block = session->block();
    link.mixer = session->mixer();
    link.echoCancel = session->echoCancel();
  }
  return link;
}

// The session the board's interrupt calls; before the interrupt is enabled, the newest one.
const KptlibSession* SimWorld::SessionForBoardLocked(std::size_t board) const {
  // The pointer returned lies inside sessions_, so it may be used only while mutex_ stays held.
  for (const auto& [handle, line] : interrupts_) {
    if (line.board != board || !line.enabled) continue;
    const auto it = sessions_.find(line.call.pluginHandle);
    if (it != sessions_.end()) return &it->second.plugin;
  }
  return sessions_.empty() ? nullptr : &sessions_.rbegin()->second.plugin;
}

bool SimWorld::RaiseInterrupt(std::size_t board) {
  // The waits are woken once the lock is free: woken under it, a wait would only block again
  // on the lock, and the host pays two wake-ups per interrupt instead of one.
  std::vector<std::shared_ptr<std::condition_variable>> wakes;
  {
    std::lock_guard lock(mutex_);
    const SimBoard& b = boards_.at(board);
    if (!b.DspRunning() || !b.InterruptEnabledInBridge()) return false;
    for (auto& [handle, line] : interrupts_) {
      if (line.board != board || !line.enabled) continue;
      ++line.count;
      // The copied shared_ptr keeps the condition variable alive if the line is unregistered
      // between the unlock and the notify.
      wakes.push_back(line.wake);
      const auto it = sessions_.find(line.call.pluginHandle);
      // The plug-in runs before any wait is woken, so a woken thread finds its work already done.
      if (it != sessions_.end()) it->second.plugin.Call(line.call.message, line.call.data, nullptr);
    }
  }
  for (const auto& wake : wakes) wake->notify_all();
  return !wakes.empty();
}

void SimWorld::SetKitFaults(const KitFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

void SimWorld::SetBadWord(std::size_t board, std::optional<std::uint32_t> address) {
  std::lock_guard lock(mutex_);
  boards_.at(board).SetBadWord(address);
}

std::optional<PlugInState> SimWorld::PlugIn() const {
  std::lock_guard lock(mutex_);
  if (sessions_.empty()) return std::nullopt;
  return sessions_.rbegin()->second.plugin.State();
}

ResourceUsage SimWorld::Usage() const {
  std::lock_guard lock(mutex_);
  ResourceUsage usage;
  usage.kitHandles = kitHandles_.size();
  usage.registrations = registrations_.size();
  usage.dmaLocks = dmaLocks_.size();
  usage.plugIns = sessions_.size();
  for (const auto& [handle, line] : interrupts_) usage.enabledInterrupts += line.enabled ? 1 : 0;
  return usage;
}

// --- Helpers for the kit (mutex_ held) -------------------------------------------------------

void SimWorld::CloseKitLocked(KitHandle kit) {
  // Goes by enabledBy, not by the registration's owner, so it also covers a line on another kit's
  // card; the next loop reaches only the lines of this kit's own registrations.
  for (auto& [handle, line] : interrupts_) {
    if (line.enabled && line.enabledBy == kit) DisableInterruptLocked(line);
  }
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    // UnregisterLocked erases this entry and invalidates its iterator, so the successor is taken
    // first; the DMA loop below does the same.
    const auto next = std::next(it);
    if (it->second.owner == kit) UnregisterLocked(it->first);
    it = next;
  }
  for (auto it = dmaLocks_.begin(); it != dmaLocks_.end();) {
    const auto next = std::next(it);
    if (it->second.owner == kit) UnlockDmaLocked(it->first);
    it = next;
  }
  std::erase_if(sessions_, [kit](const auto& entry) { return entry.second.owner == kit; });
  kitHandles_.erase(kit);
}

void SimWorld::UnregisterLocked(std::uint32_t cardHandle) {
  const auto it = registrations_.find(cardHandle);
  if (it == registrations_.end()) return;
  const auto line = interrupts_.find(it->second.interruptHandle);
  if (line != interrupts_.end()) {
    DisableInterruptLocked(line->second);
    cardIndex_[line->second.board] = -1;
    interrupts_.erase(line);
  }
  registrations_.erase(it);
}

void SimWorld::DisableInterruptLocked(InterruptLine& line) {
  line.enabled = false;
  line.enabledBy = 0;
  ++line.generation;
  // Wakes the waits now, as RaiseInterrupt skips a disabled line and would not notify them.
  line.wake->notify_all();
}

void SimWorld::UnlockDmaLocked(std::uint32_t dmaHandle) {
  const auto it = dmaLocks_.find(dmaHandle);
  if (it == dmaLocks_.end()) return;
  // Every session is told, whichever kit owns it, before the erase drops this table's reference to
  // the buffer.
  for (auto& [handle, session] : sessions_) session.plugin.ForgetBlock(it->second.buffer.get());
  dmaLocks_.erase(it);
}

std::shared_ptr<DmaBuffer> SimWorld::BufferAt(std::uint32_t kernelAddress) const {
  for (const auto& [handle, lock] : dmaLocks_) {
    if (lock.buffer && lock.buffer->kernelAddress() == kernelAddress) return lock.buffer;
  }
  return nullptr;
}

std::optional<SimWorld::Target> SimWorld::ResolveLocked(std::uint64_t address, unsigned bytes,
                                                        bool io) {
  // Only registered items reach the bus; a memory item's user address maps to its physical
  // address, which the boards decode as their BARs stand now.
  std::optional<std::uint64_t> bus;
  for (const auto& [handle, r] : registrations_) {
    for (const ResourceItem& item : r.items) {
      // The whole transfer must fit: with a length of 0x80, 4 bytes at offset 0x7C end exactly at
      // 0x80 and pass, while at 0x7E they end at 0x82 and do not.
      if (io && item.kind == ResourceKind::kIo && address >= item.portAddress &&
          address + bytes <= item.portAddress + item.length) {
        bus = address;
      } else if (!io && item.kind == ResourceKind::kMemory && address >= item.userAddress &&
                 address + bytes <= item.userAddress + item.length) {
        bus = item.physicalAddress + (address - item.userAddress);
      }
    }
  }
  if (!bus) return std::nullopt;
  for (SimBoard& board : boards_) {
    // A registered address can still find no board, when no BAR decodes it at present.
    if (const auto hit = board.Decode(*bus, bytes, io)) return Target{&board, *hit};
  }
  return std::nullopt;
}

}  // namespace tellan::sim
