#pragma once
// The per-port record of an outbound call: its state, what MakeCall was asked and the settings
// the SetCall... methods store. The pure transition function (call_transitions.h) reads it, the
// executor (call_actions.h) and the owner (outbound_call.h) change it.
//
// Threads: `inProgress` and `state` are read by the event reader (a dial tone ends the wait for
// one), so they change only with libraryLock held; everything else belongs to the control's
// thread.
#include <cstdint>
#include <string>

#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {

// The states of a call, in the order a call may pass them. The name says what the state waits for.
enum class CallState : std::uint8_t {
  kStart = 1,            // the end of the initial phrase (or its substitute)
  kPickingUp,            // pmAfterPickUp
  kPrefix,               // pmAfterDial of the prefix digit
  kStartFlash,           // pmAfterFlash
  kWaitingDialTone,      // pmDialTone or callTimer
  kDialling,             // pmAfterDial of the number, or callTimer
  kAnalysis,             // ring-back, busy, fax, answer, dial tone, or callTimer
  kBusyReturnFlash,      // pmAfterFlash
  kNoAnswerReturnFlash,  // pmAfterFlash
  kBusyReturnDigit,      // pmAfterDial
  kNoAnswerReturnDigit,  // pmAfterDial
  kBusyPhrase,           // the end of the phrase
  kNoAnswerPhrase,       // the end of the phrase
  kAnswerPhrase,         // the end of the phrase
  kPauseAfterAnswer,     // callTimer, or pmAfterAnswer at once
};

// How a call made with a flash goes back to the party it started from after a busy or
// unanswered call: this many flashes with the pause (ms) after each, then the digit.
struct ReturnFlash {
  int16_t count = 0;
  int16_t pauseAfter = 0;
  std::string digit;
};

// A port's call settings (the SetCall... methods), with their start values. The methods store
// them as given: no value is refused. Pauses are milliseconds.
struct CallSettings {
  int32_t flashTime = 700;      // every flash of the call
  int16_t startFlashCount = 0;  // flashes that take the line (ctWithFlash)
  int16_t startFlashPause = 0;
  std::string startDigit;        // dialled after the start flashes
  int16_t startDigitPause = 0;   // kept by StartTellanLib and RestartCard
  std::string afterPickUpDigit;  // dialled after picking up (ctExternal)
  int16_t afterPickUpPause = 0;
  bool waitForDialTone = false;
  int16_t pauseBeforeAnalysis = 500;  // after dialling the number
  int16_t noAnswerRingCount = 6;      // ring-back tones before the call counts as not answered
  ReturnFlash busyReturn;
  std::string busyPhrase;
  ReturnFlash noAnswerReturn;
  std::string noAnswerPhrase;
  std::string answerPhrase;
  int16_t answerPause = 500;  // between the answer and the answer phrase
  bool answerHangUp = true;   // ctWithFlash: hang up after mkAnswered; kept by RestartCard
};

struct CallRecord {
  bool inProgress = false;                        // [lock] a call runs (IsCallInProgress)
  PortState<CallState> state{CallState::kStart};  // [lock] its last value between calls
  // What MakeCall was asked.
  int16_t callType = ctExternal;  // TxCallType
  std::string number;
  int16_t dialType = dtTone;  // TxDialType, for every Dial of the call
  bool withAnalysis = false;
  int16_t callCounter = 0;  // flashes still to make
  uint16_t ringsLeft = 0;   // ring-back tones still accepted; a count of 0 wraps to 65536
  // Moves on with every MakeCall: a transition whose call was ended or replaced by an event handler
  // it fired carries out nothing more.
  uint32_t serial = 0;
  // The call hangs up itself (its end, AbortCall): not a line taken away under it.
  bool hangingUp = false;
  CallSettings settings;
};

}  // namespace tellan::calls
