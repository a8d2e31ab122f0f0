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
};

}  // namespace tellan
