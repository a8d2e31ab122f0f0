#pragma once
// The names and short descriptions of the type library's enumerations that events carry, for
// programs that show events to people (the demo, logs). One row per value of tx_enums.h.
#include <array>
#include <cstdint>
#include <string_view>

#include "tellanlib200/channel/tx_enums.h"

namespace tellan {

struct TxEnumText {
  std::int16_t value;
  std::string_view name;  // the constant's name in the type library
  std::string_view text;  // what it means, in a few words
};

inline constexpr std::array<TxEnumText, 4> kTxStopStatusTexts{{
    {ssNormal, "ssNormal", "normal"},
    {ssDigitReceived, "ssDigitReceived", "digit received"},
    {ssAbnormal, "ssAbnormal", "abnormal"},
    {ssStopped, "ssStopped", "stopped"},
}};

inline constexpr std::array<TxEnumText, 4> kTxMenuStatusTexts{{
    {msAborted, "msAborted", "aborted"},
    {msTimeOut, "msTimeOut", "time-out"},
    {msRetriesExceeded, "msRetriesExceeded", "retries exceeded"},
    {msValidOptionDetected, "msValidOptionDetected", "valid"},
}};

inline constexpr std::array<TxEnumText, 9> kTxAfterMakeCallTexts{{
    {mkOK, "mkOK", "ok"},
    {mkNoDialTone, "mkNoDialTone", "no dial tone"},
    {mkDelivered, "mkDelivered", "delivered"},
    {mkNoAnswer, "mkNoAnswer", "no answer"},
    {mkBusy, "mkBusy", "busy"},
    {mkAnswered, "mkAnswered", "answered"},
    {mkAborted, "mkAborted", "aborted"},
    {mkDialToneAfterDial, "mkDialToneAfterDial", "dial tone after dial"},
    {mkFaxDetected, "mkFaxDetected", "fax"},
}};

inline constexpr std::array<TxEnumText, 11> kStatusMakeCallTexts{{
    {csPlayingStartPhrase, "csPlayingStartPhrase", "playing start phrase"},
    {csPickingUp, "csPickingUp", "picking up"},
    {csInitialFlash, "csInitialFlash", "initial flash"},
    {csDialingPrefix, "csDialingPrefix", "dialling prefix"},
    {csStartAnalysis, "csStartAnalysis", "start analysis"},
    {csNoAnswerReturn, "csNoAnswerReturn", "no answer, returning"},
    {csPlayingBusyPhrase, "csPlayingBusyPhrase", "playing busy phrase"},
    {csPlayingNoAnswerPhrase, "csPlayingNoAnswerPhrase", "playing no-answer phrase"},
    {csWaitingDialTone, "csWaitingDialTone", "waiting dial tone"},
    {csDialing, "csDialing", "dialling"},
    {csCalling, "csCalling", "calling"},
}};

// Every table holds its enumeration's values 0, 1, 2, ... in order.
template <std::size_t N>
constexpr bool InValueOrder(const std::array<TxEnumText, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].value != static_cast<std::int16_t>(i)) return false;
  }
  return true;
}
static_assert(InValueOrder(kTxStopStatusTexts) && InValueOrder(kTxMenuStatusTexts) &&
              InValueOrder(kTxAfterMakeCallTexts) && InValueOrder(kStatusMakeCallTexts));

// The row of `value` in `table`, or nullptr for a value the enumeration does not have.
template <std::size_t N>
constexpr const TxEnumText* FindTxEnumText(const std::array<TxEnumText, N>& table, int value) {
  for (const TxEnumText& row : table) {
    if (row.value == value) return &row;
  }
  return nullptr;
}

// The description of `value`, or "?" for a value the enumeration does not have.
template <std::size_t N>
constexpr std::string_view TxEnumDescription(const std::array<TxEnumText, N>& table, int value) {
  const TxEnumText* row = FindTxEnumText(table, value);
  return row != nullptr ? row->text : "?";
}

}  // namespace tellan
