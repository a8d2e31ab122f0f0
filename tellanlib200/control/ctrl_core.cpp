// The control object itself: construction and destruction, entry checks, the event connection.
#include <thread>

#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/sleep.h"

namespace tellan {

// Delegates with an empty environment, which Completed() fills in, so a control made this way
// shares the process's default library and runs on the runtime that TELLAN_RUNTIME names.
CTellanLib200Ctrl::CTellanLib200Ctrl() : CTellanLib200Ctrl(ControlEnvironment{}) {}

namespace {

// Works on its own copy, so the caller's environment keeps its gaps. Wrapping Complete() in an
// expression lets it run inside the initializer list, where the very next member already
// dereferences environment_.process and needs it filled.
ControlEnvironment Completed(ControlEnvironment environment) {
  environment.Complete();
  return environment;
}

}  // namespace

// Each initializer reads the one before it: process_ needs the completed environment_, and
// library_ and sequences_ need process_. Members are initialized in the order the class declares
// them, whatever the order written here, so the declarations must keep this order too. Construct
// the control on the thread that will pump its loop, because the loop is registered for the
// calling thread.
CTellanLib200Ctrl::CTellanLib200Ctrl(ControlEnvironment environment)
    : environment_(Completed(std::move(environment))),
      process_(*environment_.process),
      library_(process_.library),
      sequences_(process_.sequences) {
  // Clients that hold only the dispatch interface pump this loop through TellanPumpMessages.
  RegisterControlLoop(environment_.loop);
}

CTellanLib200Ctrl::~CTellanLib200Ctrl() {
  // Only the control that started the library has started_ set. Destroying another control that
  // shares the process leaves the running library alone.
  if (started_) {
    ShutdownTellanLib();
    // Shutdown clears `started` before it returns; the wait keeps the rule that the control
    // goes away only after the library is down.
    while (started_) Sleep(std::chrono::milliseconds(1));
  }
}

bool CTellanLib200Ctrl::StartedWithPort(int16_t port) const {
  // The thread check waits for started_ because StartTellanLib attaches controlThread together
  // with setting the flag, and ShutdownTellanLib detaches it; without a start there is no thread
  // to compare with.
  if (started_) TELLAN_CHECK_THREAD(library_.controlThread, "a port method");
  // Both refusals give the same false, which is why callers answer 3 for a stopped library and for
  // a bad port alike.
  return started_ && library_.ports.Contains(port);
}

// ---- Events -----------------------------------------------------------------------------------

namespace {

// Forwards every typed event to an automation client's sink by DISPID.
class EventsToDispatch final : public ControlEvents {
 public:
  // The adapter shares ownership of the sink, so the sink lives at least as long as the adapter
  // does.
  explicit EventsToDispatch(std::shared_ptr<DispatchSink> sink) : sink_(std::move(sink)) {}

  void OnLineReady(int16_t port) override { Send(EventId::OnLineReady, port); }
  void OnLineOff(int16_t port) override { Send(EventId::OnLineOff, port); }
  void OnCalling(int16_t port) override { Send(EventId::OnCalling, port); }
  void OnDialToneDetected(int16_t port) override { Send(EventId::OnDialToneDetected, port); }
  void OnBusyDetected(int16_t port) override { Send(EventId::OnBusyDetected, port); }
  void OnFaxDetected(int16_t port) override { Send(EventId::OnFaxDetected, port); }
  void OnAfterDial(int16_t port) override { Send(EventId::OnAfterDial, port); }
  void OnAfterFlash(int16_t port) override { Send(EventId::OnAfterFlash, port); }
  void OnAnswerDetected(int16_t port) override { Send(EventId::OnAnswerDetected, port); }
  void OnDigitDetected(int16_t port, int16_t digit) override {
    Send(EventId::OnDigitDetected, port, digit);
  }
  void OnDigitsReceived(int16_t port, int16_t status) override {
    Send(EventId::OnDigitsReceived, port, status);
  }
  void OnPlayStart(int16_t port) override { Send(EventId::OnPlayStart, port); }
  void OnPlayStop(int16_t port, int16_t stopStatus) override {
    Send(EventId::OnPlayStop, port, stopStatus);
  }
  void OnRecordStart(int16_t port) override { Send(EventId::OnRecordStart, port); }
  void OnRecordStop(int16_t port, int16_t stopStatus) override {
    Send(EventId::OnRecordStop, port, stopStatus);
  }
  void OnRecording(int16_t port, int32_t duration) override {
    Send(EventId::OnRecording, port, duration);
  }
  void OnSampleReceived(int16_t port) override { Send(EventId::OnSampleReceived, port); }
  void OnRingDetected(int16_t port) override { Send(EventId::OnRingDetected, port); }
  void OnAfterPickUp(int16_t port) override { Send(EventId::OnAfterPickUp, port); }
  void OnAfterMakeCall(int16_t port, int16_t status) override {
    Send(EventId::OnAfterMakeCall, port, status);
  }
  void OnMenu(int16_t port, const std::string& optionSelected, int16_t status) override {
    Send(EventId::OnMenu, port, optionSelected, status);
  }
  void OnPrompt(int16_t port, const std::string& value, int16_t status) override {
    Send(EventId::OnPrompt, port, value, status);
  }
  void OnCallerID(int16_t port, const std::string& number) override {
    Send(EventId::OnCallerID, port, number);
  }
  void OnErrorDetected(int16_t port, int16_t errorType) override {
    Send(EventId::OnErrorDetected, port, errorType);
  }
  void OnCallStateChange(int16_t port, int16_t status) override {
    Send(EventId::OnCallStateChange, port, status);
  }

