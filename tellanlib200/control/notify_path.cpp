/*
 * Carries library events to the control: a window on the control's message loop has a dispatcher
 * behind it, which fires each event through an adapter into the control's connection point. Open
 * builds that chain. Close takes its window down at once, but the rest may have to stay, because a
 * handler can call Close from inside an event. A firing count shared by the adapters and
 * NotifyPaths decides when closed chains can be freed.
 */
#include "tellanlib200/control/notify_path.h"

#include "tellanlib200/dispatch/dispatcher.h"
#include "tellanlib200/dispatch/notify_window.h"

namespace tellan {

namespace {

// Hands each event the dispatcher fires to the control's connection point.
class EventsToConnectionPoint final : public ControlEvents {
 public:
  EventsToConnectionPoint(ConnectionPoint<ControlEvents>& events, int& firingDepth)
      : events_(events), firingDepth_(firingDepth) {}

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
  // A count and not a flag, since a handler may cause another event before it returns: the nested
  // one takes the depth from 1 to 2 and back to 1, and only the outer return brings it to 0. This
  // object is used again after the handler returns, so its path must still exist then.
  template <class Handler, class... Args>
  void Fire(Handler handler, const Args&... args) {
    ++firingDepth_;
    events_.Fire(handler, args...);
    --firingDepth_;
  }

  ConnectionPoint<ControlEvents>& events_;
  // Refers to the counter in NotifyPaths, so events fired through a retired path and a new one add
  // up in the same number.
  int& firingDepth_;
};

}  // namespace

struct NotifyPaths::Path {
  Path(Library& library, SequenceSteps steps, ConnectionPoint<ControlEvents>& events,
       int& firingDepth, MessageLoop& loop, std::unique_ptr<DispatcherHost> dispatcherHost)
      : toControl(events, firingDepth),
        host(std::move(dispatcherHost)),
        dispatcher(library, toControl, *host),
        window(CreateNotifyWindow(library, loop, dispatcher)) {
    dispatcher.SetSequenceSteps(steps);
  }
  ~Path() { DestroyNotifyWindow(window); }

  // Declaration order matters: the dispatcher is built from toControl and host, and the window
  // from the dispatcher, so each member comes after what it uses and is destroyed before it.
  EventsToConnectionPoint toControl;
  std::unique_ptr<DispatcherHost> host;
  Dispatcher dispatcher;
  std::unique_ptr<NotifyWindow> window;
};

NotifyPaths::NotifyPaths() = default;
NotifyPaths::~NotifyPaths() = default;

// Call Close before opening again: assigning over an open path destroys it at once, without the
// wait that retired paths get.
bool NotifyPaths::Open(Library& library, SequenceSteps steps,
                       ConnectionPoint<ControlEvents>& events, MessageLoop& loop,
                       std::unique_ptr<DispatcherHost> host) {
  FreeRetired();
  open_ = std::make_unique<Path>(library, steps, events, firingDepth_, loop, std::move(host));
  if (open_->window == nullptr) {
    open_.reset();
    return false;
  }
  return true;
}

void NotifyPaths::Close() {
  if (open_ != nullptr) {
    DestroyNotifyWindow(open_->window);
    // Retiring first lets one rule cover both cases: at depth 0 the path is freed within this
    // Close, while at depth 1 it stays until a later Open or Close at depth 0, or the end of
    // NotifyPaths.
    retired_.push_back(std::move(open_));
  }
  FreeRetired();
}

void NotifyPaths::FreeRetired() {
  if (firingDepth_ == 0) retired_.clear();
}

}  // namespace tellan
