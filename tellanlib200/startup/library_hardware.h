#pragma once
// What the running library holds of the hardware: the driver kit, the library's kit handle with
// the DMA buffer and the kernel plug-in, what discovery found, and the table of opened boards.
// It lives beside the Library (channel/library.h) in the control's LibraryProcess, from
// StartTellanLib to ShutdownTellanLib; tests make their own.
//
// Threads: the control's thread only (start-up, shutdown, restart).
#include <array>
#include <memory>

#include "tellanlib200/board/board_discovery.h"
#include "tellanlib200/board/board_handle.h"
#include "tellanlib200/board/board_models.h"
#include "tellanlib200/board/driver_kit.h"
#include "tellanlib200/board/library_kit.h"

namespace tellan {

struct LibraryHardware {
  LibraryHardware() = default;
  LibraryHardware(const LibraryHardware&) = delete;
  LibraryHardware& operator=(const LibraryHardware&) = delete;

  // The kit the start made through the control's kit factory; dropped when the library stops
  // (or the start fails), so nothing of a start outlives it.
  std::unique_ptr<DriverKit> kit;
  LibraryKit libraryKit;
  DiscoveredBoards found;
  // Place c holds board c in the kit's scan order; null where no board is open.
  std::array<std::unique_ptr<BoardHandle>, kMaxServedBoards> boards;

  // How far a start got, so that releasing undoes exactly what was done.
  bool dspsReleased = false;
  bool windowCreated = false;

  BoardHandle* Board(int card) {
    return card >= 0 && card < kMaxServedBoards ? boards[static_cast<std::size_t>(card)].get()
                                                : nullptr;
  }
};

}  // namespace tellan
