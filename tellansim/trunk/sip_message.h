#pragma once
// What the trunk reads out of a SIP request the re library has parsed, for its decision on an
// INVITE (invite_decision.h): nothing else of the message is looked at.
#include "tellansim/trunk/invite_decision.h"

struct sip_msg;

namespace tellan::sim {

// The request user, the From user, whether an SDP body came, and whether the sender is a peer
// `config` allows.
InviteRequest InviteRequestOf(const ::sip_msg& msg, const SipConfig& config, bool stopping);
// The text of a parsed SIP message's body as SDP: true when the message carries one.
bool CarriesSdp(const ::sip_msg& msg);

}  // namespace tellan::sim
