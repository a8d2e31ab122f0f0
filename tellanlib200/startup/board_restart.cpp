#include "tellanlib200/startup/board_restart.h"

#include "firmware/firmware_images.h"
#include "tellanlib200/board/board_interrupt.h"
#include "tellanlib200/board/dsp_control.h"
#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/startup/firmware_loader.h"
#include "tellanlib200/startup/port_start.h"

namespace tellan {

namespace code = lifecycle_code;

std::int16_t RestartBoard(const LifecycleContext& context, int port) {
  Library& library = context.library;
  LibraryHardware& hardware = context.hardware;
  const int card = library.ports.ResolvePort(port).card;
  BoardHandle* board = hardware.Board(card);
  if (board == nullptr || !library.ports.Contains(port)) return code::kPortCheckFailed;
  const int perCard = library.ports.channelsPerCard;
  const int firstPort = card * perCard + 1;
  const int lastPort = firstPort + perCard - 1;

  for (int p = firstPort; p <= lastPort; ++p) {
    StopTimersForRestart(library, p);
    context.host.StopPortWork(p);
  }

  // Hold the DSP the way every other hold does: on the single-line model that is bit 2 of the
  // control register (USER0). Clearing bit 0 there would leave the DSP running while its memory
  // is rewritten.
  HoldDsp(*board);
  MaskLocalInterrupt(*board);
  DisableBoardInterrupt(*board);
  // What ending the ports' work queued above has not reached the card yet is moot once the
  // firmware is reloaded, and the reset below queues the detectors-off and hang-up commands
  // again. Left waiting, a port that had a call, a menu and a prompt to end fills its 14-place
  // FIFO and loses the last commands of its reset (telephone set off, hang up).
  if (library.block) {
    LockGuard lock(library.libraryLock);
    for (int p = firstPort; p <= lastPort; ++p) {
      library.block->DropWaitingCommands(card, library.ports.ResolvePort(p).channel);
    }
  }

  PrepareDownload(*board);
  const std::string_view image = FirmwareImageText(library.cardType);
  if (!LoadFirmware(FirmwareMode::kDownload, *board, image).ok) return code::kDownloadFailed;
  if (!LoadFirmware(FirmwareMode::kVerify, *board, image).ok) return code::kVerifyFailed;
  EnableBoardInterrupt(*board, card, hardware.libraryKit);
  ReleaseDsp(*board);

  for (int p = firstPort; p <= lastPort; ++p) {
    ApplyPortRestartValues(library, p);
    context.host.ResetPortRecords(p, PortReset::kRestart);
    ArmHangUpGuard(library, p);
    context.host.SendPortRestartCommands(p);
  }
  return code::kDone;
}

void RequestVersions(Library& library) {
  if (!library.block) return;
  EnqueueCommand(library.libraryLock, *library.block, 0, 0, CommandCode::kRequestVersion);
  EnqueueCommand(library.libraryLock, *library.block, 0, 0, CommandCode::kRequestOtherVersion);
}

}  // namespace tellan
