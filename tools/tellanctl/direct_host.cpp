// The control constructed in-process (--direct), on simulated boards whose far end the shell
// reaches.
#include <chrono>
#include <exception>
#include <iostream>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"
#include "tellansim/script/world_commands.h"
#include "tools/tellanctl/control_host.h"

namespace tellan::ctl {

namespace {

// The world of the kit the control's latest start made; it goes when the library stops.
using WorldSlot = std::weak_ptr<sim::SimWorld>;

// The process's default environment, except that the kit is made here: the boards of the
// installation (TELLAN_SIM_BOARDS) with their card side on the control's own runtime, so the
// shell can script the far end of every port.
ControlEnvironment MakeEnvironment(bool simulated, const std::shared_ptr<WorldSlot>& slot) {
  ControlEnvironment env =
      simulated ? ControlEnvironment::Simulated() : ControlEnvironment::Default();
  env.kitFactory = [runtime = env.runtime, slot,
                    sip = env.sipConfigFile]() -> std::unique_ptr<DriverKit> {
    sim::CardSideOptions options = sim::ExchangeCardSide();
    // The SIP trunk (TELLAN_SIP, checked by main): a trunk that cannot listen leaves no kit.
    try {
      if (!sip.empty()) options.sip = sim::SipConfig::Load(sip);
      auto kit = sim::MakeSimulatedDriverKit(runtime, sim::InstallationFromEnvironment(),
                                             std::move(options));
      *slot = kit->world();
      return kit;
    } catch (const std::exception& e) {
      std::cerr << "tellanctl: SIP trunk: " << e.what() << '\n';
      return nullptr;
    }
  };
  return env;
}

class DirectHost final : public ControlHost {
 public:
  explicit DirectHost(bool simulated) : ctrl_(MakeEnvironment(simulated, world_)) {}

  IDispatchObject& Object() override { return ctrl_; }
  CTellanLib200Ctrl* TypedControl() override { return &ctrl_; }

  std::optional<ShellError> Pump(std::int32_t milliseconds) override {
    try {
      ctrl_.Loop().RunFor(std::chrono::milliseconds(milliseconds));
      return std::nullopt;
    } catch (const std::exception& e) {
      return ShellError{E_FAIL, e.what()};
    }
  }

  std::optional<ShellError> WorldCommand(const std::vector<Word>& words,
                                         std::ostream& out) override {
    const auto world = world_->lock();
    return RunWorldCommand(world ? world->cardSide() : nullptr, words, out);
  }

 private:
  std::shared_ptr<WorldSlot> world_ = std::make_shared<WorldSlot>();  // before ctrl_
  CTellanLib200Ctrl ctrl_;
};

}  // namespace

std::unique_ptr<ControlHost> MakeDirectHost(bool simulated) {
  return std::make_unique<DirectHost>(simulated);
}

}  // namespace tellan::ctl
