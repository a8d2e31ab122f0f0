// Start-up, shutdown, restart and versions, and the control's About box and property page.
//
// The sequences themselves live in startup/; the control gives them what only it has: its
// NotifyWindow, its per-port methods (so the start-up commands go out with the methods' own
// checks and words), its members and its way of letting time pass.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/sequence_members.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/control/ui_texts.h"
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
  explicit WaitCursor(UiHost& ui) : ui_(ui) { ui_.SetCursor(CursorShape::kWait); }
  ~WaitCursor() { ui_.SetCursor(CursorShape::kArrow); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  UiHost& ui_;
};

// What the start-up, shutdown and restart sequences ask of this control.
class ControlLifecycleHost final : public LifecycleHost {
 public:
  // A start passes what only a member function can make: the dispatcher's view of the
  // control's members and the setting of the control's start values.
  ControlLifecycleHost(CTellanLib200Ctrl& control, LibraryProcess& process,
                       std::unique_ptr<DispatcherHost> dispatcherHost = nullptr,
                       std::function<void()> markStarted = {})
      : control_(control),
        process_(process),
        library_(process.library),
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
    if (dispatcherHost_ == nullptr) return false;
    if (!process_.notify.Open(library_, process_.sequences.Steps(), control_.Events(),
                              control_.Loop(), std::move(dispatcherHost_))) {
      return false;
    }
    library_.runtime = control_.Environment().runtime.get();
    return true;
  }

  void DestroyNotifyWindow() override {
    process_.notify.Close();
    library_.runtime = nullptr;
  }

  void ResetPortRecords(int port, PortReset reset) override {
    process_.sequences.ResetPort(port, reset);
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
  LibraryProcess& process_;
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
  ControlLifecycleHost host(*this, process_, std::make_unique<SequenceMembers>(*this), [this] {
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
  const LifecycleContext context{library_, process_.hardware, *environment_.runtime,
                                 *environment_.loop, host};
  library_.hooks = sequences_.Hooks();
  return StartLibrary(context, cardType_, environment_.kitFactory);
}

int16_t CTellanLib200Ctrl::ShutdownTellanLib() {
  // Only the control that runs the library may stop its timer and thread.
  if (!started_) return code::kNotStarted;
  ControlLifecycleHost host(*this, process_);
  const LifecycleContext context{library_, process_.hardware, *environment_.runtime,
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
  ControlLifecycleHost host(*this, process_);
  const LifecycleContext context{library_, process_.hardware, *environment_.runtime,
                                 *environment_.loop, host};
  const int16_t result = RestartBoard(context, port);
  if (result == 99) {
    const int card = library_.ports.ResolvePort(port).card;
    if (card >= 0 && card < kMaxBoards) ++boardRestarts_[static_cast<std::size_t>(card)];
  }
  return result;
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
