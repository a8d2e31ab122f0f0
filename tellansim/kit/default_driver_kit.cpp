// The library's embedded default kit: the simulated installation named by TELLAN_SIM_BOARDS
// (two box boards and one single-line board when unset).
#include <exception>
#include <iostream>
#include <memory>
#include <string>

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

std::unique_ptr<DriverKit> CreateDefaultDriverKit(std::shared_ptr<Runtime> runtime,
                                                  const std::string& sipConfigFile) {
  if (sipConfigFile.empty()) return CreateDefaultDriverKit(std::move(runtime));
  // A trunk that cannot start leaves no kit: the library does not start half of it.
  try {
    sim::CardSideOptions options = sim::ExchangeCardSide();
    options.sip = sim::SipConfig::Load(sipConfigFile);
    return sim::MakeSimulatedDriverKit(std::move(runtime), sim::InstallationFromEnvironment(),
                                       std::move(options));
  } catch (const std::exception& e) {
    std::cerr << "tellan: SIP trunk: " << e.what() << '\n';
    return nullptr;
  }
}

}  // namespace tellan
