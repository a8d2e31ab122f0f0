// The library's embedded default kit: the simulated installation named by TELLAN_SIM_BOARDS
// (two box boards and one single-line board when unset).
#include <memory>

#include "tellanlib200/board/driver_kit.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan {

std::unique_ptr<DriverKit> CreateDefaultDriverKit() {
  return std::make_unique<sim::SimDriverKit>(
      std::make_shared<sim::SimWorld>(sim::InstallationFromEnvironment()));
}

std::unique_ptr<DriverKit> CreateDefaultDriverKit(std::shared_ptr<Runtime> runtime) {
  return sim::MakeSimulatedDriverKit(std::move(runtime), sim::InstallationFromEnvironment());
}

}  // namespace tellan
