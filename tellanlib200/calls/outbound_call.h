#pragma once
// The outbound call (MakeCall): the per-port CallRecord with its step, and the steps and hooks
// through which the dispatcher, the event reader and the periodic timer drive it.
//
// Threads: `inProgress` and `step` are read by the event reader (a dial tone ends the wait for
// one), so they change only with libraryLock held; everything else belongs to the control's
// thread.
#include <array>
#include <cstdint>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::calls {

// The steps of a call, in the order a call may pass them. The name says what the step waits for.
enum class CallStep : std::uint8_t {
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

struct CallRecord {
  bool inProgress = false;                                   // [lock]
  PortState<CallStep> step{CallStep::kStart};                // [lock] its last value between calls
};

class OutboundCalls : public CallSteps {
 public:
  CallRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const CallRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  // CallHooks
  bool InProgress(const PortContext& c) const override { return Record(c.port).inProgress; }
  void DialToneHeard(const PortContext& c) override;
  void CallTimerRanOut(const PortContext& c) override;

 private:
  std::array<CallRecord, kMaxPorts> records_{};
};

}  // namespace tellan::calls
