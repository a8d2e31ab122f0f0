/*
 * Runs the action list of one call transition against its port, strictly in list order. Line and
 * voice operations that fail to start are turned into messages for the port instead of being
 * returned to the caller. Event handlers run in the middle of the list and may change the call
 * record, so the record is checked again after each state report. The library lock is held only
 * inside the braces of the cases that change inProgress or the timer, so it is free again before
 * the next action.
 */
#include "tellanlib200/calls/call_actions.h"

#include <mutex>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/dialling.h"
#include "tellanlib200/line/hook.h"
#include "tellanlib200/line/line_results.h"
#include "tellanlib200/voice/play_file.h"
#include "tellanlib200/voice/voice_results.h"

namespace tellan::calls {

CallProperties CallProperties::Of(const DispatcherHost& host) {
  // The values are read once, so a property that a handler changes does not affect a scene already
  // built.
  return {.delays = {host.DelayComma(), host.DelayDot(), host.DelaySemicolon()},
          .frequencyTime = host.FrequencyTime(),
          .answerSensitivity = host.AnswerSensitivity(),
          .forcePlay = host.ForcePlay(),
          .autoClearDigits = host.AutoClearDigits()};
}

namespace {

void PostOf(Library& library, int port, const CallPost& post) {
  // Code 0 means that the action has no message to post.
  if (post.code != 0) library.Report(port, post.code, post.value);
}

}  // namespace

void CarryOut(const CallScene& scene, CallRecord& record, const std::vector<CallAction>& actions) {
  Library& library = scene.port.library;
  PortEntry& entry = scene.port.entry;
  const int port = scene.port.port;
  const CallProperties& p = scene.properties;
  const auto shortPort = static_cast<int16_t>(port);
  // Testing inProgress alone would miss a replaced call: if a handler's MakeCall moves the serial
  // from 7 to 8, inProgress is true again, and only the comparison with the saved 7 stops the old
  // list.
  const uint32_t serial = record.serial;
  // An event handler may end the call (AbortCall) or replace it (MakeCall); what this step had
  // still to do then belongs to no call.
  const auto callGoesOn = [&] { return record.inProgress && record.serial == serial; };

  for (const CallAction& a : actions) {
    switch (a.kind) {
      case CallActionKind::kBegin: {
        std::lock_guard lock(library.libraryLock);
        record.inProgress = true;
        break;
      }
      case CallActionKind::kEnd: {
        std::lock_guard lock(library.libraryLock);
        record.inProgress = false;
        break;
      }
      case CallActionKind::kReport:
        scene.events.OnCallStateChange(shortPort, a.status);
        if (!callGoesOn()) return;
        break;
      // No check is needed here, because the transitions put this action last in their lists.
      case CallActionKind::kAfterMakeCall: scene.events.OnAfterMakeCall(shortPort, a.status); break;
      case CallActionKind::kPickUp: line::PickUp(library, port, a.pause, p.autoClearDigits); break;
      case CallActionKind::kHangUp:
        // Transitions place the hang-up before kEnd, so the call still counts as in progress here,
        // and the flag is what marks the hang-up as its own.
        record.hangingUp = true;
        line::HangUp(library, port);
        record.hangingUp = false;
        break;
      case CallActionKind::kDial: {
        bool queued = false;
        const int16_t result =
            line::Dial(library, port, a.text, a.pause, a.dialType, p.delays, &queued);
        // Both results count, since a dial that was not queued would bring no end-of-dialling
        // message for the call to wait on. The list goes on after a failure: for the number itself
        // the timer still starts, and handling the posted pmCallDone stops it.
        if (result != line::kDone || !queued) PostOf(library, port, a.onFailure);
        break;
      }
      case CallActionKind::kFlash: {
        bool queued = false;
        const int16_t result = line::Flash(library, port, a.flashTime, a.pause, &queued);
        if (result != line::kDone || !queued) PostOf(library, port, a.onFailure);
        break;
      }
      case CallActionKind::kPlay:
        // A phrase that does not start posts its substitute and reports no state. For the initial
        // phrase that is a normal pmPlayStop, so the call moves on as if it had been played; for
        // the answer phrase it is pmCallDone with mkAnswered. The answer phrase also carries
        // status -1, so nothing is reported when it does start.
        if (voice::PlayFile(library, port, a.text, "", 0,
                            {.forcePlay = p.forcePlay, .autoClearDigits = p.autoClearDigits}) !=
            voice::kDone) {
          PostOf(library, port, a.onFailure);
        } else if (a.status >= 0) {
          scene.events.OnCallStateChange(shortPort, a.status);
          if (!callGoesOn()) return;
        }
        break;
      case CallActionKind::kEnableCallProgress:
        line::EnableCallProgress(library, port, p.frequencyTime);
        break;
      case CallActionKind::kDisableCallProgress: line::DisableCallProgress(library, port); break;
      case CallActionKind::kEnableAnswerDetection:
        line::EnableAnswerDetection(library, port, p.answerSensitivity);
        break;
      case CallActionKind::kDisableAnswerDetection:
        line::DisableAnswerDetection(library, port);
        break;
      case CallActionKind::kDisablePulseDetection:
        line::DisablePulseDetection(library, port);
        break;
      case CallActionKind::kStartTimer: {
        std::lock_guard lock(library.libraryLock);
        entry.callTimer.Restart(a.period);
        break;
      }
      case CallActionKind::kStopTimer: {
        std::lock_guard lock(library.libraryLock);
        entry.callTimer.Stop();
        break;
      }
      case CallActionKind::kPost: PostOf(library, port, a.post); break;
    }
  }
}

}  // namespace tellan::calls
