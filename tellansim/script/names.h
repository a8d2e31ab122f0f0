#pragma once
// The names of the control's enumerations and result codes, for a person reading the shell's
// lines: with --names, "event OnCallStateChange(5, 9) csDialing", "event OnDigitDetected(2, 52)
// '4'", "StartTellanLib -> 99 started". The lines themselves never change; the names follow them.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/automation/variant.h"

namespace tellan::ctl {

struct EnumValue {
  const char* name;
  std::int16_t value;
};

struct EnumInfo {
  const char* name;  // the type library's name: TxCardType, StatusMakeCallType, ...
  std::vector<EnumValue> values;
};

// Every enumeration of the control's type library, in its order.
const std::vector<EnumInfo>& Enums();

// The name of `value` in the enumeration `type`; "" when it has none.
std::string EnumName(std::string_view type, std::int32_t value);

// What the arguments of the event `event` mean: the enumeration value of its status, the digit
// of OnDigitDetected as 'c'. "" when there is nothing to add.
std::string EventNames(std::string_view event, const std::vector<Variant>& args);

// What the value a method answered (or a property read) means, where the control names its
// codes: StartTellanLib, ShutdownTellanLib, RestartCard, GetPortStatus, and the properties of an
// enumeration type. "" otherwise.
std::string ResultName(std::string_view member, const Variant& value);

// A line of advice in English for a result a newcomer meets first (StartTellanLib refusing the
// ISA model: set CardType), or "".
std::string Advice(std::string_view member, const Variant& value);

// The enumerations as --help lists them: "  TxCardType  ctTPISA 0, ctTBPCI 1, ctTPPCI 2".
void PrintEnums(std::ostream& out);

}  // namespace tellan::ctl
