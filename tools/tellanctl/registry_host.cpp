// The control created through the registry by ProgID, as any automation client creates it.
#include <dlfcn.h>
#include <string>

#include "tellanlib200/automation/object_client.h"
#include "tellanlib200/automation/registration.h"
#include "tellanlib200/automation/registry.h"
#include "tellanlib200/control/message_pump_entry.h"
#include "tools/tellanctl/control_host.h"

namespace tellan::ctl {

namespace {

// The library file the registry names for `progId`; empty when it names none.
std::string RegisteredLibrary(std::string_view progId) {
  RegistryStore store;
  if (Failed(Registry::Default().Load(store))) return {};
  const auto clsid = ClsidFromProgId(store, progId);
  if (!clsid) return {};
  const auto cls = FindClass(store, *clsid);
  return cls ? cls->libraryPath : std::string();
}

class RegistryHost final : public ControlHost {
 public:
  explicit RegistryHost(std::string_view progId) : object_(CreateObject(progId)) {
    // The object's library is loaded now; opening the same path again (without loading
    // anything) gives its handle, where the message pump lives.
    const std::string path = RegisteredLibrary(progId);
    if (!path.empty()) library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library_ != nullptr) {
      pump_ = reinterpret_cast<TellanPumpMessagesFn>(::dlsym(library_, kTellanPumpMessagesSymbol));
    }
  }

  ~RegistryHost() override {
    object_.reset();  // the object first: it may keep the library loaded
    if (library_ != nullptr) ::dlclose(library_);
  }

  IDispatchObject& Object() override { return *object_; }

  std::optional<ShellError> Pump(std::int32_t milliseconds) override {
    if (pump_ == nullptr) {
      return ShellError{E_NOTIMPL, "the control's library exports no TellanPumpMessages"};
    }
    switch (pump_(milliseconds)) {
      case kTellanPumpDone: return std::nullopt;
      case kTellanPumpNoControl:
        return ShellError{E_UNEXPECTED, "the library finds no control on this thread"};
      case kTellanPumpBadDuration: return ShellError{E_INVALIDARG, "negative duration"};
      default: return ShellError{E_FAIL, "the control's message loop refused to run"};
    }
  }

  std::optional<ShellError> WorldCommand(const std::vector<Word>& words,
                                         std::ostream& /*out*/) override {
    // The simulated world lives inside the library, out of an automation client's reach.
    return ShellError{E_NOTIMPL, words.front().text + " commands need --direct"};
  }

 private:
  std::shared_ptr<IDispatchObject> object_;
  void* library_ = nullptr;
  TellanPumpMessagesFn pump_ = nullptr;
};

}  // namespace

std::unique_ptr<ControlHost> MakeRegistryHost(std::string_view progId) {
  return std::make_unique<RegistryHost>(progId);
}

}  // namespace tellan::ctl
