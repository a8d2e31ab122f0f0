#pragma once
// The control's outgoing event interface, `_DTellanLib200Events`, as a typed C++ interface.
//
// The control keeps a connection point of these; the dispatcher (and the two methods that fire
// an event themselves) call one `ControlEvents` that forwards to every connected sink in turn.
// Applications in C++ implement it (every handler defaults to doing nothing); automation
// clients get the same events by DISPID through an adapter in the control.
#include <cstdint>
#include <string>

namespace tellan {

// DISPIDs of the events, as automation clients see them.
enum class EventId : int32_t {
  OnLineReady = 1,
  OnLineOff = 2,
  OnCalling = 3,
  OnDialToneDetected = 4,
  OnBusyDetected = 5,
  OnFaxDetected = 6,
  OnAfterDial = 7,
  OnAfterFlash = 8,
  OnAnswerDetected = 9,
  OnDigitDetected = 10,
  OnDigitsReceived = 11,
  OnPlayStart = 12,
  OnPlayStop = 13,
  OnRecordStart = 14,
  OnRecordStop = 15,
  OnRecording = 16,
  OnSampleReceived = 17,
  OnRingDetected = 18,
  OnAfterPickUp = 19,
  OnAfterMakeCall = 20,
  OnMenu = 21,
  OnPrompt = 22,
  OnCallerID = 23,
  OnErrorDetected = 24,
  OnCallStateChange = 25,
};

class ControlEvents {
 public:
  virtual ~ControlEvents() = default;
  virtual void OnLineReady(int16_t /*port*/) {}
  virtual void OnLineOff(int16_t /*port*/) {}
  virtual void OnCalling(int16_t /*port*/) {}
  virtual void OnDialToneDetected(int16_t /*port*/) {}
  virtual void OnBusyDetected(int16_t /*port*/) {}
  virtual void OnFaxDetected(int16_t /*port*/) {}
  virtual void OnAfterDial(int16_t /*port*/) {}
  virtual void OnAfterFlash(int16_t /*port*/) {}
  virtual void OnAnswerDetected(int16_t /*port*/) {}
  // `digit` is the character code of the digit ('0'..'9', 'A'..'D', '*', '#').
  virtual void OnDigitDetected(int16_t /*port*/, int16_t /*digit*/) {}
  virtual void OnDigitsReceived(int16_t /*port*/, int16_t /*status: TxWaitDigit*/) {}
  virtual void OnPlayStart(int16_t /*port*/) {}
  virtual void OnPlayStop(int16_t /*port*/, int16_t /*stopStatus: TxStopStatus*/) {}
  virtual void OnRecordStart(int16_t /*port*/) {}
  virtual void OnRecordStop(int16_t /*port*/, int16_t /*stopStatus: TxStopStatus*/) {}
  virtual void OnRecording(int16_t /*port*/, int32_t /*duration*/) {}
  virtual void OnSampleReceived(int16_t /*port*/) {}
  virtual void OnRingDetected(int16_t /*port*/) {}
  virtual void OnAfterPickUp(int16_t /*port*/) {}
  virtual void OnAfterMakeCall(int16_t /*port*/, int16_t /*status: TxAfterMakeCallType*/) {}
  virtual void OnMenu(int16_t /*port*/, const std::string& /*optionSelected*/,
                      int16_t /*status: TxMenuStatus*/) {}
  virtual void OnPrompt(int16_t /*port*/, const std::string& /*value*/,
                        int16_t /*status: TxPromptType*/) {}
  virtual void OnCallerID(int16_t /*port*/, const std::string& /*number*/) {}
  virtual void OnErrorDetected(int16_t /*port*/, int16_t /*errorType*/) {}
  virtual void OnCallStateChange(int16_t /*port*/, int16_t /*status: StatusMakeCallType*/) {}
};

}  // namespace tellan
