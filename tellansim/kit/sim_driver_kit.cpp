/*
 * Implements the driver kit's calls on top of a shared SimWorld, which holds the boards, handles
 * and tables. A caller opens the device first and passes the kit handle to the other calls; cards,
 * DMA buffers and plug-in sessions then get handles of their own, recorded with the kit that made
 * them. Interrupts build on this: CardRegister creates the line, IntEnable arms it, and IntWait
 * sleeps until its count moves or the wait is ended. Output fields are mostly reset before the
 * work starts, so a failed call leaves no stale results.
 */
#include "tellansim/kit/sim_driver_kit.h"

#include <algorithm>
#include <cstdio>

#include "tellansim/kit/plx_bridge.h"

namespace tellan::sim {

namespace {

constexpr std::uint32_t kMaxDmaBytes = 16u << 20;
// The kit's names for what it maps: kernel addresses are 32-bit, user addresses are kept out of
// the way of real pointers so that a physical address passed by mistake reaches nothing.
constexpr std::uint32_t kKernelMemoryBase = 0xE0000000;
constexpr std::uint32_t kKernelDmaBase = 0x40000000;
// The distance between the kernel addresses of successive DMA locks, 4 MiB.
constexpr std::uint32_t kKernelDmaStride = 0x00400000;
constexpr std::uint64_t kUserMemoryBase = 0x7E0000000000;

// Returns an index and not a pointer, because claims, registrations and interrupt lines refer to a
// board by its index.
std::optional<std::size_t> BoardAtSlot(const std::vector<SimBoard>& boards, const PciSlot& slot) {
  for (std::size_t b = 0; b < boards.size(); ++b) {
    if (boards[b].slot() == slot) return b;
  }
  return std::nullopt;
}

// What a registration asks for: the card all its items belong to, the BARs its memory and I/O
// items fall in (as the card decodes them now) and its one interrupt item.
struct Claim {
  std::size_t board = 0;
  std::vector<int> bars;
  const ResourceItem* interrupt = nullptr;
};

// Expects a fresh Claim, since bars are appended and a second interrupt is detected by the pointer
// already being set. That pointer refers into the caller's card, which must outlive the claim. An
// item that no board answers gives kNotFound; items from two boards give kInvalidParameter.
KitStatus FindClaim(const std::vector<SimBoard>& boards, const CardResources& card, Claim& claim) {
  if (card.itemCount == 0 || card.itemCount > kMaxResourceItems)
    return KitStatus::kInvalidParameter;
  std::optional<std::size_t> board;
  for (std::uint32_t i = 0; i < card.itemCount; ++i) {
    const ResourceItem& item = card.items[i];
    if (item.kind == ResourceKind::kNone) return KitStatus::kInvalidParameter;
    const bool io = item.kind == ResourceKind::kIo;
    std::optional<std::size_t> owner;
    // The search stops at the first board that answers, so each memory or I/O item adds one BAR at
    // most.
    for (std::size_t b = 0; b < boards.size() && !owner; ++b) {
      if (item.kind == ResourceKind::kInterrupt) {
        if (boards[b].irq() == item.interruptNumber) owner = b;
      } else if (item.length != 0 && item.length <= 0xFFFFFFFF) {
        const auto hit = boards[b].Decode(io ? item.portAddress : item.physicalAddress,
                                          static_cast<std::uint32_t>(item.length), io);
        if (hit) {
          owner = b;
          claim.bars.push_back(hit->bar);
        }
      }
    }
    if (!owner) return KitStatus::kNotFound;
    if (board && *board != *owner) return KitStatus::kInvalidParameter;
    board = owner;
    if (item.kind == ResourceKind::kInterrupt) {
      if (claim.interrupt != nullptr) return KitStatus::kInvalidParameter;
      claim.interrupt = &item;
    }
  }
  // There was at least one item and each found its owner, so board holds a value here.
  claim.board = *board;
  return KitStatus::kOk;
}

// Whether `handle` names an entry of `table` that was made through `kit`.
template <class Table>
bool OwnedBy(const Table& table, std::uint32_t handle, KitHandle kit) {
  // An unknown handle and another kit's handle give the same answer, so callers report both as
  // kInvalidHandle.
  const auto it = table.find(handle);
  return it != table.end() && it->second.owner == kit;
}

}  // namespace

SimDriverKit::SimDriverKit(std::shared_ptr<SimWorld> world) : world_(std::move(world)) {}

KitHandle SimDriverKit::OpenDevice(std::string_view deviceName) {
  SimWorld& w = *world_;
  // Takes the mutex directly, because there is no kit handle yet to give to Locked.
  std::lock_guard lock(w.mutex_);
  if (w.faults_.deviceMissing || deviceName != kKitDeviceName) return kInvalidKitHandle;
  const KitHandle kit = w.NewHandle();
  w.kitHandles_.insert(kit);
  return kit;
}

void SimDriverKit::CloseDevice(KitHandle kit) {
  SimWorld& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.IsOpen(kit)) return;
  // The kit must be closed before the waiters are woken: IntWait's condition tests IsOpen and
  // would go back to sleep if the kit still looked open.
  w.CloseKitLocked(kit);
  const auto [first, last] = w.waits_.equal_range(kit);
  // The mutex is held during this loop, so a woken IntWait cannot erase its entry from waits_
  // while the range is being walked.
  for (auto it = first; it != last; ++it) it->second->notify_all();  // its waits end
}

