/*
 * Formats the control's callbacks as a name, a port and one string of arguments, and passes them
 * to Fire, which calls the sink's handler. A status is either looked up in a text table or written
 * as a decimal number, while option, value and number strings are put in quotes. Nothing is queued
 * here, so the handler runs inside the callback, which returns only when the handler does.
 */
#include "monitor/event_sink.h"

#include "tellanlib200/channel/tx_enum_texts.h"

namespace tellan::monitor {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// N is deduced from the table, so one helper serves tables of different lengths.
template <std::size_t N>
std::string Text(const std::array<TxEnumText, N>& table, int value) {
  return std::string(TxEnumDescription(table, value));
}

}  // namespace

// MonitorState::PublishEvent counts call results under this text, so changing the words changes
// the counter keys.
std::string EventSink::CallResult(int16_t status) { return Text(kTxAfterMakeCallTexts, status); }

void EventSink::OnLineReady(int16_t p) { Fire("OnLineReady", p); }
void EventSink::OnLineOff(int16_t p) { Fire("OnLineOff", p); }
void EventSink::OnCalling(int16_t p) { Fire("OnCalling", p); }
void EventSink::OnDialToneDetected(int16_t p) { Fire("OnDialToneDetected", p); }
void EventSink::OnBusyDetected(int16_t p) { Fire("OnBusyDetected", p); }
void EventSink::OnFaxDetected(int16_t p) { Fire("OnFaxDetected", p); }
void EventSink::OnAfterDial(int16_t p) { Fire("OnAfterDial", p); }
void EventSink::OnAfterFlash(int16_t p) { Fire("OnAfterFlash", p); }
void EventSink::OnAnswerDetected(int16_t p) { Fire("OnAnswerDetected", p); }
void EventSink::OnDigitDetected(int16_t p, int16_t digit) {
  // The digit is a character code: 49 becomes '1' in single quotes, where std::to_string would
  // give 49.
  Fire("OnDigitDetected", p, std::string("'") + static_cast<char>(digit) + "'");
}
void EventSink::OnDigitsReceived(int16_t p, int16_t status) {
  Fire("OnDigitsReceived", p, std::to_string(status));
}
void EventSink::OnPlayStart(int16_t p) { Fire("OnPlayStart", p); }
void EventSink::OnPlayStop(int16_t p, int16_t status) {
  // The mask keeps the two low bits, so the value looked up is 0 to 3: 5 gives 1 and -1 gives 3.
  Fire("OnPlayStop", p, Text(kTxStopStatusTexts, status & 3));
}
void EventSink::OnRecordStart(int16_t p) { Fire("OnRecordStart", p); }
void EventSink::OnRecordStop(int16_t p, int16_t status) {
  Fire("OnRecordStop", p, Text(kTxStopStatusTexts, status & 3));
}
void EventSink::OnRecording(int16_t p, int32_t duration) {
  Fire("OnRecording", p, std::to_string(duration));
}
void EventSink::OnSampleReceived(int16_t p) { Fire("OnSampleReceived", p); }
void EventSink::OnRingDetected(int16_t p) { Fire("OnRingDetected", p); }
void EventSink::OnAfterPickUp(int16_t p) { Fire("OnAfterPickUp", p); }
void EventSink::OnAfterMakeCall(int16_t p, int16_t status) {
  Fire("OnAfterMakeCall", p, CallResult(status));
}
void EventSink::OnMenu(int16_t p, const std::string& option, int16_t status) {
  Fire("OnMenu", p, Quoted(option) + " " + Text(kTxMenuStatusTexts, status & 3));
}
void EventSink::OnPrompt(int16_t p, const std::string& value, int16_t status) {
  Fire("OnPrompt", p, Quoted(value) + " " + std::to_string(status));
}
void EventSink::OnCallerID(int16_t p, const std::string& number) {
  Fire("OnCallerID", p, Quoted(number));
}
void EventSink::OnErrorDetected(int16_t p, int16_t error) {
  Fire("OnErrorDetected", p, std::to_string(error));
}
void EventSink::OnCallStateChange(int16_t p, int16_t status) {
  Fire("OnCallStateChange", p, Text(kStatusMakeCallTexts, status));
}

}  // namespace tellan::monitor
