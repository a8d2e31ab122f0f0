#pragma once
// The simulated driver kit: the DriverKit operations over a SimWorld.
//
// What it accepts and answers, beyond the interface's contract:
//   - OpenDevice opens only kKitDeviceName (and nothing when the world's kit device is missing).
//   - CardRegister maps the items that the card's BARs decode, claims each BAR once (a second
//     registration of the same BAR is refused) and the interrupt (shared only when every claim
//     marks it sharable); it refuses items of more than one card.
//   - Transfer reaches a board only through a registered item: memory commands at a memory
//     item's userAddress + offset, port commands at an I/O item's portAddress + offset.
//   - DMALock allocates only kit buffers (kDmaKernelBuffer), of at most 16 MiB.
//   - KernelPlugInOpen opens only "KPTLIB".
// Several SimDriverKits may share a world; kit handles then belong to the world.
#include <memory>

#include "tellanlib200/board/driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan::sim {

class SimDriverKit final : public DriverKit {
 public:
  explicit SimDriverKit(std::shared_ptr<SimWorld> world);

  const std::shared_ptr<SimWorld>& world() const { return world_; }

  KitHandle OpenDevice(std::string_view deviceName) override;
  void CloseDevice(KitHandle kit) override;
  KitStatus Version(KitHandle kit, KitVersion& version) override;
  KitStatus PciScanCards(KitHandle kit, PciScanRecord& scan) override;
  KitStatus PciGetCardInfo(KitHandle kit, PciCardInfoRecord& info) override;
  KitStatus CardRegister(KitHandle kit, CardRegisterRecord& card) override;
  KitStatus CardUnregister(KitHandle kit, CardRegisterRecord& card) override;
  KitStatus PciConfigDump(KitHandle kit, PciConfigDumpRecord& dump) override;
  KitStatus Transfer(KitHandle kit, TransferRecord& transfer) override;
  KitStatus IntEnable(KitHandle kit, InterruptRecord& interrupt) override;
  KitStatus IntWait(KitHandle kit, InterruptRecord& interrupt) override;
  KitStatus IntDisable(KitHandle kit, InterruptRecord& interrupt) override;
  KitStatus DMALock(KitHandle kit, DmaRecord& dma) override;
  KitStatus DMAUnlock(KitHandle kit, DmaRecord& dma) override;
  KitStatus KernelPlugInOpen(KitHandle kit, KernelPlugInRecord& plugin) override;
  KitStatus KernelPlugInCall(KitHandle kit, KernelPlugInCallRecord& call) override;
  KitStatus KernelPlugInClose(KitHandle kit, KernelPlugInRecord& plugin) override;

 private:
  // Runs `request` on the locked world when `kit` is an open handle.
  template <class Request>
  KitStatus Locked(KitHandle kit, Request&& request) {
    std::lock_guard lock(world_->mutex_);
    if (!world_->IsOpen(kit)) return KitStatus::kInvalidHandle;
    return request(*world_);
  }

  std::shared_ptr<SimWorld> world_;
};

}  // namespace tellan::sim
