#pragma once
// What the trunk reads out of a SIP request the re library has parsed, for its decision on an
// INVITE (invite_decision.h) and its credentials (caller_auth.h): nothing else of the message is
// looked at.
#include <cstdint>
#include <string>

#include "tellansim/trunk/caller_auth.h"
#include "tellansim/trunk/invite_decision.h"

struct sip_msg;

namespace tellan::sim {

// The request user, the From user, whether an SDP body came, and whether the sender is a peer
// `config` allows.
InviteRequest InviteRequestOf(const ::sip_msg& msg, const SipConfig& config, bool stopping);
// The best worth `auth` finds among the message's Authorization headers (kGood over kWrong over
// kStale over kNone), `now` in seconds.
CallerCredentials CredentialsOf(const ::sip_msg& msg, const CallerAuth& auth, std::int64_t now);
// The sender's address as text, what a nonce is made for.
std::string SourceOf(const ::sip_msg& msg);
// The text of a parsed SIP message's body as SDP: true when the message carries one.
bool CarriesSdp(const ::sip_msg& msg);

}  // namespace tellan::sim
