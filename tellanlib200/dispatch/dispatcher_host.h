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
};

}  // namespace tellan
