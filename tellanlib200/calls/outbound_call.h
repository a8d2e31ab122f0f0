#pragma once
// The outbound call (MakeCall): the per-port CallRecords, and the steps and hooks through which
// the control's methods, the dispatcher, the event reader and the periodic timer drive them.
//
// Every change of a call goes through the one transition function (call_transitions.h); this
// class feeds it what happened and has the executor (call_actions.h) carry out its actions.
#include <array>
#include <cstdint>
#include <string_view>

#include "tellanlib200/calls/call_actions.h"
#include "tellanlib200/calls/call_record.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::calls {

// What MakeCall asks for.
struct CallRequest {
  int16_t callType = ctExternal;  // ctExternal or ctWithFlash
  std::string_view number;
  std::string_view initialPhrase;  // played to the party on the line first (ctWithFlash)
  bool withAnalysis = false;
  int16_t dialType = dtTone;
};

class OutboundCalls : public CallSteps {
 public:
  // The record of a port in 1..40.
  CallRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const CallRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  // A start (every port) or a board's restart (`boardRestart`, the board's ports): the record
  // takes its start values. The start digit pause is kept by both; the answer hang-up flag by
  // a restart.
  void Reset(Library& library, int port, bool boardRestart);

  // MakeCall, after its entry check and the call type's: the request replaces any call running
  // on the port.
  void Start(const CallScene& scene, const CallRequest& request);
  // AbortCall, after its entry check: hangs up and ends the call whether or not one runs; the
  // pmCallDone(mkAborted) it posts brings OnAfterMakeCall.
  void Abort(const CallScene& scene);

  // CallHooks
  bool InProgress(const PortContext& c) const override { return Record(c.port).inProgress; }
  void DialToneHeard(const PortContext& c) override;
  void CallTimerRanOut(const PortContext& c) override;
  void LineHungUp(const PortContext& c) override;

  // CallSteps
  void RingBack(const StepContext& c) override;
  void DialTone(const StepContext& c, int16_t value) override;
  void Answer(const StepContext& c, int16_t value) override;
  void Busy(const StepContext& c) override;
  void Fax(const StepContext& c) override;
  void AfterDial(const StepContext& c, int16_t value) override;
  void AfterFlash(const StepContext& c, int16_t value) override;
  void AfterPickUp(const StepContext& c) override;
  void TakeStop(const StepContext& c, PlayStop stop) override;
  void CallDone(const StepContext& c, int16_t status) override;
  void AfterAnswer(const StepContext& c, int16_t value) override;

 private:
  // One transition of the port's call and its actions.
  void Advance(const CallScene& scene, const CallMessage& message);
  void Advance(const StepContext& c, CallInput input, int16_t value);

  std::array<CallRecord, kMaxPorts> records_{};
};

}  // namespace tellan::calls
