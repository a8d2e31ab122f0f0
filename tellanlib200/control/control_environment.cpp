#include "tellanlib200/control/control_environment.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "tellanlib200/control/library_process.h"
#include "tellanlib200/platform/real_runtime.h"

namespace tellan {

namespace {

std::shared_ptr<Runtime> ProcessRealRuntime() {
  // One real runtime serves every control of the process; it lives as long as the process.
  static const std::shared_ptr<Runtime> runtime = std::make_shared<RealRuntime>();
  return runtime;
}

bool SimulatedRuntimeRequested() {
  const char* value = std::getenv("TELLAN_RUNTIME");
  return value != nullptr && std::string_view(value) == "simulated";
}

// The loops of the controls made on this thread, oldest first.
thread_local std::vector<std::weak_ptr<MessageLoop>> controlLoops;

}  // namespace

void RegisterControlLoop(const std::shared_ptr<MessageLoop>& loop) {
  std::erase_if(controlLoops, [](const std::weak_ptr<MessageLoop>& l) { return l.expired(); });
  if (loop) controlLoops.push_back(loop);
}

std::shared_ptr<MessageLoop> CurrentControlLoop() {
  for (auto it = controlLoops.rbegin(); it != controlLoops.rend(); ++it) {
    if (auto loop = it->lock()) return loop;
  }
  return nullptr;
}

void ControlEnvironment::Complete() {
  if (!runtime && !simulated && SimulatedRuntimeRequested()) {
    simulated = std::make_shared<SimulatedRuntime>();
  }
  if (!runtime) runtime = simulated ? std::shared_ptr<Runtime>(simulated) : ProcessRealRuntime();
  if (!loop) loop = std::shared_ptr<MessageLoop>(runtime->CreateMessageLoop());
  if (!ui) ui = std::make_shared<HeadlessUiHost>();
  // Real calls keep the wall clock's pace: a virtual clock takes no SIP trunk from outside.
  if (sipConfigFile.empty() && !simulated) {
    if (const char* sip = std::getenv("TELLAN_SIP"); sip != nullptr) sipConfigFile = sip;
  }
  if (!kitFactory) {
    kitFactory = [rt = runtime, sip = sipConfigFile] { return CreateDefaultDriverKit(rt, sip); };
  }
  if (!process) process = DefaultLibraryProcess();
}

ControlEnvironment ControlEnvironment::Default() {
  ControlEnvironment env;
  env.Complete();
  return env;
}

ControlEnvironment ControlEnvironment::Simulated() {
  ControlEnvironment env;
  env.simulated = std::make_shared<SimulatedRuntime>();
  env.Complete();
  return env;
}

}  // namespace tellan
