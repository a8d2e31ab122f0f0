#include "tellanlib200/calls/outbound_call.h"

#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {

void OutboundCalls::DialToneHeard(const PortContext& c) {
  // A call waiting for dial tone has it now; the dispatcher moves it on when it handles the
  // report.
  if (Record(c.port).step == CallStep::kWaitingDialTone) c.entry.callTimer.Stop();
}

void OutboundCalls::CallTimerRanOut(const PortContext& c) {
  switch (Record(c.port).step.Get()) {
    case CallStep::kWaitingDialTone:
    case CallStep::kDialling:
      c.library.Report(c.port, pmCallDone, mkNoDialTone);
      break;
    case CallStep::kAnalysis:  // a ring-back that stopped counts as an answer
      c.library.Report(c.port, pmAnswer, 5);
      break;
    case CallStep::kPauseAfterAnswer:
      c.library.Report(c.port, pmAfterAnswer, 5);
      break;
    default:
      break;
  }
}

}  // namespace tellan::calls
