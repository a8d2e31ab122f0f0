#pragma once
// The library's own kit handle and what is reached through it: the DMA buffer that becomes the
// SharedBlock and the kernel plug-in "KPTLIB" (its calls, and the interrupt operations of
// board_interrupt.h).
//
// Each function takes the kit and the LibraryKit record it fills; a step that fails leaves the
// record as "not acquired" for that resource, so the release functions are always safe to call
// (they release only what is held). Closing the handle releases nothing else by itself here:
// callers release the buffer and the plug-in first, in reverse order of acquiring.
#include <cstddef>
#include <cstdint>

#include "tellanlib200/board/driver_kit.h"
#include "tellanlib200/board/plugin_messages.h"

namespace tellan {

class Event;

// The kit's DMA record is a fixed part followed by its page list: the library passes room for
// 256 page entries, and 12 bytes more for every page beyond 256 when it unlocks a buffer the
// kit described with more pages. Our DmaRecord carries its page list as a vector, which grows as
// the kit needs; the lock reserves the 256 entries and the length rule stays here for kits
// that take the record as bytes.
inline constexpr std::size_t kDmaRecordFixedBytes = 24;
inline constexpr std::size_t kDmaPageEntryBytes = 12;
inline constexpr std::size_t kDmaRecordPages = 256;
constexpr std::size_t DmaRecordLength(std::size_t pageCount) {
  return kDmaRecordFixedBytes + kDmaRecordPages * kDmaPageEntryBytes +
         (pageCount > kDmaRecordPages ? (pageCount - kDmaRecordPages) * kDmaPageEntryBytes : 0);
}

struct LibraryKit {
  DriverKit* kit = nullptr;
  KitHandle handle = kInvalidKitHandle;
  DmaRecord dma;              // dma.handle != 0 while locked
  KernelPlugInRecord plugin;  // plugin.handle != 0 while open
};

// Opens the library's handle on the kit device. False (handle invalid) when it cannot be opened.
bool OpenLibraryKit(DriverKit& kit, LibraryKit& library);
void CloseLibraryKit(LibraryKit& library);

// Locks a kernel-allocated buffer of `bytes`. The record then holds what the kit answered:
// callers check dma.byteCount (0: unusable) and dma.handle (0: nothing locked).
void LockDmaBuffer(LibraryKit& library, std::uint32_t bytes);
void UnlockDmaBuffer(LibraryKit& library);

// Opens "KPTLIB"; false when the kit gives no plug-in handle.
bool OpenKernelPlugIn(LibraryKit& library);
// One call; returns the plug-in's result word (0 when the kit refused the call: the record is
// cleared before each call). `signal` is passed with kPlugInSignal only.
std::uint32_t CallKernelPlugIn(LibraryKit& library, std::uint32_t message, std::uint32_t data,
                               Event* signal = nullptr);
void CloseKernelPlugIn(LibraryKit& library);

}  // namespace tellan
