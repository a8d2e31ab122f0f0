/*
 * Adapts the control's event interface to a single callback. Each override puts its arguments into
 * one string and ends in Fire, which calls the stored handler directly. The class holds no lock
 * and no state besides that handler, so whatever the handler touches has to be guarded by the code
 * that supplies it.
 */
#pragma once
// Every event of the control as a name, a port and its other arguments in words
// ("OnMenu", 1, "\"1\" valid"), handed to one function. On the control's thread.
#include <cstdint>
#include <functional>
#include <string>

#include "tellanlib200/channel/control_events.h"

namespace tellan::monitor {

class EventSink : public ControlEvents {
 public:
  using Handler = std::function<void(const char* name, int port, const std::string& args)>;
  // An empty handler is accepted here, but the first event would then throw
  // std::bad_function_call.
  explicit EventSink(Handler handler) : handler_(std::move(handler)) {}

  void OnLineReady(int16_t port) override;
  void OnLineOff(int16_t port) override;
  void OnCalling(int16_t port) override;
  void OnDialToneDetected(int16_t port) override;
  void OnBusyDetected(int16_t port) override;
  void OnFaxDetected(int16_t port) override;
  void OnAfterDial(int16_t port) override;
  void OnAfterFlash(int16_t port) override;
  void OnAnswerDetected(int16_t port) override;
  void OnDigitDetected(int16_t port, int16_t digit) override;
  void OnDigitsReceived(int16_t port, int16_t status) override;
  void OnPlayStart(int16_t port) override;
  void OnPlayStop(int16_t port, int16_t stopStatus) override;
  void OnRecordStart(int16_t port) override;
  void OnRecordStop(int16_t port, int16_t stopStatus) override;
  void OnRecording(int16_t port, int32_t duration) override;
  void OnSampleReceived(int16_t port) override;
  void OnRingDetected(int16_t port) override;
  void OnAfterPickUp(int16_t port) override;
  void OnAfterMakeCall(int16_t port, int16_t status) override;
  void OnMenu(int16_t port, const std::string& optionSelected, int16_t status) override;
  void OnPrompt(int16_t port, const std::string& value, int16_t status) override;
  void OnCallerID(int16_t port, const std::string& number) override;
  void OnErrorDetected(int16_t port, int16_t errorType) override;
  void OnCallStateChange(int16_t port, int16_t status) override;

  // The words OnAfterMakeCall's result is counted by ("busy", "answered").
  static std::string CallResult(int16_t status);

 private:
  // The args string may be a temporary that ends with this call, so a handler that keeps the text
  // must copy it. The default serves events that carry nothing but a port.
  void Fire(const char* name, int port, const std::string& args = "") {
    handler_(name, port, args);
  }
  Handler handler_;
};

}  // namespace tellan::monitor
