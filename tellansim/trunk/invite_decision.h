#pragma once
// What the trunk does with an INVITE, decided from what the stack parsed out of it: refuse it
// (with which code), or ring which ports, in order, with which caller's number. Pure: no
// stack, no exchange, so it is tested by tables and fuzzed.
//
//   not from an allowed peer, callers configured:
//     no credentials, or stale ones     401 (the trunk challenges; `stale` for stale ones)
//     wrong credentials                 403
//   not from an allowed peer otherwise  403
//   the trunk is stopping               503
//   a user that is no port's or group's 404
//   no SDP offer                        488 (we do not take offers in the ACK)
//   a port's user                       that port (486 follows if it is busy)
//   a group's number                    its ports in order, the first free one (503 if none)
// The caller's number is the From user when it is 1 to 20 digits, none otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/trunk/caller_auth.h"
#include "tellansim/trunk/sip_config.h"

namespace tellan::sim {

struct InviteRequest {
  bool fromAllowedPeer = false;
  std::string user;      // of the request URI
  std::string fromUser;  // of the From header
  bool hasSdp = false;
  bool stopping = false;
  CallerCredentials credentials = CallerCredentials::kNone;  // CallerAuth::Check's, at best
};

struct InviteDecision {
  std::uint16_t refusal = 0;  // 0: ring `ports`
  std::vector<int> ports;
  bool group = false;
  bool stale = false;        // a 401's challenge says the nonce was stale
  std::string callerNumber;  // "" none
};

InviteDecision DecideInvite(const SipConfig& config, const InviteRequest& request);
// The caller identification `port` gets for a caller's number (none without a number): DTMF
// sends the category digit "1" first, so the library's wtDTMF watch reports the number whole.
CallerId CallerIdFor(const SipConfig& config, int port, const std::string& callerNumber);
// The reason phrase of a refusal code.
const char* InviteRefusalReason(std::uint16_t code);

}  // namespace tellan::sim
