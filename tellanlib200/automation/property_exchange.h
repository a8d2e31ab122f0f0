#pragma once
// PropertyExchange: one function of a control that loads, saves and resets its persistent
// properties, in the order it exchanges them (the framework's property exchange).
//
//   void Ctrl::ExchangeProperties(PropertyExchange& px) {
//     px.ExchangeVersion(2, 8);
//     px.Exchange("AutoClearDigits", autoClearDigits_, true);
//     px.Exchange("CardType", cardType_, std::int16_t{0});
//     px.Exchange("ConfigFile", configFile_, std::string("tellanlib.ini"));
//   }
//
// Load: each value comes from the bag, converted to the member's type; a property that is absent
// or does not convert takes its default. Save: each value is written in this order. Reset: each
// value takes its default and the bag is not touched. T is one of the scalar types of
// automation_types.h (int16_t, int32_t, double, std::string, VariantBool, bool).
#include <cstdint>
#include <string_view>

#include "tellanlib200/automation/automation_types.h"
#include "tellanlib200/automation/property_bag.h"

namespace tellan {

class PropertyExchange {
 public:
  enum class Mode { kLoad, kSave, kReset };

  PropertyExchange(PropertyBag& bag, Mode mode) : bag_(bag), mode_(mode) {}
  Mode mode() const { return mode_; }
  bool loading() const { return mode_ == Mode::kLoad; }

  template <class T>
  void Exchange(std::string_view name, T& value, const T& defaultValue) {
    using A = AutomationType<T>;
    switch (mode_) {
      case Mode::kLoad: {
        Variant stored;
        value = Succeeded(bag_.Read(name, A::vt, stored)) ? A::Take(stored) : defaultValue;
        break;
      }
      case Mode::kSave: bag_.Write(name, A::Make(value)); break;
      case Mode::kReset: value = defaultValue; break;
    }
  }

  // The persistence version, kept as "_Version" = major << 16 | minor (a long). Save writes the
  // given version; Load returns the stored one (the given one when absent); Reset returns the
  // given one.
  std::uint32_t ExchangeVersion(std::uint16_t major, std::uint16_t minor) {
    std::int32_t version = static_cast<std::int32_t>(std::uint32_t{major} << 16 | minor);
    Exchange("_Version", version, version);
    return static_cast<std::uint32_t>(version);
  }

 private:
  PropertyBag& bag_;
  Mode mode_;
};

}  // namespace tellan
