#pragma once
// What a control runs on: where its library's parts run and where its time comes from (a
// runtime), the control thread's message loop, the driver kit that reaches the boards, and the
// host that shows message boxes and dialogs.
//
// Default() is what an application gets: real threads and wall-clock time, a loop for the
// calling thread, the kit named by the installation (the simulated boards unless a real kit is
// configured) and a headless UI host. Simulated() runs everything on the calling thread against
// a virtual clock: tests, the shell's --runtime=simulated and the demo use it.
#include <functional>
#include <memory>

#include "tellanlib200/board/driver_kit.h"
#include "tellanlib200/platform/message_loop.h"
#include "tellanlib200/platform/runtime.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellanlib200/platform/ui_host.h"

namespace tellan {

struct ControlEnvironment {
  using KitFactory = std::function<std::unique_ptr<DriverKit>()>;

  std::shared_ptr<Runtime> runtime;
  // Set when runtime is a SimulatedRuntime, so tools can advance its time.
  std::shared_ptr<SimulatedRuntime> simulated;
  std::shared_ptr<MessageLoop> loop;  // owned by the control's thread
  std::shared_ptr<UiHost> ui;
  KitFactory kitFactory;

  static ControlEnvironment Default();
  static ControlEnvironment Simulated();
  // Fills whatever is missing with the defaults (a loop made on the calling thread).
  void Complete();
};

}  // namespace tellan
