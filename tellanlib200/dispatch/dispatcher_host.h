#pragma once
// What the dispatcher needs of the control besides its events: the properties it and the
// sequences' steps read or write. The control implements this; tests use a small fake.
//
// Called on the control's thread only, from inside the dispatcher's handling of a message.
#include <cstdint>
#include <string>

namespace tellan {

class DispatcherHost {
 public:
  virtual ~DispatcherHost() = default;
  // The card answered the version request: the FirmwareVersion / DriverVersion properties
  // take the value. No event is fired.
  virtual void StoreFirmwareVersion(int16_t version) = 0;
  virtual void StoreDriverVersion(int16_t version) = 0;
  // The AutoClearDigits property, for the sequences that read it or set it for their duration
  // (prompts).
  virtual bool AutoClearDigits() const = 0;
  virtual void StoreAutoClearDigits(bool value) = 0;
  // The ForcePlay and StockSigPath properties, for the play lists: a list's file stops a play
  // running on the port when ForcePlay is set, and spoken items are said from the stock folder.
  virtual bool ForcePlay() const { return false; }
  virtual std::string StockSigPath() const { return "./"; }

  // The properties an outbound call's steps read for the operations they make, as the control's
  // own methods do: the pause characters' delays (Dial), the call-progress
  // detector's frequency time (EnableCallProgress) and the answer sensitivity
  // (EnableAnswerDetection). The defaults are the values after a start.
  virtual int16_t DelayComma() const { return 1000; }
  virtual int16_t DelayDot() const { return 1000; }
  virtual int16_t DelaySemicolon() const { return 1000; }
  virtual int16_t FrequencyTime() const { return 1500; }
  virtual int16_t AnswerSensitivity() const { return 6; }
};

}  // namespace tellan
