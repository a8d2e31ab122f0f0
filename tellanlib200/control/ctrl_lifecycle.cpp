// Start-up, shutdown, restart and versions, and the control's About box and property page.
//
// The sequences themselves live in startup/; the control gives them what only it has: its
// NotifyWindow, its per-port methods (so the start-up commands go out with the methods' own
// checks and words), its members and its way of letting time pass.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tellanlib200/control/port_sequences.h"
#include "tellanlib200/control/sequence_members.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/control/ui_texts.h"
#include "tellanlib200/dispatch/dispatcher.h"
#include "tellanlib200/dispatch/notify_window.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellanlib200/platform/sleep.h"
#include "tellanlib200/startup/board_restart.h"
#include "tellanlib200/startup/library_startup.h"
#include "tellanlib200/voice/end_streams.h"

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

// How many events are being fired on the control's thread right now. An application may stop
// the library from inside an event handler; the dispatcher that fired the event is then still
// running below the handler and must outlive it.
int firingDepth = 0;

// Hands each event the dispatcher fires to the control's connection point.
class EventsToConnectionPoint final : public ControlEvents {
 public:
  explicit EventsToConnectionPoint(ConnectionPoint<ControlEvents>& events) : events_(events) {}

  void OnLineReady(int16_t port) override { Fire(&ControlEvents::OnLineReady, port); }
  void OnLineOff(int16_t port) override { Fire(&ControlEvents::OnLineOff, port); }
  void OnCalling(int16_t port) override { Fire(&ControlEvents::OnCalling, port); }
  void OnDialToneDetected(int16_t port) override { Fire(&ControlEvents::OnDialToneDetected, port); }
  void OnBusyDetected(int16_t port) override { Fire(&ControlEvents::OnBusyDetected, port); }
  void OnFaxDetected(int16_t port) override { Fire(&ControlEvents::OnFaxDetected, port); }
  void OnAfterDial(int16_t port) override { Fire(&ControlEvents::OnAfterDial, port); }
  void OnAfterFlash(int16_t port) override { Fire(&ControlEvents::OnAfterFlash, port); }
  void OnAnswerDetected(int16_t port) override { Fire(&ControlEvents::OnAnswerDetected, port); }
  void OnDigitDetected(int16_t port, int16_t digit) override {
    Fire(&ControlEvents::OnDigitDetected, port, digit);
  }
  void OnDigitsReceived(int16_t port, int16_t status) override {
    Fire(&ControlEvents::OnDigitsReceived, port, status);
  }
  void OnPlayStart(int16_t port) override { Fire(&ControlEvents::OnPlayStart, port); }
  void OnPlayStop(int16_t port, int16_t status) override {
    Fire(&ControlEvents::OnPlayStop, port, status);
  }
  void OnRecordStart(int16_t port) override { Fire(&ControlEvents::OnRecordStart, port); }
  void OnRecordStop(int16_t port, int16_t status) override {
    Fire(&ControlEvents::OnRecordStop, port, status);
  }
  void OnRecording(int16_t port, int32_t duration) override {
    Fire(&ControlEvents::OnRecording, port, duration);
  }
  void OnSampleReceived(int16_t port) override { Fire(&ControlEvents::OnSampleReceived, port); }
  void OnRingDetected(int16_t port) override { Fire(&ControlEvents::OnRingDetected, port); }
  void OnAfterPickUp(int16_t port) override { Fire(&ControlEvents::OnAfterPickUp, port); }
  void OnAfterMakeCall(int16_t port, int16_t status) override {
    Fire(&ControlEvents::OnAfterMakeCall, port, status);
  }
  void OnMenu(int16_t port, const std::string& option, int16_t status) override {
    Fire(&ControlEvents::OnMenu, port, option, status);
  }
  void OnPrompt(int16_t port, const std::string& value, int16_t status) override {
    Fire(&ControlEvents::OnPrompt, port, value, status);
  }
  void OnCallerID(int16_t port, const std::string& number) override {
    Fire(&ControlEvents::OnCallerID, port, number);
  }
  void OnErrorDetected(int16_t port, int16_t errorType) override {
    Fire(&ControlEvents::OnErrorDetected, port, errorType);
  }
  void OnCallStateChange(int16_t port, int16_t status) override {
    Fire(&ControlEvents::OnCallStateChange, port, status);
  }

 private:
  template <class Handler, class... Args>
  void Fire(Handler handler, const Args&... args) {
    ++firingDepth;
    events_.Fire(handler, args...);
    --firingDepth;
  }

  ConnectionPoint<ControlEvents>& events_;
};

