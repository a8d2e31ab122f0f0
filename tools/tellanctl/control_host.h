#pragma once
// ControlHost: what the shell drives, however the control was made.
//
//   MakeDirectHost    the control linked into the shell and constructed in-process (--direct):
//                     no registration needed; the shell pumps the typed control's Loop().
//   MakeRegistryHost  the control created by ProgID through the user's registry, as any
//                     automation client makes it; the shell holds only IDispatchObject and pumps
//                     through the library's exported TellanPumpMessages.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/automation/hresult.h"
#include "tellansim/script/script_words.h"

namespace tellan {
class CTellanLib200Ctrl;
}

namespace tellan::ctl {

class ControlHost {
 public:
  virtual ~ControlHost() = default;

  virtual IDispatchObject& Object() = 0;

  // Runs the control thread's message loop for `milliseconds` (>= 0) of the control's time:
  // wall-clock time on the real runtime, virtual time on the simulated one. Events fire meanwhile.
  virtual std::optional<ShellError> Pump(std::int32_t milliseconds) = 0;

  // The commands on the simulated world behind the control: `line PORT ...` (the far end of a
  // port) and `card PORT` (the card side of the port's channel). `words` is the whole line,
  // "line" or "card" first; results are printed to `out`.
  virtual std::optional<ShellError> WorldCommand(const std::vector<Word>& words,
                                                 std::ostream& out) = 0;

  // The typed control when it lives in this process (--direct), else null.
  virtual CTellanLib200Ctrl* TypedControl() { return nullptr; }

  // Asks the run to end, from any thread (tellanctl's SIGTERM): the calls in progress end
  // first (a SIP trunk behind the boards drains: SipTrunk::Drain), then the pump in progress
  // returns and StopFlag() turns true. Without a trunk, at once. A host that cannot reach the
  // boards' world (the registry's) does nothing.
  virtual void RequestStop() {}
  // True once a requested stop is due; null when the host takes no such request.
  virtual const std::atomic<bool>* StopFlag() const { return nullptr; }
};

std::unique_ptr<ControlHost> MakeDirectHost(bool simulated);

// Throws AutomationError when the control cannot be created (not registered, library missing).
std::unique_ptr<ControlHost> MakeRegistryHost(std::string_view progId);

}  // namespace tellan::ctl
