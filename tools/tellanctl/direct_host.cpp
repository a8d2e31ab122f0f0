// The control constructed in-process (--direct).
#include <chrono>
#include <exception>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tools/tellanctl/control_host.h"

namespace tellan::ctl {

namespace {

class DirectHost final : public ControlHost {
 public:
  explicit DirectHost(bool simulated)
      : ctrl_(simulated ? ControlEnvironment::Simulated() : ControlEnvironment::Default()) {}

  IDispatchObject& Object() override { return ctrl_; }

  std::optional<ShellError> Pump(std::int32_t milliseconds) override {
    try {
      ctrl_.Loop().RunFor(std::chrono::milliseconds(milliseconds));
      return std::nullopt;
    } catch (const std::exception& e) {
      return ShellError{E_FAIL, e.what()};
    }
  }

  std::optional<ShellError> WorldCommand(const std::vector<Word>& words,
                                         std::ostream& /*out*/) override {
    // The far-end phones and the card engines of the simulated world are not there yet; once
    // they are, the control is given a kit over a world this host keeps, and the commands act
    // on it.
    return ShellError{E_NOTIMPL, words.front().text + " commands need the simulated far end, "
                                                      "which this build does not have yet"};
  }

 private:
  CTellanLib200Ctrl ctrl_;
};

}  // namespace

std::unique_ptr<ControlHost> MakeDirectHost(bool simulated) {
  return std::make_unique<DirectHost>(simulated);
}

}  // namespace tellan::ctl