// The NotifyWindow with the dispatcher behind it, from step 16 of a start to the end of the
// shutdown. One per process, like the library it serves.
struct NotifyPath {
  NotifyPath(Library& library, ConnectionPoint<ControlEvents>& events, MessageLoop& loop,
             std::unique_ptr<DispatcherHost> dispatcherHost)
      : toControl(events),
        host(std::move(dispatcherHost)),
        dispatcher(library, toControl, *host),
        window(CreateNotifyWindow(library, loop, dispatcher)) {
    dispatcher.SetSequenceSteps(PortSequences::Instance().Steps());
  }
  ~NotifyPath() { DestroyNotifyWindow(window); }

  EventsToConnectionPoint toControl;
  std::unique_ptr<DispatcherHost> host;
  Dispatcher dispatcher;
  std::unique_ptr<NotifyWindow> window;
};

std::unique_ptr<NotifyPath>& ProcessNotifyPath() {
  static std::unique_ptr<NotifyPath>* const path = new std::unique_ptr<NotifyPath>();
  return *path;
}

// Dispatchers whose window was closed from inside one of their own events: kept until no event
// is being fired any more.
std::vector<std::unique_ptr<NotifyPath>>& RetiredNotifyPaths() {
  static auto* const retired = new std::vector<std::unique_ptr<NotifyPath>>();
  return *retired;
}

void FreeRetiredNotifyPaths() {
  if (firingDepth == 0) RetiredNotifyPaths().clear();
}

// What the start-up, shutdown and restart sequences ask of this control.
class ControlLifecycleHost final : public LifecycleHost {
 public:
  // A start passes what only a member function can make: the dispatcher's view of the
  // control's members and the setting of the control's start values.
  ControlLifecycleHost(CTellanLib200Ctrl& control, Library& library,
                       std::unique_ptr<DispatcherHost> dispatcherHost = nullptr,
                       std::function<void()> markStarted = {})
      : control_(control),
        library_(library),
        dispatcherHost_(std::move(dispatcherHost)),
        markStarted_(std::move(markStarted)) {}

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
    FreeRetiredNotifyPaths();
    if (dispatcherHost_ == nullptr) return false;
    auto& path = ProcessNotifyPath();
    path = std::make_unique<NotifyPath>(library_, control_.Events(), control_.Loop(),
                                        std::move(dispatcherHost_));
    if (path->window == nullptr) {
      path.reset();
      return false;
    }
    library_.runtime = control_.Environment().runtime.get();
    return true;
  }

  void DestroyNotifyWindow() override {
    auto& path = ProcessNotifyPath();
    if (path != nullptr) {
      // The window goes at once (nothing more reaches it); its dispatcher only once no event it
      // fired is still running.
      tellan::DestroyNotifyWindow(path->window);
      RetiredNotifyPaths().push_back(std::move(path));
    }
    FreeRetiredNotifyPaths();
    library_.runtime = nullptr;
  }

  void ResetPortRecords(int port, PortReset reset) override {
    PortSequences::Instance().ResetPort(port, reset);
  }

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
    // The board forgets its streams: they end with it.
    control_.DisableSampleToCard(p);
    control_.DisableSampleToApp(p);
    bool recording = false;
    {
      std::lock_guard lock(library_.libraryLock);
      recording = library_.Port(port)->record.Running();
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
  std::unique_ptr<DispatcherHost> dispatcherHost_;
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
  ControlLifecycleHost host(*this, library_, std::make_unique<SequenceMembers>(*this), [this] {
    dtmfTwist1_ = 10;
    dtmfTwist2_ = 0;
    toneTwist_ = 5;
    frequencyTime_ = 1500;
    answerSensitivity_ = 6;
    driverVersion_ = 0;
    firmwareVersion_ = 0;
    started_ = true;
    library_.owner = this;
    library_.controlThread.Attach();
  });
  const LifecycleContext context{library_, LibraryHardware::Instance(), *environment_.runtime,
                                 *environment_.loop, host};
  library_.hooks = PortSequences::Instance().Hooks();
  return StartLibrary(context, cardType_, environment_.kitFactory);
}

int16_t CTellanLib200Ctrl::ShutdownTellanLib() {
  // Only the control that runs the library may stop its timer and thread.
  if (!started_) return code::kNotStarted;
  ControlLifecycleHost host(*this, library_);
  const LifecycleContext context{library_, LibraryHardware::Instance(), *environment_.runtime,
                                 *environment_.loop, host};
  const int16_t result = ShutdownLibrary(context);
  // Plays and recordings still running end with the library; their files are finished.
  voice::EndStreams(library_);
  started_ = false;
  library_.owner = nullptr;
  library_.controlThread.Detach();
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
  environment_.ui->ShowAboutBox(
      DialogContent{ui_texts::kAboutCaption,
                    {ui_texts::kAboutTitle, ui_texts::kAboutSecondLine, ui_texts::kAboutVersion},
                    ui_texts::kAboutButton});
}

void CTellanLib200Ctrl::ShowPropertyPage() {
  environment_.ui->ShowPropertyPage(
      DialogContent{ui_texts::kPropPageCaption, {ui_texts::kPropPageText}, ""});
}

}  // namespace tellan
