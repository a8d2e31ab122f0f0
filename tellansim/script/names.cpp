/*
 * Puts names to the numbers that events, properties and method results carry, and prints the known
 * enumerations. Enums() is the central table and EnumName() searches it by type and value.
 * EventNames() and ResultName() first find which enumeration applies, through small tables keyed
 * by event or member; ResultName() also has a table of result codes that depend on the method. A
 * lookup without a match gives an empty string, not an error. Event and type names must match
 * exactly, while member names match in either case.
 */
#include "tellansim/script/names.h"

#include <iomanip>
#include <utility>

#include "tellanlib200/automation/ascii.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/startup/lifecycle_codes.h"

namespace tellan::ctl {

namespace {

// Which argument of which event holds a value of which enumeration.
struct EventArgument {
  // Compared exactly, case included, unlike the member names below.
  std::string_view event;
  // Counted from zero: index 2 of OnMenu is its third argument.
  std::size_t index;
  // Must be spelled as in Enums(); a type missing there makes the lookup give an empty string.
  std::string_view type;
};
// EventNames() returns at the first usable row, so a second row for the same event would not add a
// second name.
constexpr EventArgument kEventArguments[] = {
    {"OnDigitsReceived", 1, "TxWaitDigit"},
    {"OnPlayStop", 1, "TxStopStatus"},
    {"OnRecordStop", 1, "TxStopStatus"},
    {"OnAfterMakeCall", 1, "TxAfterMakeCallType"},
    {"OnMenu", 2, "TxMenuStatus"},
    {"OnPrompt", 2, "TxPromptType"},
    {"OnCallStateChange", 1, "StatusMakeCallType"},
};

// The properties and method results of an enumeration type.
constexpr std::pair<std::string_view, std::string_view> kTypedMembers[] = {
    {"CardType", "TxCardType"},
    {"DialType", "TxDialType"},
    {"FileFormat", "TxEnumFileFormat"},
    {"GetPortStatus", "TxStatusPort"},
};

// A code has meaning only together with its member: kDone reads "started", "stopped" or
// "restarted" depending on the method.
struct ResultCode {
  std::string_view member;
  std::int16_t code;
  const char* name;
};
namespace lc = lifecycle_code;
// Searched from the top, and the first row matching both member and code wins. A new code of a
// method needs its own row here, or ResultName() gives an empty string for it.
constexpr ResultCode kResultCodes[] = {
    {"StartTellanLib", lc::kDone, "started"},
    {"StartTellanLib", lc::kAlreadyStarted, "already started"},
    {"StartTellanLib", lc::kIsaModel, "CardType is the ISA model, not supported"},
    {"StartTellanLib", lc::kNoBoards, "no board of the CardType found"},
    {"StartTellanLib", lc::kDmaEmpty, "the DMA buffer came back empty"},
    {"StartTellanLib", lc::kDmaNoHandle, "no DMA buffer handle, or no event reader"},
    {"StartTellanLib", lc::kBoardOpenFailed, "opening or registering a board failed"},
    {"StartTellanLib", lc::kDownloadFailed, "the firmware download failed"},
    {"StartTellanLib", lc::kVerifyFailed, "the firmware read back differently"},
    {"StartTellanLib", lc::kPlugInFailed, "no kernel plug-in"},
    {"StartTellanLib", lc::kWindowFailed, "no notification window"},
    {"ShutdownTellanLib", lc::kDone, "stopped"},
    {"ShutdownTellanLib", lc::kNotStarted, "not started"},
    {"RestartCard", lc::kDone, "restarted"},
    {"RestartCard", lc::kPortCheckFailed, "not started, or no such port"},
    {"RestartCard", lc::kDownloadFailed, "the firmware download failed"},
    {"RestartCard", lc::kVerifyFailed, "the firmware read back differently"},
};

// Looks through a by-reference variant, then accepts 16-bit and 32-bit signed integers only. For
// other types it returns false and leaves `out` as it was.
bool IntegerOf(const Variant& value, std::int32_t& out) {
  const Variant& v = value.Deref();
  if (v.Type() == VT_I2) {
    out = v.I2();
  } else if (v.Type() == VT_I4) {
    out = v.I4();
  } else {
    return false;
  }
  return true;
}

// The control's spelling of a member is matched without regard to case, as the shell does.
bool Same(std::string_view a, std::string_view b) { return EqualsIgnoreCase(a, b); }

}  // namespace

const std::vector<EnumInfo>& Enums() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. C++ makes this first construction safe against calls from several threads.
  static const std::vector<EnumInfo> enums = {
      {"TxCardType", {{"ctTPISA", ctTPISA}, {"ctTBPCI", ctTBPCI}, {"ctTPPCI", ctTPPCI}}},
      {"TxDialType", {{"dtPulse", dtPulse}, {"dtTone", dtTone}}},
      {"TxDetectionType", {{"dtDTMF", dtDTMF}, {"dtMFP", dtMFP}}},
      {"TxEnumFileFormat",
       {{"ffWave", ffWave}, {"ffSig", ffSig}, {"ffWavePCM", ffWavePCM}, {"ffGsm610", ffGsm610}}},
      {"TxVolumeType", {{"voOne", voOne}, {"voTwo", voTwo}, {"voThree", voThree}}},
      {"TxImpedanceType", {{"it600", it600}, {"it900", it900}}},
      {"TxStatusPort",
       {{"spFlashing", spFlashing},
        {"spDialing", spDialing},
        {"spNone", spNone},
        {"spWaitingDigits", spWaitingDigits}}},
      {"TxStopStatus",
       {{"ssNormal", ssNormal},
        {"ssDigitReceived", ssDigitReceived},
        {"ssAbnormal", ssAbnormal},
        {"ssStopped", ssStopped}}},
      {"TxWaitDigit",
       {{"edOff", edOff},
        {"edWaiting", edWaiting},
        {"edMaxDigits", edMaxDigits},
        {"edDigitTimeOut", edDigitTimeOut},
        {"edInterDigitTimeOut", edInterDigitTimeOut},
        {"edTermDigit", edTermDigit},
        {"edDigitOverMessage", edDigitOverMessage}}},
      {"TxPlayType",
       {{"ptFile", ptFile},
        {"ptCurrency", ptCurrency},
        {"ptDate", ptDate},
        {"ptTime", ptTime},
        {"ptCardinal", ptCardinal},
        {"ptNumber", ptNumber}}},
      {"TxMenuStatus",
       {{"msAborted", msAborted},
        {"msTimeOut", msTimeOut},
        {"msRetriesExceeded", msRetriesExceeded},
        {"msValidOptionDetected", msValidOptionDetected}}},
      {"TxCallType", {{"ctExternal", ctExternal}, {"ctWithFlash", ctWithFlash}}},
      {"TxAfterMakeCallType",
       {{"mkOK", mkOK},
        {"mkNoDialTone", mkNoDialTone},
        {"mkDelivered", mkDelivered},
        {"mkNoAnswer", mkNoAnswer},
        {"mkBusy", mkBusy},
        {"mkAnswered", mkAnswered},
        {"mkAborted", mkAborted},
        {"mkDialToneAfterDial", mkDialToneAfterDial},
        {"mkFaxDetected", mkFaxDetected}}},
      {"TxPromptType",
       {{"mpAborted", mpAborted},
        {"mpRetriesExceeded", mpRetriesExceeded},
        {"mpOk", mpOk},
        {"mpCanceled", mpCanceled}}},
      {"WatchType", {{"wtDTMF", wtDTMF}, {"wtMFP", wtMFP}, {"wtCustom", wtCustom}}},
      {"StatusMakeCallType",
       {{"csPlayingStartPhrase", csPlayingStartPhrase},
        {"csPickingUp", csPickingUp},
        {"csInitialFlash", csInitialFlash},
        {"csDialingPrefix", csDialingPrefix},
        {"csStartAnalysis", csStartAnalysis},
        {"csNoAnswerReturn", csNoAnswerReturn},
        {"csPlayingBusyPhrase", csPlayingBusyPhrase},
        {"csPlayingNoAnswerPhrase", csPlayingNoAnswerPhrase},
        {"csWaitingDialTone", csWaitingDialTone},
        {"csDialing", csDialing},
        {"csCalling", csCalling}}},
  };
  return enums;
}

