#pragma once
// SipConfig: what the SIP trunk behind the virtual exchange is told, read from a small file of
// `key = value` lines. '#' starts a comment (to the end of the line); blank lines are ignored.
//
//   listen = 127.0.0.1:5070        address and UDP port the trunk takes calls on (required); SIP
//                                  and RTP bind to it and the SDP names it
//   trunk = 127.0.0.1:5080         where numbers the exchange does not know go (HOST:PORT)
//   allow = 127.0.0.1/32           peers that may call in by their address alone (address or
//                                  network; repeatable; none: nobody may)
//   caller.alice = ...             a caller that may call in from any address by answering a
//                                  digest challenge with this password (never printed); callers
//                                  not `allow`ed are challenged only when at least one is given
//   caller-realm = tellanlib200    the realm of that challenge
//   register = yes|no              register `user` at `trunk` (no)
//   user = 1000                    the trunk's own user, for registration and outgoing calls
//   password = ...                 its password (never printed)
//   realm = example.net            the realm the password belongs to ("" any)
//   codecs = PCMU PCMA             the codecs offered and taken, in order of preference
//   rtp-ports = 30000-30999        the UDP ports RTP takes (two per call)
//   rtp-timeout = 30               seconds without RTP after which a connected call ends (0 never)
//   jitter-buffer = 40             milliseconds of the far end's sound gathered before it plays
//                                  (20 to 300): more rides out a jerkier network, and delays more
//   drain-limit = 120              seconds a draining trunk waits for its calls to end before it
//                                  hangs up those still up (SipTrunk::Drain; 0 at once)
//   port.N.user = 201              the user that rings port N (default 200 + N)
//   port.N.caller-id = dtmf|mf|none  how port N gets the caller's number (dtmf)
//   group.100 = 1-8                a number that rings the first free port of a group; the group
//                                  is a list of ports and ranges ("1-4,7")
//
// A value runs to the end of its line or to a '#', so no password can hold a '#'.
//
// A file with anything else (an unknown key, a value out of range, a key given twice that is
// not repeatable, a user two ports share) is refused as a whole: Load throws SipConfigError
// naming the file, the line and the problem. The values of `password` and of the callers' passwords
// never appear in a message.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tellansim/exchange/virtual_exchange.h"

namespace tellan::sim {

class SipConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SipHostPort {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const SipHostPort&) const = default;
};

// An IPv4 network: an address and the length of its prefix.
struct SipNetwork {
  std::uint32_t address = 0;  // host order
  int prefix = 32;
  bool Contains(std::uint32_t host) const;
  bool operator==(const SipNetwork&) const = default;
};

enum class SipCodec : std::uint8_t { kPcmu, kPcma };

struct SipConfig {
  SipHostPort listen;
  std::optional<SipHostPort> trunk;
  std::vector<SipNetwork> allow;
  bool registerWithTrunk = false;
  std::string user;
  std::string password;
  std::string realm;
  std::vector<SipCodec> codecs{SipCodec::kPcmu, SipCodec::kPcma};
  std::uint16_t rtpFirst = 30000;
  std::uint16_t rtpLast = 30999;
  int rtpTimeoutSeconds = 30;
  int jitterBufferMs = 40;
  int drainLimitSeconds = 120;
  std::map<int, std::string> portUsers;            // only those the file names
  std::map<int, CallerId::Format> portCallerIds;   // only those the file names
  std::map<std::string, std::vector<int>> groups;  // number -> ports, in order
  std::map<std::string, std::string> callers;      // user -> password, for the digest
  std::string callerRealm = "tellanlib200";

  // The user that rings `port`.
  std::string UserOfPort(int port) const;
  // How `port` gets caller identification (DTMF unless the file says otherwise).
  CallerId::Format CallerIdOfPort(int port) const;
  bool Allowed(std::uint32_t host) const;
  // The settings, one "key = value" a line, the password shown only as set or not.
  std::vector<std::string> Describe() const;

  // Reads `path`; SipConfigError on any fault (the file cannot be read, or a line is wrong).
  static SipConfig Load(const std::string& path);
  // Reads the text of a file; `name` is how messages call it.
  static SipConfig Parse(const std::string& text, const std::string& name);
};

}  // namespace tellan::sim