KitStatus SimDriverKit::Version(KitHandle kit, KitVersion& version) {
  return Locked(kit, [&](SimWorld& w) {
    version.version = w.faults_.version;
    char text[48];
    // Hundredths are padded to two digits: 805 prints as 8.05.
    std::snprintf(text, sizeof text, "simulated driver kit %u.%02u", version.version / 100,
                  version.version % 100);
    version.text = text;
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::PciScanCards(KitHandle kit, PciScanRecord& scan) {
  scan.cards.clear();
  return Locked(kit, [&](SimWorld& w) {
    for (const SimBoard& board : w.boards_) {
      // A vendor or device id of 0 matches any card. Slots are listed in the order of the boards.
      if ((scan.vendorId == 0 || scan.vendorId == kPlxVendorId) &&
          (scan.deviceId == 0 || scan.deviceId == board.deviceId())) {
        scan.cards.push_back(board.slot());
      }
    }
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::PciGetCardInfo(KitHandle kit, PciCardInfoRecord& info) {
  info.card = CardResources{};
  return Locked(kit, [&](SimWorld& w) {
    const auto board = BoardAtSlot(w.boards_, info.slot);
    if (!board) return KitStatus::kNotFound;
    info.card = w.boards_[*board].Resources();
    return KitStatus::kOk;
  });
}

// Works in two stages: everything that can refuse comes first, and only then are handles made and
// tables changed, so a refused registration leaves the world as it was. On success the caller's
// items are filled in place with their mapped addresses and interrupt handle.
KitStatus SimDriverKit::CardRegister(KitHandle kit, CardRegisterRecord& card) {
  card.cardHandle = 0;
  return Locked(kit, [&](SimWorld& w) {
    Claim claim;
    if (const KitStatus status = FindClaim(w.boards_, card.card, claim); status != KitStatus::kOk) {
      return status;
    }
    if (w.boards_[claim.board].model().refuseRegistration) return KitStatus::kRefused;

    // Each BAR is claimed once; an interrupt is shared only when every claim allows it.
    for (const auto& [handle, r] : w.registrations_) {
      if (r.board != claim.board) continue;
      for (int bar : r.bars) {
        if (std::find(claim.bars.begin(), claim.bars.end(), bar) != claim.bars.end()) {
          return KitStatus::kRefused;
        }
      }
      const auto line = w.interrupts_.find(r.interruptHandle);
      // Both sides must agree to share: an existing sharable line still refuses a newcomer that
      // asks for exclusive use, and the reverse.
      if (claim.interrupt != nullptr && line != w.interrupts_.end() &&
          !(line->second.sharable && claim.interrupt->sharable)) {
        return KitStatus::kRefused;
      }
    }
    // A check-only call has passed the same tests by now, but it claims nothing and its card
    // handle stays 0.
    if (card.checkLockOnly != 0) return KitStatus::kOk;

    SimWorld::Registration registration;
    registration.owner = kit;
    registration.board = claim.board;
    registration.bars = claim.bars;
    // Made before the loop because the interrupt line created there records it.
    const std::uint32_t cardHandle = w.NewHandle();
    for (std::uint32_t i = 0; i < card.card.itemCount; ++i) {
      ResourceItem& item = card.card.items[i];
      if (item.kind == ResourceKind::kMemory) {
        // Keeps the low 28 bits under the kernel base: physical 0xF8240000 becomes kernel
        // 0xE8240000 and user 0x7E00F8240000. I/O items get neither address.
        item.kernelAddress =
            kKernelMemoryBase | static_cast<std::uint32_t>(item.physicalAddress & 0x0FFFFFFF);
        item.userAddress = kUserMemoryBase + item.physicalAddress;
      } else if (item.kind == ResourceKind::kInterrupt) {
        SimWorld::InterruptLine line;
        line.board = claim.board;
        line.registration = cardHandle;
        line.sharable = item.sharable;
        item.interruptHandle = w.NewHandle();
        w.interrupts_[item.interruptHandle] = line;
        registration.interruptHandle = item.interruptHandle;
      }
      // Copied after the addresses and handle are filled in, so the stored items match what the
      // caller receives.
      registration.items.push_back(item);
    }
    w.registrations_[cardHandle] = std::move(registration);
    card.cardHandle = cardHandle;
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::CardUnregister(KitHandle kit, CardRegisterRecord& card) {
  return Locked(kit, [&](SimWorld& w) {
    if (!OwnedBy(w.registrations_, card.cardHandle, kit)) return KitStatus::kInvalidHandle;
    w.UnregisterLocked(card.cardHandle);
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::PciConfigDump(KitHandle kit, PciConfigDumpRecord& dump) {
  return Locked(kit, [&](SimWorld& w) {
    const auto board = BoardAtSlot(w.boards_, dump.slot);
    if (!board) return KitStatus::kNotFound;
    // Written as a subtraction so that a huge size cannot wrap around: at offset 250, six bytes
    // pass and seven are refused. The first test keeps 256 - offset from going below zero.
    if (dump.offset > 256 || dump.buffer.size() > 256 - dump.offset)
      return KitStatus::kInvalidParameter;
    if (dump.write) {
      w.boards_[*board].ConfigWrite(dump.offset, dump.buffer);
    } else {
      w.boards_[*board].ConfigRead(dump.offset, dump.buffer);
    }
    return KitStatus::kOk;
  });
}

// A read's value is preset to all ones for its width, 0xFFFF for 16 bits, before anything can
// fail, so a caller that ignores the status sees what an empty bus would give. The mask also trims
// a written value to the width.
KitStatus SimDriverKit::Transfer(KitHandle kit, TransferRecord& transfer) {
  const unsigned width = TransferWidth(transfer.command);
  const std::uint32_t mask = 0xFFFFFFFFu >> (32 - width);
  const bool write = IsTransferWrite(transfer.command);
  if (!write) transfer.value = mask;  // what a read from nowhere gives
  return Locked(kit, [&](SimWorld& w) {
    const auto target =
        w.ResolveLocked(transfer.address, width / 8, !IsMemoryTransfer(transfer.command));
    if (!target) return KitStatus::kNotFound;
    if (write) {
      target->board->Write(target->hit.bar, target->hit.offset, width, transfer.value & mask);
    } else {
      transfer.value = target->board->Read(target->hit.bar, target->hit.offset, width) & mask;
    }
    return KitStatus::kOk;
  });
}

// Arms a registered line. The counters restart at 0 and the generation goes up, so a wait begun
// under an earlier enabling ends and does not take the new one's interrupts. A line that is
// already armed gives kBusy and keeps its settings.
KitStatus SimDriverKit::IntEnable(KitHandle kit, InterruptRecord& interrupt) {
  return Locked(kit, [&](SimWorld& w) {
    const auto it = w.interrupts_.find(interrupt.handle);
    if (it == w.interrupts_.end()) return KitStatus::kInvalidHandle;
    SimWorld::InterruptLine& line = it->second;
    if (line.enabled) return KitStatus::kBusy;
    const InterruptPlugInCall& call = interrupt.plugInCall;
    // Plug-in handle 0 means that no plug-in is to be called; any other handle must name an open
    // session.
    if (call.pluginHandle != 0 && w.sessions_.count(call.pluginHandle) == 0) {
      return KitStatus::kInvalidHandle;
    }
    line.enabled = true;
    line.enabledBy = kit;
    line.call = call;
    line.count = 0;
    line.delivered = 0;
    ++line.generation;
    // The data of an interrupt message is the board's index as the caller numbers it, which may
    // differ from the board's place in boards_.
    if (call.pluginHandle != 0 && call.message == kPlugInInterrupt) {
      w.cardIndex_[line.board] = static_cast<int>(call.data);
    }
    interrupt.counter = 0;
    interrupt.lost = 0;
    interrupt.stopped = kInterruptArrived;
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::IntWait(KitHandle kit, InterruptRecord& interrupt) {
  SimWorld& w = *world_;
  // A condition variable has to release the lock while it sleeps, so this method holds a
  // unique_lock of its own.
  std::unique_lock lock(w.mutex_);
  // Whatever goes wrong ends the caller's wait loop.
  interrupt.stopped = kInterruptStopped;
  if (!w.IsOpen(kit)) return KitStatus::kInvalidHandle;
  const std::uint32_t handle = interrupt.handle;
  auto it = w.interrupts_.find(handle);
  if (it == w.interrupts_.end()) return KitStatus::kInvalidHandle;
  // The status is kOk here too, so a caller must look at the stopped field to tell an arrival from
  // the end of waiting.
  if (!it->second.enabled) return KitStatus::kOk;
  const std::uint64_t generation = it->second.generation;
  // The copy shares ownership, so the condition variable stays alive even if the line is erased
  // during the sleep.
  const std::shared_ptr<std::condition_variable> wake = it->second.wake;
  // Lets CloseDevice find and wake this wait by its kit.
  const auto waiting = w.waits_.emplace(kit, wake);
  // Interrupts that came since the last wait returned end this one at once.
  wake->wait(lock, [&] {
    // Looked up again on each wake-up, because the entry may have been erased while the lock was
    // released and the old iterator would then be invalid.
    it = w.interrupts_.find(handle);
    return !w.IsOpen(kit) || it == w.interrupts_.end() || it->second.generation != generation ||
           it->second.count != it->second.delivered;
  });
  w.waits_.erase(waiting);
  // Repeats the three ending conditions to separate a stop from an arrival. A stop wins even when
  // undelivered interrupts remain.
  if (!w.IsOpen(kit) || it == w.interrupts_.end() || it->second.generation != generation) {
    return KitStatus::kOk;
  }
  SimWorld::InterruptLine& line = it->second;
  interrupt.stopped = kInterruptArrived;
  interrupt.counter = line.count;
  // With count 5 and delivered 2, three interrupts are new: this return stands for one and reports
  // the other 2 as lost. The wait condition guarantees that count and delivered differ, so the
  // subtraction cannot wrap.
  interrupt.lost = line.count - line.delivered - 1;
  line.delivered = line.count;
  return KitStatus::kOk;
}

KitStatus SimDriverKit::IntDisable(KitHandle kit, InterruptRecord& interrupt) {
  return Locked(kit, [&](SimWorld& w) {
    const auto it = w.interrupts_.find(interrupt.handle);
    if (it == w.interrupts_.end()) return KitStatus::kInvalidHandle;
    // A known line that is not armed gives kInvalidParameter, which keeps it apart from an unknown
    // handle.
    if (!it->second.enabled) return KitStatus::kInvalidParameter;
    w.DisableInterruptLocked(it->second);
    return KitStatus::kOk;
  });
}

// Allocates the buffer itself, so the caller must ask for a kernel buffer and give a size from 1
// byte to 16 MiB inclusive. The table entry shares ownership of the buffer with any plug-in
// session that has resolved its address.
KitStatus SimDriverKit::DMALock(KitHandle kit, DmaRecord& dma) {
  dma.handle = 0;
  dma.userAddress = nullptr;
  dma.kernelAddress = 0;
  dma.pageCount = 0;
  dma.pages.clear();
  return Locked(kit, [&](SimWorld& w) {
    if ((dma.options & kDmaKernelBuffer) == 0 || dma.byteCount == 0 ||
        dma.byteCount > kMaxDmaBytes) {
      return KitStatus::kInvalidParameter;
    }
    if (w.faults_.dmaNoHandle) return KitStatus::kRefused;
    SimWorld::DmaLock entry;
    entry.owner = kit;
    dma.handle = w.NewHandle();
    // This fault still succeeds and hands out a handle, but with byte count 0 and no buffer. The
    // entry is stored all the same, so DMAUnlock accepts the handle.
    if (w.faults_.dmaByteCountZero) {
      dma.byteCount = 0;
    } else {
      // The serial wraps after 256 locks, which keeps kernel addresses between 0x40000000 and
      // 0x7FC00000. Serial 3 gives kernel address 0x40C00000 and physical page address 0x10C00000.
      const std::uint32_t serial = w.dmaSerial_++ % (0x40000000 / kKernelDmaStride);
      entry.buffer =
          std::make_shared<DmaBuffer>(dma.byteCount, kKernelDmaBase + serial * kKernelDmaStride);
      dma.userAddress = entry.buffer->bytes().data();
      dma.kernelAddress = entry.buffer->kernelAddress();
      // One physically contiguous page run.
      dma.pageCount = 1;
      dma.pages.push_back(
          {std::uint64_t{dma.kernelAddress} - kKernelDmaBase + 0x10000000, dma.byteCount});
    }
    w.dmaLocks_[dma.handle] = std::move(entry);
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::DMAUnlock(KitHandle kit, DmaRecord& dma) {
  return Locked(kit, [&](SimWorld& w) {
    if (!OwnedBy(w.dmaLocks_, dma.handle, kit)) return KitStatus::kInvalidHandle;
    w.UnlockDmaLocked(dma.handle);
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::KernelPlugInOpen(KitHandle kit, KernelPlugInRecord& plugin) {
  plugin.handle = 0;
  return Locked(kit, [&](SimWorld& w) {
    if (plugin.driverName != kKernelPlugInName) return KitStatus::kNotFound;
    if (w.faults_.plugInOpenRefused) return KitStatus::kRefused;
    const std::uint32_t handle = w.NewHandle();
    // The resolver keeps a plain pointer: the world owns the session, so a shared pointer here
    // would make the world keep itself alive.
    SimWorld* world = &w;
    w.sessions_.emplace(
        handle, SimWorld::Session{kit, KptlibSession(handle, [world](std::uint32_t address) {
                                    return world->BufferAt(address);  // mutex_ held
                                  })});
    plugin.handle = handle;
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::KernelPlugInCall(KitHandle kit, KernelPlugInCallRecord& call) {
  return Locked(kit, [&](SimWorld& w) {
    const auto it = w.sessions_.find(call.pluginHandle);
    if (it == w.sessions_.end()) return KitStatus::kInvalidHandle;
    // A message that the plug-in rejects still returns kOk from this call; the rejection shows in
    // the result word as kMsgNotUnderstood.
    call.result = it->second.plugin.Call(call.message, call.data, call.signal);
    return KitStatus::kOk;
  });
}

KitStatus SimDriverKit::KernelPlugInClose(KitHandle kit, KernelPlugInRecord& plugin) {
  return Locked(kit, [&](SimWorld& w) {
    if (!OwnedBy(w.sessions_, plugin.handle, kit)) return KitStatus::kInvalidHandle;
    // Erasing the session also drops its shared hold on the DMA block and the mixer.
    w.sessions_.erase(plugin.handle);
    return KitStatus::kOk;
  });
}

}  // namespace tellan::sim
