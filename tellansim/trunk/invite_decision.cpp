/*
 * Turns a parsed INVITE and the configuration into a refusal code or the ports to ring. The checks
 * run in a fixed order and the first to fail returns, so a caller who is not admitted gets 401 or
 * 403 whether or not the number exists. Two helpers turn the caller's number into a port's caller
 * identification and a refusal code into its reason phrase.
 */
#include "tellansim/trunk/invite_decision.h"

#include <algorithm>

namespace tellan::sim {

namespace {
constexpr int kMostPorts = 40;
constexpr std::size_t kMostCallerDigits = 20;
}  // namespace

InviteDecision DecideInvite(const SipConfig& config, const InviteRequest& request) {
  InviteDecision decision;
  const bool authenticated =
      !config.callers.empty() && request.credentials == CallerCredentials::kGood;
  if (!request.fromAllowedPeer && !authenticated) {
    const bool challenge =
        !config.callers.empty() && (request.credentials == CallerCredentials::kNone ||
                                    request.credentials == CallerCredentials::kStale);
    decision.refusal = challenge ? 401 : 403;
    decision.stale = challenge && request.credentials == CallerCredentials::kStale;
    return decision;
  }
  if (request.stopping) {
    decision.refusal = 503;
    return decision;
  }
  // The lowest matching port ends the loop, and groups are searched only without a match, so a
  // port's user wins over a group of the same name.
  for (int port = 1; port <= kMostPorts && decision.ports.empty(); ++port) {
    if (config.UserOfPort(port) == request.user) decision.ports.push_back(port);
  }
  if (decision.ports.empty()) {
    const auto group = config.groups.find(request.user);
    if (group != config.groups.end()) {
      decision.ports = group->second;
      decision.group = true;
    }
  }
  if (decision.ports.empty()) {
    decision.refusal = 404;
    return decision;
  }
  if (!request.hasSdp) {
    decision.refusal = 488;
    decision.ports.clear();
    return decision;
  }
  // A From user such as "anonymous" or "+123" only leaves the number empty; the call still rings.
  const std::string& from = request.fromUser;
  if (!from.empty() && from.size() <= kMostCallerDigits &&
      std::all_of(from.begin(), from.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    decision.callerNumber = from;
  }
  return decision;
}

CallerId CallerIdFor(const SipConfig& config, int port, const std::string& callerNumber) {
  CallerId id;
  if (callerNumber.empty()) return id;
  id.format = config.CallerIdOfPort(port);
  // For 5551234, DTMF gets 15551234 and MF 5551234; with another format the digits stay empty.
  if (id.format == CallerId::Format::kDtmf) {
    id.digits = "1" + callerNumber;
  } else if (id.format == CallerId::Format::kMf) {
    id.digits = callerNumber;
  }
  return id;
}

const char* InviteRefusalReason(std::uint16_t code) {
  switch (code) {
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 486: return "Busy Here";
    case 488: return "Not Acceptable Here";
    case 503: return "Service Unavailable";
    default: return "Server Internal Error";
  }
}

}  // namespace tellan::sim
