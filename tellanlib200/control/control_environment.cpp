#include "tellanlib200/control/control_environment.h"

#include "tellanlib200/platform/real_runtime.h"

namespace tellan {

namespace {

std::shared_ptr<Runtime> ProcessRealRuntime() {
  // One real runtime serves every control of the process; it lives as long as the process.
  static const std::shared_ptr<Runtime> runtime = std::make_shared<RealRuntime>();
  return runtime;
}

}  // namespace

void ControlEnvironment::Complete() {
  if (!runtime) runtime = simulated ? std::shared_ptr<Runtime>(simulated) : ProcessRealRuntime();
  if (!loop) loop = std::shared_ptr<MessageLoop>(runtime->CreateMessageLoop());
  if (!ui) ui = std::make_shared<HeadlessUiHost>();
  if (!kitFactory) kitFactory = [] { return CreateDefaultDriverKit(); };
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