// The type is needed because a number is tied to a name only within one enumeration. An unknown
// type and an unknown value both end in an empty string.
std::string EnumName(std::string_view type, std::int32_t value) {
  for (const EnumInfo& e : Enums()) {
    if (e.name != type) continue;
    for (const EnumValue& v : e.values) {
      if (v.value == value) return v.name;
    }
  }
  return "";
}

std::string EventNames(std::string_view event, const std::vector<Variant>& args) {
  std::int32_t value = 0;
  // Handled apart from the table because the argument is a character code, not an enumeration
  // value. The event must have exactly two arguments.
  if (event == "OnDigitDetected" && args.size() == 2 && IntegerOf(args[1], value)) {
    // The digit's character code: 0-9, A-D, * and # (MF digits as their characters too).
    if (value > 32 && value < 127) return std::string("'") + static_cast<char>(value) + "'";
    return "";
  }
  for (const EventArgument& a : kEventArguments) {
    // The index is tested before the argument is read, so an event that comes with too few
    // arguments falls through to the empty string.
    if (a.event == event && a.index < args.size() && IntegerOf(args[a.index], value)) {
      return EnumName(a.type, value);
    }
  }
  return "";
}

// Values that are not integers have no name. Otherwise the enumeration members are tried first,
// then the result codes: CardType with value 1 gives ctTBPCI.
std::string ResultName(std::string_view member, const Variant& value) {
  std::int32_t code = 0;
  if (!IntegerOf(value, code)) return "";
  for (const auto& [name, type] : kTypedMembers) {
    // Returns even when the value is unknown, so a member listed in kTypedMembers never reaches
    // the result codes.
    if (Same(name, member)) return EnumName(type, code);
  }
  for (const ResultCode& r : kResultCodes) {
    if (Same(r.member, member) && r.code == code) return r.name;
  }
  return "";
}

std::string Advice(std::string_view member, const Variant& value) {
  std::int32_t code = 0;
  // The order matters: the code is compared only once IntegerOf() has filled it. Other members and
  // other results of StartTellanLib get no advice.
  if (Same(member, "StartTellanLib") && IntegerOf(value, code) && code == lc::kIsaModel) {
    return "CardType is 0 (ctTPISA, the ISA boards, which this library does not drive): "
           "before StartTellanLib, 'set CardType 1' for the four-line box boards (ctTBPCI, "
           "the simulated default) or 'set CardType 2' for the single-line boards (ctTPPCI)";
  }
  return "";
}

void PrintEnums(std::ostream& out) {
  for (const EnumInfo& e : Enums()) {
    // setw holds for this one name, while left stays set on the caller's stream. The longest type
    // name has 19 characters, so at least one space precedes the first value.
    out << "  " << std::left << std::setw(20) << e.name;
    // Empty for the first value and a comma from then on, so the line neither starts nor ends with
    // one.
    const char* separator = "";
    for (const EnumValue& v : e.values) {
      out << separator << v.name << ' ' << v.value;
      separator = ", ";
    }
    out << '\n';
  }
}

}  // namespace tellan::ctl
