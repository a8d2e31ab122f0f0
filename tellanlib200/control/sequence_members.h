#pragma once
// The control's members as the dispatcher and the sequences reach them (DispatcherHost): the
// versions the card reports, and the properties the steps read or, for a prompt's run, set. The
// dispatcher gets one at a start; the methods that start or end a menu, a prompt or idle
// answering make one for the call.
//
// Writing the members directly keeps the control's persistent state unmarked: none of these
// writes is a user's setting.
#include <cstdint>
#include <string>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/dispatch/dispatcher_host.h"

namespace tellan {

class CTellanLib200Ctrl::SequenceMembers final : public DispatcherHost {
 public:
  explicit SequenceMembers(CTellanLib200Ctrl& control) : control_(control) {}
  void StoreFirmwareVersion(int16_t version) override { control_.firmwareVersion_ = version; }
  void StoreDriverVersion(int16_t version) override { control_.driverVersion_ = version; }
  bool AutoClearDigits() const override { return control_.autoClearDigits_; }
  void StoreAutoClearDigits(bool value) override { control_.autoClearDigits_ = value; }
  bool ForcePlay() const override { return control_.forcePlay_; }
  std::string StockSigPath() const override { return control_.stockSigPath_; }
  int16_t DelayComma() const override { return control_.delayComma_; }
  int16_t DelayDot() const override { return control_.delayDot_; }
  int16_t DelaySemicolon() const override { return control_.delaySemicolon_; }
  int16_t FrequencyTime() const override { return control_.frequencyTime_; }
  int16_t AnswerSensitivity() const override { return control_.answerSensitivity_; }

 private:
  CTellanLib200Ctrl& control_;
};

}  // namespace tellan
