#pragma once
// What a control runs on: the library it runs (a LibraryProcess), where the library's parts run
// and where its time comes from (a runtime), the control thread's message loop, the driver kit
// that reaches the boards, and the host that shows message boxes and dialogs.
//
// A control made without a library shares the process's default one, so one library runs per
// process for every control an automation client makes; tests hand in a fresh one.
//
// Default() is what an application gets: real threads and wall-clock time, a loop for the
// calling thread, the kit named by the installation (the simulated boards unless a real kit is
// configured) and a headless UI host. Simulated() runs everything on the calling thread against
// a virtual clock: tests, the shell's --runtime=simulated and the demo use it.
//
// TELLAN_SIP=FILE: a control whose environment names no SIP configuration takes the SIP trunk
// this file configures (see sipConfigFile).
//
// TELLAN_RUNTIME: a control whose environment names no runtime (a control made through the
// registry, or from Default()) runs on a simulated runtime of its own when this environment
// variable reads "simulated", and on the process's real runtime otherwise ("real", unset, or any
// other value). So an automation client that cannot hand the control an environment, the shell
// among them, can still choose virtual time.
#include <functional>
#include <memory>
#include <string>

#include "tellanlib200/board/driver_kit.h"
#include "tellanlib200/platform/message_loop.h"
#include "tellanlib200/platform/runtime.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellanlib200/platform/ui_host.h"

namespace tellan {

struct LibraryProcess;  // library_process.h

struct ControlEnvironment {
  using KitFactory = std::function<std::unique_ptr<DriverKit>()>;

  std::shared_ptr<Runtime> runtime;
  // Set when runtime is a SimulatedRuntime, so tools can advance its time.
  std::shared_ptr<SimulatedRuntime> simulated;
  std::shared_ptr<MessageLoop> loop;  // owned by the control's thread
  std::shared_ptr<UiHost> ui;
  KitFactory kitFactory;
  std::shared_ptr<LibraryProcess> process;
  // The SIP trunk's configuration file for the default kit ("" none: TELLAN_SIP names one, or
  // the boards' lines stay behind the virtual exchange alone). Wall-clock runtimes only.
  std::string sipConfigFile;

  static ControlEnvironment Default();
  static ControlEnvironment Simulated();
  // Fills whatever is missing with the defaults (a loop made on the calling thread; the runtime
  // TELLAN_RUNTIME names; the process's default library).
  void Complete();
};

// The control thread's loop as clients without the typed control reach it (the exported
// TellanPumpMessages, message_pump_entry.h). Every control registers its loop on the thread that
// constructs it; CurrentControlLoop() gives the newest registered loop of the calling thread that
// still lives, or null. Loops are held weakly: registering keeps nothing alive.
void RegisterControlLoop(const std::shared_ptr<MessageLoop>& loop);
std::shared_ptr<MessageLoop> CurrentControlLoop();

}  // namespace tellan
