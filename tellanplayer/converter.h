#pragma once
// Converter: the two conversions the player asks of the TellanLib200 control. Each returns the
// control's result code (0 done; 1 to 4 and -1 as the control documents them) and throws when
// the call itself fails.
#include <cstdint>
#include <memory>
#include <string>

#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/automation/registry.h"

namespace tellan::player {

class Converter {
 public:
  virtual ~Converter() = default;
  virtual int16_t GsmToWave(const std::string& source, const std::string& destination) = 0;
  virtual int16_t Sig2Wave(const std::string& source, const std::string& destination,
                           double gain) = 0;
};

// The control made through its class id from the user's registry, as any automation client
// makes it, and called by DISPID: 105 GsmToWave(Source, Destination), 35 Sig2Wave(Source,
// Destination, Gain). A failed call throws AutomationError with the call's code and text.
class ControlConverter final : public Converter {
 public:
  // Throws AutomationError from the creation (REGDB_E_CLASSNOTREG when the control is not
  // registered, CO_E_DLLNOTFOUND when its library does not load, ...).
  static std::unique_ptr<ControlConverter> Create(const Registry& registry);

  explicit ControlConverter(std::shared_ptr<IDispatchObject> control);

  int16_t GsmToWave(const std::string& source, const std::string& destination) override;
  int16_t Sig2Wave(const std::string& source, const std::string& destination, double gain) override;

 private:
  int16_t Call(DISPID dispid, std::vector<Variant> args);

  std::shared_ptr<IDispatchObject> control_;
};

}  // namespace tellan::player
