/*
 * Picks out of a parsed SIP request the few things the trunk decides on: its sender, the users it
 * names, whether it carries SDP and what its credentials are worth. CredentialsOf walks the
 * Authorization headers with a callback that keeps the best result in a Gathered on the stack. The
 * stack's strings are pointer and length without a final zero, so they are copied or viewed by
 * length.
 */
#include "tellansim/trunk/sip_message.h"

#include <re.h>
#include <string>

namespace tellan::sim {

namespace {
std::string Text(const pl& p) { return p.p != nullptr ? std::string(p.p, p.l) : std::string(); }
std::string_view View(const pl& p) {
  return p.p != nullptr ? std::string_view(p.p, p.l) : std::string_view();
}

struct Gathered {
  const CallerAuth* auth;
  std::int64_t now;
  std::string source;
  CallerCredentials best = CallerCredentials::kNone;
};

bool OneAuthorization(const sip_hdr* header, const sip_msg* msg, void* arg) {
  auto* g = static_cast<Gathered*>(arg);
  const CallerCredentials worth =
      g->auth->Check(View(header->val), View(msg->met), View(msg->ruri), g->source, g->now);
  // Compares the enumerators as numbers, so they must stay ordered from worst to best.
  if (static_cast<int>(worth) > static_cast<int>(g->best)) g->best = worth;
  return g->best == CallerCredentials::kGood;  // true stops the walk
}

}  // namespace

std::string SourceOf(const ::sip_msg& msg) {
  char text[64] = {};
  if (sa_ntop(&msg.src, text, sizeof text) != 0) return {};
  return text;
}

CallerCredentials CredentialsOf(const ::sip_msg& msg, const CallerAuth& auth, std::int64_t now) {
  Gathered g{&auth, now, SourceOf(msg)};
  sip_msg_hdr_apply(&msg, true, SIP_HDR_AUTHORIZATION, &OneAuthorization, &g);
  return g.best;
}

bool CarriesSdp(const ::sip_msg& msg) {
  return msg.mb != nullptr && mbuf_get_left(msg.mb) > 0 &&
         msg_ctype_cmp(&msg.ctyp, "application", "sdp");
}

InviteRequest InviteRequestOf(const ::sip_msg& msg, const SipConfig& config, bool stopping) {
  InviteRequest request;
  // The family is tested first, because sa_in has a meaning for IPv4 alone.
  request.fromAllowedPeer = sa_af(&msg.src) == AF_INET && config.Allowed(sa_in(&msg.src));
  request.user = Text(msg.uri.user);
  request.fromUser = Text(msg.from.uri.user);
  request.hasSdp = CarriesSdp(msg);
  request.stopping = stopping;
  return request;
}

}  // namespace tellan::sim
