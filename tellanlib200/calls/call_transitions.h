#pragma once
// The outbound call as one transition function: from the call's state and what happened (a
// PortMessage, the call's timer, MakeCall, AbortCall) to the next state and the actions that
// carry it out. Pure: no library, no port, no events; call_actions.h carries the actions out.
//
// The function is asked only while a call runs on the port (MakeCall starts one); every
// (state, input) pair not named below leaves the state and does nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/calls/call_record.h"

namespace tellan::calls {

// What happened to the call.
enum class CallInput : std::uint8_t {
  kMakeCall,     // MakeCall, with the initial phrase
  kAbort,        // AbortCall
  kPlayStop,     // pmPlayStop: the call's phrase (or its substitute) ended
  kAfterPickUp,  // pmAfterPickUp
  kAfterFlash,   // pmAfterFlash
  kAfterDial,    // pmAfterDial (the dispatcher has stopped callTimer already)
  kDialTone,     // pmDialTone
  kRingBack,     // pmCalling
  kBusy,         // pmBusy
  kFax,          // pmFax
  kAnswer,       // pmAnswer
  kAfterAnswer,  // pmAfterAnswer
  kCallDone,     // pmCallDone, value: TxAfterMakeCallType
  kTimerRanOut,  // the periodic timer: callTimer ran out
  kLineHungUp,   // HangUp took the line away
};

struct CallMessage {
  CallInput input;
  int16_t value = 0;                 // the message's value, passed on where a step re-posts
  std::string_view initialPhrase{};  // kMakeCall
};

// A PortMessage a step posts to the port; code 0: none.
struct CallPost {
  uint16_t code = 0;
  int32_t value = 0;
  bool operator==(const CallPost&) const = default;
};

enum class CallActionKind : std::uint8_t {
  kBegin,          // the call runs (IsCallInProgress true)
  kEnd,            // the call has ended (IsCallInProgress false)
  kReport,         // OnCallStateChange(status)
  kAfterMakeCall,  // OnAfterMakeCall(status)
  kPickUp,         // PickUp with `pause`
  kHangUp,         // HangUp
  kDial,           // Dial `text` with `pause` and `dialType`
  kFlash,          // Flash of `flashTime` ms with `pause`
  kPlay,           // PlayFile `text`, no terminating digits, origin 0
  kEnableCallProgress,
  kDisableCallProgress,
  kEnableAnswerDetection,
  kDisableAnswerDetection,
  kDisablePulseDetection,
  kStartTimer,  // callTimer with `period` ticks
  kStopTimer,   // callTimer stopped
  kPost,        // post `post`
};

struct CallAction {
  CallActionKind kind = CallActionKind::kPost;
  std::string text;       // kDial: the digits; kPlay: the file
  int32_t pause = 0;      // kPickUp, kDial, kFlash: ms after it
  int32_t flashTime = 0;  // kFlash: ms
  int16_t dialType = 0;   // kDial
  int32_t period = 0;     // kStartTimer: ticks
  int16_t status = -1;    // kReport, kAfterMakeCall; kPlay: reported once the play starts (-1:
                          // nothing)
  CallPost post;          // kPost
  CallPost onFailure;     // kDial, kFlash, kPlay: posted when the operation cannot start, so
                          // the call moves on instead of waiting for ever
  bool operator==(const CallAction&) const = default;
};

// One transition's result: the next state, the counters and the actions.
struct CallStep {
  CallState next;
  int16_t callCounter;
  uint16_t ringsLeft;
  std::vector<CallAction> actions;  // in order; the state is taken before the first
};

// The callTimer periods, in ticks of the periodic timer.
inline constexpr int32_t kDialToneWaitTicks = 60;
inline constexpr int32_t kDiallingTicks = 600;
inline constexpr int32_t kFirstRingBackTicks = 150;
inline constexpr int32_t kNextRingBackTicks = 70;

// The call's next state, counters and actions. Reads the record's state, what MakeCall was asked,
// the counters and the settings.
CallStep CallTransition(const CallRecord& call, const CallMessage& message);

}  // namespace tellan::calls
