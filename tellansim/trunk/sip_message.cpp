#include "tellansim/trunk/sip_message.h"

#include <re.h>
#include <string>

namespace tellan::sim {

namespace {
std::string Text(const pl& p) { return p.p != nullptr ? std::string(p.p, p.l) : std::string(); }
}  // namespace

bool CarriesSdp(const ::sip_msg& msg) {
  return msg.mb != nullptr && mbuf_get_left(msg.mb) > 0 &&
         msg_ctype_cmp(&msg.ctyp, "application", "sdp");
}

InviteRequest InviteRequestOf(const ::sip_msg& msg, const SipConfig& config, bool stopping) {
  InviteRequest request;
  request.fromAllowedPeer = sa_af(&msg.src) == AF_INET && config.Allowed(sa_in(&msg.src));
  request.user = Text(msg.uri.user);
  request.fromUser = Text(msg.from.uri.user);
  request.hasSdp = CarriesSdp(msg);
  request.stopping = stopping;
  return request;
}

}  // namespace tellan::sim
