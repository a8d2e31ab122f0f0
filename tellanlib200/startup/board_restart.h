#pragma once
// Restarting one board while the others run, and asking board 0 for its versions.
#include <cstdint>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/startup/library_startup.h"

namespace tellan {

// Restarts the board that serves `port` (the caller has checked that the library runs and that
// the port lies in 1..PortsCount). On each of the board's ports: every timer but hangUpTimer
// stopped and the port's work ended (LifecycleHost::StopPortWork). Then the DSP is held (box
// PCI: bit 0 of 0x6E set; single-line PCI: bit 2 of 0x50 cleared, as every other hold does,
// and bit 0 of 0x4C cleared) and the interrupt disabled; the board prepared as for a start, its
// firmware downloaded and verified, its interrupt enabled and its DSP released. Each port then
// gets its restart values, its records' start values, the hang-up guard and the restart commands.
// The board's queues keep their indices; the plug-in, the block's header and areas and the
// board-wide settings are left as they are.
// Returns lifecycle_code::kDone, or kDownloadFailed / kVerifyFailed with the DSP held and its
// interrupt disabled (the ports already stopped).
std::int16_t RestartBoard(const LifecycleContext& context, int port);

// Queues the version requests (0x126, then 0x127) on board 0, channel 0. The card answers with
// card events that set FirmwareVersion and DriverVersion. Nothing without a block.
void RequestVersions(Library& library);

}  // namespace tellan
