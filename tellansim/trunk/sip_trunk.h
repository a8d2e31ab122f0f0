#pragma once
// SipTrunk: real calls behind the virtual exchange, over SIP and RTP (the re library), on the
// wall clock.
//
//   - An INVITE whose request user is a port's (SipConfig::UserOfPort) rings that port through
//     the exchange as an outside call, the caller's number (the From user, when it is all
//     digits) sent as caller identification in the port's format; 180 while it rings, 200 with
//     the SDP answer when the port goes off hook. A group's number rings its first free port.
//     A caller `allow` does not name is challenged for a digest when `caller.USER` passwords are
//     configured (caller_auth.h) and let in with the right one.
//     Refused: 403 for a peer `allow` does not name (without the right credentials), 404 for a
//     user nobody has, 486 for a busy port, 503 for a group with no free port (or while the
//     trunk stops), 488 for an offer without a codec we take (or without SDP at all).
//   - A number the exchange does not know goes out as an INVITE to `trunk` (when configured):
//     180 gives the caller ring-back, 183 with SDP its early media, 200 connects, a final
//     failure gives busy tone. 401/407 are answered with `user` and `password`.
//   - Sound: PCMU or PCMA in 20 ms packets both ways, through a jitter buffer `jitter-buffer`
//     ms deep (jitter_buffer.h); RFC 4733 telephone-events are keyed into the line as DTMF.
//     RTP is read and sent at the loop's 10 ms tick, not at each packet's arrival. Packets from
//     any address but the far end's are ignored; a connected call without RTP for `rtp-timeout`
//     seconds is ended as if the far end had hung up.
//   - BYE or CANCEL from the far end hang up its side of the exchange's call; a port that hangs
//     up sends BYE (or CANCEL while ringing out).
//   - OPTIONS: 200 while some port is free, 503 when none is or the trunk is stopping.
//   - Drain: the trunk stops taking calls but lets those up end by themselves (below).
//   - REGISTER (register = yes): to `trunk`, refreshed by the stack before it expires.
// SIP and RTP bind to the `listen` address only, and the SDP names it.
//
// Threads: the stack runs on a thread of its own (the loop, named tellan-sip). The exchange reaches
// the trunk only through posted jobs; the loop calls the exchange's thread-safe members. The
// constructor returns once the loop listens (or throws SipTrunkError); the destructor hangs up
// every call and stops the loop. The re library keeps one loop per thread; one trunk per process at
// a time.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/trunk/playout_delay.h"
#include "tellansim/trunk/sip_config.h"

namespace tellan::sim {

class SipTrunkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SipTrunk {
 public:
  struct Counts {
    std::uint64_t callsIn = 0;     // INVITEs that rang a port
    std::uint64_t callsOut = 0;    // INVITEs sent
    std::uint64_t refused = 0;     // INVITEs answered with a failure
    std::uint64_t challenged = 0;  // INVITEs answered with a digest challenge (401)
    std::uint64_t packetsIn = 0;
    std::uint64_t packetsOut = 0;
    std::uint64_t strangers = 0;  // RTP from an address not the far end's
    std::uint64_t malformed = 0;  // RTP whose payload could not be sound
    std::uint64_t late = 0;
    std::uint64_t lost = 0;
    std::uint64_t concealedSamples = 0;  // made up while a jitter buffer was dry
    std::uint64_t droppedSamples = 0;    // dropped for too much waiting (JitterBuffer)
    std::uint64_t rtpTimeouts = 0;
    std::uint64_t cutAtDrainLimit = 0;  // calls hung up because the drain limit ran out
    PlayoutDelays playoutDelays;        // of the calls that have ended
    int activeCalls = 0;
    bool draining = false;
  };

  SipTrunk(VirtualExchange& exchange, SipConfig config);
  ~SipTrunk();
  SipTrunk(const SipTrunk&) = delete;
  SipTrunk& operator=(const SipTrunk&) = delete;

  const SipConfig& Config() const;
  Counts Tally() const;

  // Stops taking calls and lets those up end, for a process that is about to go: from now on
  // INVITEs and OPTIONS get 503 (so a proxy in front sends new calls elsewhere) and ports dialling
  // out get busy tone, while the calls in progress, ringing ones included, go on. Once the last
  // of them has ended, or once `drain-limit` seconds have passed and those still up have been
  // hung up as the destructor does, `drained` runs, once, on the trunk's thread. Draining is for
  // good: a later Drain only adds its `drained` (run at once when the trunk is drained already).
  // Any thread. The destructor drops a `drained` that has not run.
  void Drain(std::function<void()> drained);

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tellan::sim
