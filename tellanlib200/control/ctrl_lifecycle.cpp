// Start-up, shutdown, restart and versions, and the control's About box and property page.
//
// The sequences themselves live in startup/; the control gives them what only it has: its
// NotifyWindow, its per-port methods (so the start-up commands go out with the methods' own
// checks and words), its members and its way of letting time pass.
#include <memory>
#include <mutex>
#include <stdexcept>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/control/ui_texts.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellanlib200/platform/sleep.h"
#include "tellanlib200/startup/board_restart.h"
#include "tellanlib200/startup/library_startup.h"

namespace tellan {

namespace {

namespace code = lifecycle_code;

// The wait cursor while a start runs; the arrow again however it ends.
class WaitCursor {
 public:
  explicit WaitCursor(UiHost& ui) : ui_(ui) { ui_.SetCursor(CursorShape::Wait); }
  ~WaitCursor() { ui_.SetCursor(CursorShape::Arrow); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  UiHost& ui_;
};

// The NotifyWindow until the dispatcher takes it over: it receives the PortMessages and lets
// them go. One per process, like the library it serves.
class NotifyWindowStandIn final : public MessageTarget {
 public:
  void HandleMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
};

std::unique_ptr<MessageTarget>& ProcessNotifyWindow() {
  static std::unique_ptr<MessageTarget>* const window = new std::unique_ptr<MessageTarget>();
  return *window;
}

// What the start-up, shutdown and restart sequences ask of this control.
class ControlLifecycleHost final : public LifecycleHost {
 public:
  ControlLifecycleHost(CTellanLib200Ctrl& control, Library& library,
                       std::function<void()> markStarted = {})
      : control_(control), library_(library), markStarted_(std::move(markStarted)) {}

  void Pause(std::chrono::milliseconds duration) override {
    Runtime& runtime = *control_.Environment().runtime;
    if (auto* simulated = dynamic_cast<SimulatedRuntime*>(&runtime)) {
      // Virtual time passes for the boards' parts. From inside a handler it cannot move; the
      // wait is then left out, which the simulated boards do not mind.
      try {
        simulated->AdvanceBy(duration);
      } catch (const std::logic_error&) {
      }
      return;
    }
    Sleep(duration);
  }

  bool CreateNotifyWindow() override {
    auto& window = ProcessNotifyWindow();
    window = std::make_unique<NotifyWindowStandIn>();
    MessageLoop& loop = control_.Loop();
    library_.notifyWindow = loop.RegisterTarget(*window);
    library_.runtime = control_.Environment().runtime.get();
    library_.loop = &loop;
    return library_.notifyWindow != TargetId::None;
  }

  void DestroyNotifyWindow() override {
    if (library_.loop != nullptr) library_.loop->UnregisterTarget(library_.notifyWindow);
    library_.notifyWindow = TargetId::None;
    library_.loop = nullptr;
    library_.runtime = nullptr;
    ProcessNotifyWindow().reset();
  }

  // The call, menu, prompt and idle records and the dispatcher's flags take their start values
  // here as their owners add them.
  void ResetPortRecords(int, PortReset) override {}

  void MarkStarted() override {
    if (markStarted_) markStarted_();
  }

  void SendPortStartCommands(int port) override {
    const auto p = static_cast<int16_t>(port);
    SendDetectorAndAudioOff(p);
    control_.SetRecordGain(p, 4);
  }

  void SendPortRestartCommands(int port) override {
    const auto p = static_cast<int16_t>(port);
    SendDetectorAndAudioOff(p);
    control_.HangUp(p);
  }

  void StopPortWork(int port) override {
    const auto p = static_cast<int16_t>(port);
    control_.AbortCall(p);
    control_.MenuAbort(p);
    control_.IdleAbort(p);
    control_.PromptAbort(p);
    control_.StopPlayFile(p);
    bool recording = false;
    {
      std::lock_guard lock(library_.libraryLock);
      recording = library_.Port(port)->recording != 0;
    }
    if (recording) control_.StopRecordFile(p);
  }

  void SendShutdownCommands() override {
    control_.MicOff(1);
    control_.PhoneOff(1);
  }

 private:
  void SendDetectorAndAudioOff(int16_t port) {
    control_.DisableAnswerDetection(port);
    control_.DisableCallProgress(port);
    control_.DisablePulseDetection(port);
    control_.SetDetectionType(port, dtDTMF);
    control_.MicOff(port);
    control_.PhoneOff(port);
  }

  CTellanLib200Ctrl& control_;
  Library& library_;
  std::function<void()> markStarted_;
};

}  // namespace

int16_t CTellanLib200Ctrl::StartTellanLib() {
  if (started_) return code::kAlreadyStarted;
  // The process has one library; while another control runs it this one may not touch it.
  if (library_.owner != nullptr) return code::kAlreadyStarted;
  WaitCursor cursor(*environment_.ui);
  library_.cardType = cardType_;
  // Refused before anything is opened, so the refusal touches no board and holds nothing.
  if (cardType_ == ctTPISA) {
    environment_.ui->MessageBox(ui_texts::kIsaText, ui_texts::kIsaCaption);
    return code::kIsaModel;
  }
  ControlLifecycleHost host(*this, library_, [this] {
    dtmfTwist1_ = 10;
    dtmfTwist2_ = 0;
    toneTwist_ = 5;
    frequencyTime_ = 1500;
    answerSensitivity_ = 6;
    driverVersion_ = 0;
    firmwareVersion_ = 0;
    started_ = true;
    library_.owner = this;
  });
  const LifecycleContext context{library_, LibraryHardware::Instance(), *environment_.runtime,
                                 *environment_.loop, host};
  return StartLibrary(context, cardType_, environment_.kitFactory);
}

int16_t CTellanLib200Ctrl::ShutdownTellanLib() {
  // Only the control that runs the library may stop its timer and thread.
  if (!started_) return code::kNotStarted;
  ControlLifecycleHost host(*this, library_);
  const LifecycleContext context{library_, LibraryHardware::Instance(), *environment_.runtime,
                                 *environment_.loop, host};
  const int16_t result = ShutdownLibrary(context);
  started_ = false;
  library_.owner = nullptr;
  return result;
}

void CTellanLib200Ctrl::GetVersion() {
  if (!started_) return;
  RequestVersions(library_);
}

int16_t CTellanLib200Ctrl::RestartCard(int16_t port) {
  if (!StartedWithPort(port)) return code::kPortCheckFailed;
  ControlLifecycleHost host(*this, library_);
  const LifecycleContext context{library_, LibraryHardware::Instance(), *environment_.runtime,
                                 *environment_.loop, host};
  return RestartBoard(context, port);
}

void CTellanLib200Ctrl::AboutBox() {
  environment_.ui->ShowAboutBox(DialogContent{
      ui_texts::kAboutCaption,
      {ui_texts::kAboutTitle, ui_texts::kAboutSecondLine, ui_texts::kAboutVersion},
      ui_texts::kAboutButton});
}

void CTellanLib200Ctrl::ShowPropertyPage() {
  environment_.ui->ShowPropertyPage(
      DialogContent{ui_texts::kPropPageCaption, {ui_texts::kPropPageText}, ""});
}

}  // namespace tellan
