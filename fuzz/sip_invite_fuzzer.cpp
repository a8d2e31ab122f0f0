// The SIP trunk's reading of a message from the network: the re library parses the datagram,
// the trunk reads the request user, the From user, the SDP's presence and, for a sender it does
// not allow, the worth of its digest credentials out of it and decides what an INVITE gets. Any
// bytes: no crash, and a decision is always a refusal code or ports to ring, never both, never
// neither.
#include <mutex>
#include <re.h>

#include "fuzz/fuzz_input.h"
#include "tellansim/trunk/caller_auth.h"
#include "tellansim/trunk/invite_decision.h"
#include "tellansim/trunk/sip_config.h"
#include "tellansim/trunk/sip_message.h"

namespace {

const tellan::sim::SipConfig& Config() {
  static const tellan::sim::SipConfig config = tellan::sim::SipConfig::Parse(
      "listen = 127.0.0.1:5070\nallow = 127.0.0.0/8\nport.1.user = alice\ngroup.100 = 2-4\n"
      "caller.bob = secret\n",
      "fuzz");
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::once_flag once;
  std::call_once(once, [] { libre_init(); });
  mbuf* mb = mbuf_alloc(size + 1);
  FUZZ_CHECK(mb != nullptr);
  mbuf_write_mem(mb, data, size);
  mb->pos = 0;
  sip_msg* msg = nullptr;
  if (sip_msg_decode(&msg, mb) == 0 && msg->req) {
    static const tellan::sim::CallerAuth auth(Config(), tellan::sim::CallerAuth::Key{});
    // From an allowed peer, and from a stranger whose credentials count.
    for (const char* source : {"127.0.0.1", "192.0.2.1"}) {
      sa_set_str(&msg->src, source, 5060);
      auto request = tellan::sim::InviteRequestOf(*msg, Config(), false);
      if (!request.fromAllowedPeer) request.credentials = tellan::sim::CredentialsOf(*msg, auth, 0);
      const auto decision = tellan::sim::DecideInvite(Config(), request);
      FUZZ_CHECK((decision.refusal == 0) != decision.ports.empty());
      for (const int port : decision.ports) FUZZ_CHECK(port >= 1 && port <= 40);
      FUZZ_CHECK(decision.callerNumber.size() <= 20);
    }
  }
  mem_deref(msg);
  mem_deref(mb);
  return 0;
}
