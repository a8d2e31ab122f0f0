#pragma once
// Carrying out a call's actions on its port: the line, detector and voice operations, the
// call's timer, the messages it posts and the events it fires, in the order the transition gave
// them (call_transitions.h).
//
// Control thread only. The lock is taken for the record's shared fields and callTimer only:
// never while a file opens or an event is fired.
#include <cstdint>
#include <vector>

#include "tellanlib200/calls/call_record.h"
#include "tellanlib200/calls/call_transitions.h"
#include "tellanlib200/channel/command_words.h"
#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/sequence_hooks.h"
#include "tellanlib200/dispatch/dispatcher_host.h"

namespace tellan::calls {

// The control's properties that the call's operations read, as the control's own methods would.
struct CallProperties {
  DialDelays delays;
  int16_t frequencyTime = 1500;   // EnableCallProgress
  int16_t answerSensitivity = 6;  // EnableAnswerDetection
  bool forcePlay = false;         // PlayFile
  bool autoClearDigits = true;    // PickUp, PlayFile

  static CallProperties Of(const DispatcherHost& host);
};

// Where a call's actions act: its port, the control's events and properties.
struct CallScene {
  PortContext port;
  ControlEvents& events;
  CallProperties properties;
};

// Carries out `actions` for the port's call in order. An operation that cannot start (a Dial or
// Flash refused or not queued, a phrase that does not play) posts its `onFailure` message. When
// an event handler ends or replaces the call, the rest is dropped.
void CarryOut(const CallScene& scene, CallRecord& record, const std::vector<CallAction>& actions);

}  // namespace tellan::calls
