/*
 * Renders call actions as fixed strings, so a test can compare a whole transition with a list of
 * literals. ActionTexts keeps the order of the actions and passes each to ActionText, which uses
 * PostText for posted messages and the two name tables for statuses and outcomes. The functions
 * keep no state, and a code with no entry gives a placeholder or its number instead of failing.
 * Expected rows are compared literally, so a change in wording or spacing here breaks them.
 */
#pragma once
// Test helper: a call's actions as short readable lines ("Dial(123,500,1) else
// pmCallDone(mkNoDialTone)"), so tables of transitions read like the call they describe.
#include <array>
#include <string>
#include <vector>

#include "tellanlib200/calls/call_transitions.h"
#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan::test {

// The status is the array index, so the names must stay in the numeric order of the statuses and
// the limit of 11 must grow with the list. Negative values are caught before the cast to an
// unsigned index.
inline const char* StatusName(int16_t status) {
  static constexpr std::array kNames{"csPlayingStartPhrase",
                                     "csPickingUp",
                                     "csInitialFlash",
                                     "csDialingPrefix",
                                     "csStartAnalysis",
                                     "csNoAnswerReturn",
                                     "csPlayingBusyPhrase",
                                     "csPlayingNoAnswerPhrase",
                                     "csWaitingDialTone",
                                     "csDialing",
                                     "csCalling"};
  return status >= 0 && status < 11 ? kNames[static_cast<std::size_t>(status)] : "cs?";
}

// Indexed in the same way by outcome, with a limit of 9.
inline const char* OutcomeName(int32_t outcome) {
  static constexpr std::array kNames{
      "mkOK",       "mkNoDialTone", "mkDelivered",         "mkNoAnswer",   "mkBusy",
      "mkAnswered", "mkAborted",    "mkDialToneAfterDial", "mkFaxDetected"};
  return outcome >= 0 && outcome < 9 ? kNames[static_cast<std::size_t>(outcome)] : "mk?";
}

inline std::string PostText(const calls::CallPost& post) {
  // A code that is not in the message table is printed as its number, so an unexpected message
  // still shows in a failed comparison.
  const PortMessageInfo* info = FindPortMessage(post.code);
  const std::string name = info != nullptr ? std::string(info->name) : std::to_string(post.code);
  // Only pmCallDone carries an outcome as its value, so only that value gets a name:
  // pmCallDone(mkBusy), but pmPlayStop(0).
  const std::string value =
      post.code == pmCallDone ? OutcomeName(post.value) : std::to_string(post.value);
  return name + "(" + value + ")";
}

// The status field has two meanings: for kAfterMakeCall it holds an outcome, while for kReport and
// kPlay it holds a call status.
inline std::string ActionText(const calls::CallAction& a) {
  using K = calls::CallActionKind;
  // Code 0 means there is no fallback message. The text is added for Dial, Flash and Play only.
  const std::string orElse = a.onFailure.code != 0 ? " else " + PostText(a.onFailure) : "";
  switch (a.kind) {
    case K::kBegin: return "Begin";
    case K::kEnd: return "End";
    case K::kReport: return std::string("Report(") + StatusName(a.status) + ")";
    case K::kAfterMakeCall: return std::string("AfterMakeCall(") + OutcomeName(a.status) + ")";
    case K::kPickUp: return "PickUp(" + std::to_string(a.pause) + ")";
    case K::kHangUp: return "HangUp";
    case K::kDial:
      return "Dial(" + a.text + "," + std::to_string(a.pause) + "," + std::to_string(a.dialType) +
             ")" + orElse;
    case K::kFlash:
      return "Flash(" + std::to_string(a.flashTime) + "," + std::to_string(a.pause) + ")" + orElse;
    case K::kPlay:
      return "Play(" + a.text + ")" +
             (a.status >= 0 ? std::string(" reports ") + StatusName(a.status) : "") + orElse;
    case K::kEnableCallProgress: return "EnableCallProgress";
    case K::kDisableCallProgress: return "DisableCallProgress";
    case K::kEnableAnswerDetection: return "EnableAnswerDetection";
    case K::kDisableAnswerDetection: return "DisableAnswerDetection";
    case K::kDisablePulseDetection: return "DisablePulseDetection";
    case K::kStartTimer: return "Timer(" + std::to_string(a.period) + ")";
    case K::kStopTimer: return "StopTimer";
    case K::kPost: return "Post " + PostText(a.post);
  }
  // Reached only for a value that matches none of the cases.
  return "?";
}

inline std::vector<std::string> ActionTexts(const std::vector<calls::CallAction>& actions) {
  std::vector<std::string> out;
  for (const calls::CallAction& a : actions) out.push_back(ActionText(a));
  return out;
}

}  // namespace tellan::test
