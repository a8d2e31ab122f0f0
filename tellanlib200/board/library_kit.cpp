/*
 * Acquires and releases the kit handle, a locked DMA buffer and the kernel plug-in, all kept in
 * one LibraryKit record. The kit handle comes first, because the lock and the plug-in calls pass
 * it to the kit. A nonzero handle in the buffer's or plug-in's record marks it as held, and
 * releasing blanks that record, so a second release does nothing.
 */
#include "tellanlib200/board/library_kit.h"

#include <string>

namespace tellan {

bool OpenLibraryKit(DriverKit& kit, LibraryKit& library) {
  library.kit = &kit;
  library.handle = kit.OpenDevice(kKitDeviceName);
  return library.handle != kInvalidKitHandle;
}

void CloseLibraryKit(LibraryKit& library) {
  if (library.kit != nullptr && library.handle != kInvalidKitHandle) {
    library.kit->CloseDevice(library.handle);
  }
  library.handle = kInvalidKitHandle;
}

void LockDmaBuffer(LibraryKit& library, std::uint32_t bytes) {
  // Blanking drops any earlier handle, so a buffer that is still locked must be unlocked before
  // this call.
  library.dma = DmaRecord{};
  library.dma.byteCount = bytes;
  library.dma.options = kDmaKernelBuffer;
  library.dma.pages.reserve(kDmaRecordPages);
  if (library.kit == nullptr) {
    // The requested size is already in the record and would read as a usable buffer, so it is
    // zeroed.
    library.dma.byteCount = 0;
    return;
  }
  library.kit->DMALock(library.handle, library.dma);
}

void UnlockDmaBuffer(LibraryKit& library) {
  if (library.kit != nullptr && library.dma.handle != 0) {
    // The record goes back as the lock returned it, page list included.
    library.kit->DMAUnlock(library.handle, library.dma);
  }
  library.dma = DmaRecord{};
}

bool OpenKernelPlugIn(LibraryKit& library) {
  library.plugin = KernelPlugInRecord{};
  library.plugin.driverName = std::string(kKernelPlugInName);
  if (library.kit == nullptr) return false;
  library.kit->KernelPlugInOpen(library.handle, library.plugin);
  return library.plugin.handle != 0;
}

std::uint32_t CallKernelPlugIn(LibraryKit& library, std::uint32_t message, std::uint32_t data,
                               Event* signal) {
  KernelPlugInCallRecord call;
  call.pluginHandle = library.plugin.handle;
  call.message = message;
  call.data = data;
  call.signal = signal;
  // Without an open plug-in nothing is sent, and the caller gets the fresh record's result.
  if (library.kit != nullptr && library.plugin.handle != 0) {
    library.kit->KernelPlugInCall(library.handle, call);
  }
  return call.result;
}

void CloseKernelPlugIn(LibraryKit& library) {
  if (library.kit != nullptr && library.plugin.handle != 0) {
    library.kit->KernelPlugInClose(library.handle, library.plugin);
  }
  library.plugin = KernelPlugInRecord{};
}

}  // namespace tellan
