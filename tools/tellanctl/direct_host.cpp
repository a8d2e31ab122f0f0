// The control constructed in-process (--direct), on simulated boards whose far end the shell
// reaches.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"
#include "tellansim/script/world_commands.h"
#include "tellansim/trunk/sip_trunk.h"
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

class DirectHost final : public ControlHost, private MessageTarget {
 public:
  explicit DirectHost(bool simulated) : ctrl_(MakeEnvironment(simulated, world_)) {
    stopTarget_ = ctrl_.Loop().RegisterTarget(*this);
  }
  ~DirectHost() override { ctrl_.Loop().UnregisterTarget(stopTarget_); }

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

  // The request goes to the control's thread, which owns the world and its trunk.
  void RequestStop() override { ctrl_.Loop().PostMessage(stopTarget_, kStopRequested, 0, 0); }
  const std::atomic<bool>* StopFlag() const override { return stopped_.get(); }

 private:
  static constexpr std::uint32_t kStopRequested = 1;

  void HandleMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override {
    const auto world = world_->lock();
    sim::SipTrunk* trunk = world && world->cardSide() ? world->cardSide()->Trunk() : nullptr;
    // The trunk's thread may finish the drain after this host is gone: it holds only the flag
    // and the loop, which the control keeps until the library (and the trunk) has stopped.
    auto finish = [stopped = stopped_, loop = &ctrl_.Loop()] {
      stopped->store(true);
      loop->Quit();
    };
    if (trunk == nullptr) return finish();
    std::cerr << "tellanctl: stopping: the SIP trunk takes no new call and lets its "
              << trunk->Tally().activeCalls << " call(s) end (at most "
              << trunk->Config().drainLimitSeconds << " s)\n";
    trunk->Drain([trunk, finish] {
      std::cerr << "tellanctl: the SIP trunk is drained (" << trunk->Tally().cutAtDrainLimit
                << " call(s) cut at the drain limit)\n";
      finish();
    });
  }

  std::shared_ptr<WorldSlot> world_ = std::make_shared<WorldSlot>();  // before ctrl_
  std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
  CTellanLib200Ctrl ctrl_;
  TargetId stopTarget_ = TargetId::kNone;
};

}  // namespace

std::unique_ptr<ControlHost> MakeDirectHost(bool simulated) {
  return std::make_unique<DirectHost>(simulated);
}

}  // namespace tellan::ctl