 private:
  // Packs the arguments in the order the event declares them. OnRecording(2, 1500), for instance,
  // becomes a Variant of the int16 port 2 followed by one of the int32 duration 1500, which has to
  // agree with the VT_I2, VT_I4 row in EventMembers().
  template <class... A>
  void Send(EventId id, const A&... args) {
    // The enumerator's value is used as the DISPID unchanged, so EventId and the ids listed in
    // EventMembers() must stay in step.
    sink_->Invoke(static_cast<DISPID>(id), std::vector<Variant>{Variant(args)...});
  }

  std::shared_ptr<DispatchSink> sink_;
};

}  // namespace

std::uint32_t CTellanLib200Ctrl::Advise(std::shared_ptr<DispatchSink> sink) {
  // A null sink gets 0 and no connection, so Send never meets an empty sink_.
  if (!sink) return 0;
  // Once wrapped, the client is one more ControlEvents listener on the same connection point, and
  // events fired there need no separate path for automation.
  return events_.Advise(std::make_shared<EventsToDispatch>(std::move(sink)));
}

bool CTellanLib200Ctrl::Unadvise(std::uint32_t cookie) { return events_.Unadvise(cookie); }

// Describes the events to clients that look them up by name or id. A new event needs a row here as
// well as an override in EventsToDispatch.
const std::vector<MemberInfo>& CTellanLib200Ctrl::EventMembers() const {
  // types and names run in parallel: entry i of each describes parameter i, so both lists in a row
  // must have the same length.
  struct Row {
    DISPID id;
    const char* name;
    std::vector<VARTYPE> types;
    std::vector<std::string> names;
  };
  // Built by the first call and then shared by all controls. Initialization of a function's static
  // is thread-safe in C++, and the returned reference stays valid until the process's statics are
  // destroyed.
  static const std::vector<MemberInfo> members = [] {
    const Row rows[] = {
        {1, "OnLineReady", {VT_I2}, {"Port"}},
        {2, "OnLineOff", {VT_I2}, {"Port"}},
        {3, "OnCalling", {VT_I2}, {"Port"}},
        {4, "OnDialToneDetected", {VT_I2}, {"Port"}},
        {5, "OnBusyDetected", {VT_I2}, {"Port"}},
        {6, "OnFaxDetected", {VT_I2}, {"Port"}},
        {7, "OnAfterDial", {VT_I2}, {"Port"}},
        {8, "OnAfterFlash", {VT_I2}, {"Port"}},
        {9, "OnAnswerDetected", {VT_I2}, {"Port"}},
        {10, "OnDigitDetected", {VT_I2, VT_I2}, {"Port", "Digit"}},
        {11, "OnDigitsReceived", {VT_I2, VT_I2}, {"Port", "Status"}},
        {12, "OnPlayStart", {VT_I2}, {"Port"}},
        {13, "OnPlayStop", {VT_I2, VT_I2}, {"Port", "StopStatus"}},
        {14, "OnRecordStart", {VT_I2}, {"Port"}},
        {15, "OnRecordStop", {VT_I2, VT_I2}, {"Port", "StopStatus"}},
        {16, "OnRecording", {VT_I2, VT_I4}, {"Port", "Duration"}},
        {17, "OnSampleReceived", {VT_I2}, {"Port"}},
        {18, "OnRingDetected", {VT_I2}, {"Port"}},
        {19, "OnAfterPickUp", {VT_I2}, {"Port"}},
        {20, "OnAfterMakeCall", {VT_I2, VT_I2}, {"Port", "Status"}},
        {21, "OnMenu", {VT_I2, VT_BSTR, VT_I2}, {"Port", "OptionSelected", "Status"}},
        {22, "OnPrompt", {VT_I2, VT_BSTR, VT_I2}, {"Port", "Value", "Status"}},
        {23, "OnCallerID", {VT_I2, VT_BSTR}, {"Port", "Number"}},
        {24, "OnErrorDetected", {VT_I2, VT_I2}, {"Port", "ErrorType"}},
        {25, "OnCallStateChange", {VT_I2, VT_I2}, {"Port", "Status"}},
    };
    std::vector<MemberInfo> out;
    for (const Row& r : rows) {
      // Events are described as methods returning nothing. Row 21, for example, becomes OnMenu
      // with dispid 21 and three parameters: VT_I2, VT_BSTR, VT_I2.
      MemberInfo m;
      m.dispid = r.id;
      m.name = r.name;
      m.kind = MemberKind::kMethod;
      m.type = VT_VOID;
      m.params = r.types;
      m.paramNames = r.names;
      out.push_back(std::move(m));
    }
    return out;
  }();
  return members;
}

}  // namespace tellan
