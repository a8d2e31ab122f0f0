#pragma once
// OutsideLine: a far end the exchange reaches through something beyond it (a SIP trunk): a
// caller that rings a port (VirtualExchange::CallPort), or the called party of a number the
// exchange does not know itself (VirtualExchange::SetOutsideRoute).
//
// The exchange calls these from its step with its own lock held: they must be quick and must
// not call the exchange back (hand the news to another thread instead). The outside reports
// its own side through the exchange's methods (HangUpOutside, OutsideRinging, OutsideAnswered,
// OutsideFailed) from any thread.
#include "tellansim/line/virtual_line.h"

namespace tellan::sim {

class OutsideLine {
 public:
  virtual ~OutsideLine() = default;
  // The port answered the call this outside line placed to it.
  virtual void Answered() = 0;
  // The call ended on the exchange's side (the port hung up, or stopped ringing for good).
  virtual void Ended() = 0;
  // Once connected, every step (16 samples at 8 kHz): what the port sent, and what the outside
  // sends back, added to `toPort` (silent when it has nothing).
  virtual void Hear(const StepBlock& fromPort) = 0;
  virtual void Speak(StepBlock& toPort) = 0;
  // While an outgoing call is ringing out with early media: what the caller hears instead of
  // the exchange's ring-back (false: no early media, play ring-back).
  virtual bool EarlyMedia(StepBlock& /*toPort*/) { return false; }
};

}  // namespace tellan::sim
