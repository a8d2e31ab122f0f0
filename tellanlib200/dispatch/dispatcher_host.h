#pragma once
// What the dispatcher needs of the control besides its events: the three properties it reads or
// writes. The control implements this; tests use a small fake.
//
// Called on the control's thread only, from inside the dispatcher's handling of a message.
#include <cstdint>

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

  // The properties an outbound call's steps read for the operations they make, as the control's
  // own methods do: the pause characters' delays (Dial), ForcePlay (PlayFile), the call-progress
  // detector's frequency time (EnableCallProgress) and the answer sensitivity
  // (EnableAnswerDetection). The defaults are the values after a start.
  virtual int16_t DelayComma() const { return 1000; }
  virtual int16_t DelayDot() const { return 1000; }
  virtual int16_t DelaySemicolon() const { return 1000; }
  virtual bool ForcePlay() const { return false; }
  virtual int16_t FrequencyTime() const { return 1500; }
  virtual int16_t AnswerSensitivity() const { return 6; }
};

}  // namespace tellan
