#pragma once
// Bringing the library up and down: the sequences behind StartTellanLib and ShutdownTellanLib.
//
// Start, in order: make the kit and open the library's handle; find the boards of the type;
// lock the DMA buffer for the SharedBlock (two boards' worth below three boards, else ten);
// open and register each board, hold its DSP and quiet its interrupt; download and verify each
// board's firmware; open the kernel plug-in and make cardSignal; hand the plug-in the block and
// the signal; initialise the block; enable the boards' interrupts; release the DSPs (a box
// board gets 100 ms to come up); set libraryRunning; create the NotifyWindow and give the
// boards 500 ms; give every port its start values and every channel playState kNone; start the
// event reader and the 79 ms periodic timer; mark the control started; arm each port's hang-up
// guard and send its start commands; ask board 0 for its versions.
//
// A failed start releases everything it had acquired, in reverse order (the boards, the
// plug-in, the buffer, the kit handle, the kit), so failed starts can be repeated without
// leaving anything behind; libraryRunning, the window, the reader and the timer likewise.
//
// Threads: the control's thread, which must not hold libraryLock.
#include <cstdint>
#include <functional>
#include <memory>

#include "tellanlib200/board/driver_kit.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/platform/message_loop.h"
#include "tellanlib200/platform/runtime.h"
#include "tellanlib200/startup/library_hardware.h"
#include "tellanlib200/startup/lifecycle_codes.h"
#include "tellanlib200/startup/lifecycle_host.h"

namespace tellan {

// What the sequences work on.
struct LifecycleContext {
  Library& library;
  LibraryHardware& hardware;
  Runtime& runtime;
  MessageLoop& loop;  // the control's loop: NotifyWindow and periodic timer
  LifecycleHost& host;
};

using KitFactory = std::function<std::unique_ptr<DriverKit>()>;

// Runs the start for board type `cardType` (1 or 2; any other finds no board) with a kit from
// `makeKit`. The caller has made sure the library is not running. Returns lifecycle_code::kDone
// or the failing step's code, having released everything on failure.
std::int16_t StartLibrary(const LifecycleContext& context, int cardType, const KitFactory& makeKit);

// Takes a running library down: MicOff and PhoneOff on port 1, the periodic timer, the event
// reader (with its handshake), the port timers, each board's DSP held (100 ms to settle) and
// interrupt disabled, the plug-in, cardSignal, the buffer, the boards, the kit handle, the
// NotifyWindow. Returns lifecycle_code::kDone. The caller has made sure the library runs.
std::int16_t ShutdownLibrary(const LifecycleContext& context);

}  // namespace tellan
