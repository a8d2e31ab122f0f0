#include "tellanlib200/startup/library_startup.h"

#include <chrono>
#include <mutex>
#include <span>
#include <vector>

#include "firmware/firmware_images.h"
#include "tellanlib200/board/board_interrupt.h"
#include "tellanlib200/board/dsp_control.h"
#include "tellanlib200/channel/event_reader.h"
#include "tellanlib200/channel/periodic_timer.h"
#include "tellanlib200/channel/shared_block_layout.h"
#include "tellanlib200/startup/board_restart.h"
#include "tellanlib200/startup/firmware_loader.h"
#include "tellanlib200/startup/port_start.h"

namespace tellan {

namespace {

using namespace std::chrono_literals;
namespace code = lifecycle_code;

static_assert(kMaxServedBoards == kMaxBoards && kMaxServedBoards == block::kMaxBoards,
              "the board table and the shared block have the same ten places");

// A box board's DSP needs this long after a release before it takes commands, and after a hold
// before the bridge is touched again; every board gets it on the way down.
constexpr auto kBoxReleaseSettle = 100ms;
constexpr auto kHoldSettle = 100ms;
// The boards settle before the ports are set up.
constexpr auto kBoardsSettle = 500ms;

// Undoes whatever the start got to, in reverse order. Used by a failed start and by shutdown.
void ReleaseLibrary(const LifecycleContext& context) {
  Library& library = context.library;
  LibraryHardware& hardware = context.hardware;

  StopPeriodicTimer(library, context.loop);
  StopEventReader(library, context.runtime);  // clears libraryRunning, also when no reader ran
  DeleteAllPortTimers(library);

  for (auto& board : hardware.boards) {
    if (board == nullptr) continue;
    // Boards that never ran are still held and quiet; running ones are stopped first.
    if (hardware.dspsReleased) {
      HoldDsp(*board);
      context.host.Pause(kHoldSettle);
      MaskLocalInterrupt(*board);
    }
    DisableBoardInterrupt(*board);
  }
  hardware.dspsReleased = false;

  library.block.reset();
  UnlockDmaBuffer(hardware.libraryKit);
  CloseKernelPlugIn(hardware.libraryKit);
  // The plug-in knew the event until it was closed; nobody else waits on it now.
  library.cardSignal.reset();
  for (auto& board : hardware.boards) CloseBoard(std::move(board));
  CloseLibraryKit(hardware.libraryKit);
  if (hardware.windowCreated) context.host.DestroyNotifyWindow();
  hardware.windowCreated = false;
  hardware.libraryKit = LibraryKit{};
  hardware.found = DiscoveredBoards{};
  hardware.kit.reset();
}

std::int16_t Fail(const LifecycleContext& context, std::int16_t result) {
  ReleaseLibrary(context);
  return result;
}

// Opens every board, holds its DSP and quiets its interrupt. False when one cannot be opened.
bool OpenBoards(LibraryHardware& hardware) {
  for (int i = 0; i < hardware.found.cardCount; ++i) {
    auto board =
        OpenBoard(*hardware.kit, kPlxVendor, static_cast<std::uint32_t>(hardware.found.deviceId), i,
                  /*useInterrupt=*/true);
    if (board == nullptr) return false;
    PrepareDownload(*board);
    hardware.boards[static_cast<std::size_t>(i)] = std::move(board);
  }
  return true;
}

// The block's header and each board's area: type, channels and the kernel addresses of the
// DSP window (BAR 2) and the bridge (BAR 0) as the kit mapped them.
bool InitBlock(Library& library, const LibraryHardware& hardware) {
  std::vector<SharedBlock::BoardSetup> setups;
  for (int i = 0; i < hardware.found.cardCount; ++i) {
    const BoardHandle& board = *hardware.boards[static_cast<std::size_t>(i)];
    const ResourceItem* window = board.BarItem(kBarDspWindow);
    const ResourceItem* bridge = board.BarItem(kBarBridge);
    SharedBlock::BoardSetup setup;
    setup.typeCode = static_cast<std::uint8_t>(hardware.found.boardType);
    setup.channelCount = static_cast<std::uint8_t>(hardware.found.channelsPerCard);
    setup.memoryWindowAddress = window != nullptr ? window->kernelAddress : 0;
    setup.bridgeAddress = bridge != nullptr ? bridge->kernelAddress : 0;
    setups.push_back(setup);
  }
  std::lock_guard lock(library.libraryLock);
  return library.block->InitSharedBlock(hardware.libraryKit.handle, setups);
}

}  // namespace

std::int16_t StartLibrary(const LifecycleContext& context, int cardType,
                          const KitFactory& makeKit) {
  Library& library = context.library;
  LibraryHardware& hardware = context.hardware;
  LifecycleHost& host = context.host;

  // The kit and the library's handle on it.
  hardware.kit = makeKit ? makeKit() : nullptr;
  if (hardware.kit == nullptr) return code::kNoBoards;
  if (!OpenLibraryKit(*hardware.kit, hardware.libraryKit)) return Fail(context, code::kNoBoards);

  // The boards of the type.
  hardware.found = DiscoverBoards(*hardware.kit, cardType);
  if (hardware.found.cardCount == 0) return Fail(context, code::kNoBoards);
  const int cardCount = hardware.found.cardCount;
  library.cardType = static_cast<std::int16_t>(cardType);
  library.ports = PortMap{cardCount, hardware.found.channelsPerCard};

  // The SharedBlock.
  const std::size_t blockBytes = block::SharedBlockSize(cardCount);
  LockDmaBuffer(hardware.libraryKit, static_cast<std::uint32_t>(blockBytes));
  const DmaRecord& dma = hardware.libraryKit.dma;
  if (dma.byteCount == 0) return Fail(context, code::kDmaEmpty);
  if (dma.handle == 0) return Fail(context, code::kDmaNoHandle);
  // A buffer the boards do not fit in is as unusable as an empty one.
  if (dma.byteCount < blockBytes || dma.userAddress == nullptr)
    return Fail(context, code::kDmaEmpty);
  library.block.emplace(
      std::span<std::byte>(reinterpret_cast<std::byte*>(dma.userAddress), dma.byteCount));

  // Boards opened and held, firmware in.
  if (!OpenBoards(hardware)) return Fail(context, code::kBoardOpenFailed);
  const std::string_view image = FirmwareImageText(cardType);
  for (int i = 0; i < cardCount; ++i) {
    const BoardHandle& board = *hardware.boards[static_cast<std::size_t>(i)];
    if (!LoadFirmware(FirmwareMode::kDownload, board, image).ok)
      return Fail(context, code::kDownloadFailed);
    if (!LoadFirmware(FirmwareMode::kVerify, board, image).ok)
      return Fail(context, code::kVerifyFailed);
  }

  // The kernel plug-in, given the block and the signal.
  if (!OpenKernelPlugIn(hardware.libraryKit)) return Fail(context, code::kPlugInFailed);
  library.cardSignal = std::make_unique<Event>();
  CallKernelPlugIn(hardware.libraryKit, kPlugInScratch1, 0);
  CallKernelPlugIn(hardware.libraryKit, kPlugInBlock, dma.kernelAddress);
  CallKernelPlugIn(hardware.libraryKit, kPlugInSignal, 0, library.cardSignal.get());
  if (!InitBlock(library, hardware)) return Fail(context, code::kDmaEmpty);
  CallKernelPlugIn(hardware.libraryKit, kPlugInScratch2, 0);

  // Interrupts on, DSPs running.
  for (int i = 0; i < cardCount; ++i) {
    EnableBoardInterrupt(*hardware.boards[static_cast<std::size_t>(i)], i, hardware.libraryKit);
  }
  hardware.dspsReleased = true;
  for (int i = 0; i < cardCount; ++i) {
    const BoardHandle& board = *hardware.boards[static_cast<std::size_t>(i)];
    ReleaseDsp(board);
    if (board.boardType == kBoxPciType) host.Pause(kBoxReleaseSettle);
  }

  {
    LockGuard lock(library.libraryLock);
    library.libraryRunning = true;
  }
  if (!host.CreateNotifyWindow()) return Fail(context, code::kWindowFailed);
  hardware.windowCreated = true;
  host.Pause(kBoardsSettle);

  // The ports.
  const int portCount = library.ports.PortCount();
  for (int port = 1; port <= portCount; ++port) {
    ApplyPortStartValues(library, port);
    host.ResetPortRecords(port, PortReset::kStart);
  }
  {
    std::lock_guard lock(library.libraryLock);
    for (int card = 0; card < cardCount; ++card) {
      for (int channel = 0; channel < library.ports.channelsPerCard; ++channel) {
        library.block->SetPlayState(card, channel, PlayState::kNone);
      }
    }
  }

  // The event reader and the periodic timer.
  if (!StartEventReader(library, context.runtime)) return Fail(context, code::kReaderFailed);
  StartPeriodicTimer(library, context.loop);
  host.MarkStarted();

  // The mu-law expansion table of the audio streaming is a constant of the program; nothing to
  // build here.
  for (int port = 1; port <= portCount; ++port) {
    ArmHangUpGuard(library, port);
    host.SendPortStartCommands(port);
  }
  RequestVersions(library);
  return code::kDone;
}

std::int16_t ShutdownLibrary(const LifecycleContext& context) {
  context.host.SendShutdownCommands();
  ReleaseLibrary(context);
  return code::kDone;
}

}  // namespace tellan
