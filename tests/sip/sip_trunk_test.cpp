// The SIP trunk behind the virtual exchange, on the wall clock, against SIPp, baresip and SIP
// text written by the test: a switchboard of lines with a telephone on each (it answers at the
// first ring, keeps what it hears and hangs up when the far end does), the exchange, and the
// trunk on 127.0.0.1. A peer that is not installed skips its tests.
#include "tellansim/trunk/sip_trunk.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/digit_codes.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/control_environment.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/phrases/phrase_path.h"
#include "tellanlib200/phrases/spoken_values.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/signals/digit_signals.h"
#include "tests/common/scratch_folder.h"
#include "tests/line/line_fixture.h"
#include "tests/sip/baresip_peer.h"
#include "tests/sip/real_switchboard.h"

namespace tellan::sim {
namespace {

using namespace std::chrono_literals;

// Ports of this run: apart from other engineers' runs on the same machine.
int BasePort() {
  static const int base = 21000 + (static_cast<int>(getpid()) % 900) * 40;
  return base;
}

SipConfig Config(const std::string& extra = "", const std::string& allow = "127.0.0.1/32") {
  const std::string text = "listen = 127.0.0.1:" + std::to_string(BasePort()) +
                           "\nallow = " + allow +
                           "\nrtp-ports = " + std::to_string(BasePort() + 2) + "-" +
                           std::to_string(BasePort() + 38) + "\n" + extra;
  return SipConfig::Parse(text, "test");
}

bool HaveSipp() { return std::system("command -v sipp >/dev/null 2>&1") == 0; }

// SIPp's exit status: 0 when every call succeeded.
int RunSipp(const std::string& scenario, const std::string& service, int calls, int atOnce,
            const std::string& options = "") {
  const std::string command =
      "timeout 300 sipp -sf " TELLAN_SIP_SCENARIOS "/" + scenario + " -s " + service + " " +
      options + " 127.0.0.1:" + std::to_string(BasePort()) + " -i 127.0.0.1 -mi 127.0.0.1 -p " +
      std::to_string(BasePort() + 1) + " -mp " + std::to_string(BasePort() + 20) + " -m " +
      std::to_string(calls) + " -l " + std::to_string(atOnce) +
      " -timeout 240 -timeout_error -recv_timeout 60000 -nostdin -trace_err -error_file " +
      (std::filesystem::temp_directory_path() /
       ("tellan_sipp_" + std::to_string(getpid()) + ".log"))
          .string() +
      " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SipTrunk, SippCallsAGroupWithSpeechAndDigitsEveryCallAnsweredHeardAndEnded) {
  if (!HaveSipp()) GTEST_SKIP() << "SIPp (sip-tester) is not installed";
  // Twice as many ports as calls at once: a port stays busy for the second or so its telephone
  // takes to hang up after the far end's BYE.
  RealSwitchboard board(8);
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, Config("group.100 = 1-8\n"));
  constexpr int kCalls = 8;
  EXPECT_EQ(RunSipp("uac_audio_digits.xml", "100", kCalls, 4), 0);
  // Every call rang a port, was answered, carried the speech and the digits, and ended there.
  ASSERT_TRUE(board.WaitFor(
      [](std::vector<Telephone>& phones) {
        int ended = 0;
        for (const Telephone& p : phones) ended += p.lineOffs;
        return ended == kCalls;
      },
      60s));
  board.With([](std::vector<Telephone>& phones) {
    for (const Telephone& p : phones) {
      EXPECT_FALSE(p.offHook);
      for (const std::string& digits : p.callDigits) EXPECT_EQ(digits, "123#");
      if (p.calls > 0) {
        EXPECT_GT(p.loudestCallLevel, 300.0);  // speech, not silence
      }
    }
    return 0;
  });
  const SipTrunk::Counts counts = board.trunk->Tally();
  EXPECT_EQ(counts.callsIn, static_cast<std::uint64_t>(kCalls));
  EXPECT_EQ(counts.strangers, 0u);
  EXPECT_EQ(counts.malformed, 0u);
  EXPECT_EQ(counts.activeCalls, 0);
}

// A UDP socket on 127.0.0.1 that speaks SIP text written by the test.
class RawPeer {
 public:
  explicit RawPeer(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)), port_(port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval t{0, 200000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }
  ~RawPeer() { ::close(fd_); }
  void SendTo(int port, const std::string& text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram within `limit` ("" none).
  std::string Receive(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    }
    return "";
  }
  // The status code of the first final response within `limit` (0 none); `whole` gets it.
  // Only responses to the request whose Call-ID is `callId` count: the trunk repeats a final
  // refusal of an INVITE until it is acknowledged, which these tests do not do.
  int FinalCode(const std::string& callId, std::chrono::milliseconds limit,
                std::string* whole = nullptr) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const std::string m = Receive(200ms);
      if (m.rfind("SIP/2.0 ", 0) != 0) continue;
      if (m.find("Call-ID: " + callId + "@test") == std::string::npos) continue;
      const int code = std::atoi(m.c_str() + 8);
      if (code >= 200) {
        if (whole != nullptr) *whole = m;
        return code;
      }
    }
    return 0;
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_;
};

std::string Request(const std::string& method, const std::string& user, int from,
                    const std::string& callId, const std::string& sdp = "") {
  const std::string target = "sip:" + user + "@127.0.0.1:" + std::to_string(BasePort());
  std::string m =
      method + " " + target + " SIP/2.0\r\n" +
      "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(from) + ";branch=z9hG4bK" + callId + "\r\n" +
      "From: <sip:3001@127.0.0.1:" + std::to_string(from) + ">;tag=t" + callId + "\r\nTo: <" +
      target + ">\r\nCall-ID: " + callId + "@test\r\nCSeq: 1 " + method +
      "\r\nContact: <sip:3001@127.0.0.1:" + std::to_string(from) + ">\r\nMax-Forwards: 70\r\n";
  if (!sdp.empty()) m += "Content-Type: application/sdp\r\n";
  m += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  return m;
}

std::string Offer(int mediaPort, const std::string& formats) {
  return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
         std::to_string(mediaPort) + " RTP/AVP " + formats + "\r\n";
}

// A request in the dialog that the trunk's 200 `ok` to INVITE `callId` set up: ACK (CSeq 1) or
// BYE (a later CSeq), to the trunk's tag, in a transaction of its own.
std::string InDialog(const std::string& method, int cseq, const std::string& ok,
                     const std::string& user, int from, const std::string& callId) {
  std::string m = Request(method, user, from, callId);
  const auto to = ok.find("\r\nTo: ");
  if (to == std::string::npos) return m;
  const std::string toLine = ok.substr(to + 2, ok.find("\r\n", to + 2) - to - 2);
  const auto at = m.find("To: ");
  m.replace(at, m.find("\r\n", at) - at, toLine);
  const std::string line = "CSeq: 1 " + method;
  m.replace(m.find(line), line.size(), "CSeq: " + std::to_string(cseq) + " " + method);
  const std::string branch = ";branch=z9hG4bK" + callId;
  m.replace(m.find(branch), branch.size(), branch + method);
  return m;
}

TEST(SipTrunk, RefusesWhatItCannotTakeAndSurvivesGarbage) {
  RealSwitchboard board(3);
  board.With([](std::vector<Telephone>& phones) {
    phones[0].offHook = true;  // port 1 is busy
    phones[1].offHook = true;  // and port 2
    return 0;
  });
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, Config("group.100 = 1-2\n"));
  std::this_thread::sleep_for(1500ms);  // the exchange sees the ports off hook
  RawPeer peer(BasePort() + 39);
  struct Case {
    std::string name;
    std::string message;
    int code;
  };
  const Case cases[] = {
      {"unknown user", Request("INVITE", "999", peer.port(), "a1", Offer(4000, "0")), 404},
      {"no codec we take", Request("INVITE", "203", peer.port(), "a2", Offer(4000, "18")), 488},
      {"no SDP", Request("INVITE", "203", peer.port(), "a3"), 488},
      {"a busy port", Request("INVITE", "201", peer.port(), "a4", Offer(4000, "0")), 486},
      {"a group with no free port", Request("INVITE", "100", peer.port(), "a5", Offer(4000, "0")),
       503},
      {"options while port 3 is free", Request("OPTIONS", "203", peer.port(), "a6"), 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.SendTo(BasePort(), c.message);
    const auto id = c.message.find("Call-ID: ") + 9;
    EXPECT_EQ(peer.FinalCode(c.message.substr(id, c.message.find('@', id) - id), 10s), c.code);
  }
  // Garbage and a truncated request get nothing, and the trunk goes on.
  peer.SendTo(BasePort(), "HELLO\r\n\r\n");
  peer.SendTo(BasePort(),
              Request("INVITE", "203", peer.port(), "a7", Offer(4000, "0")).substr(0, 60));
  peer.SendTo(BasePort(), std::string(3000, '\xff'));
  peer.SendTo(BasePort(), Request("OPTIONS", "203", peer.port(), "a8"));
  EXPECT_EQ(peer.FinalCode("a8", 10s), 200);
  EXPECT_EQ(board.exchange->PortState(3), "idle");
  // With every port busy, OPTIONS says so (a proxy in front tries another instance).
  board.With([](std::vector<Telephone>& phones) {
    phones[2].offHook = true;
    return 0;
  });
  std::this_thread::sleep_for(1500ms);
  peer.SendTo(BasePort(), Request("OPTIONS", "203", peer.port(), "a9"));
  EXPECT_EQ(peer.FinalCode("a9", 10s), 503);
}

// Fifty INVITEs to one port at once: one rings it, every other is turned down as busy, and the
// trunk goes on answering.
TEST(SipTrunk, AFloodOfInvitesToOnePortRingsItOnce) {
  RealSwitchboard board(1);
  board.With([](std::vector<Telephone>& phones) {
    phones[0].answers = false;
    return 0;
  });
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, Config());
  RawPeer peer(BasePort() + 39);
  constexpr int kInvites = 50;
  for (int i = 0; i < kInvites; ++i) {
    peer.SendTo(BasePort(), Request("INVITE", "201", peer.port(), "f" + std::to_string(i),
                                    Offer(4000 + 2 * i, "0")));
  }
  // The first final response of each call, and the calls that only rang.
  std::map<std::string, int> finals;
  std::set<std::string> ringing;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (static_cast<int>(finals.size() + ringing.size()) < kInvites &&
         std::chrono::steady_clock::now() < until) {
    const std::string m = peer.Receive(200ms);
    const auto id = m.find("Call-ID: ");
    if (m.rfind("SIP/2.0 ", 0) != 0 || id == std::string::npos) continue;
    const std::string call = m.substr(id + 9, m.find('@', id) - id - 9);
    const int code = std::atoi(m.c_str() + 8);
    if (code == 180) ringing.insert(call);
    if (code >= 200) finals.emplace(call, code);
  }
  EXPECT_EQ(ringing.size(), 1u);
  EXPECT_EQ(finals.size(), static_cast<std::size_t>(kInvites - 1));
  for (const auto& [call, code] : finals) EXPECT_EQ(code, 486) << call;
  EXPECT_TRUE(board.WaitFor([](std::vector<Telephone>& p) { return p[0].rang; }, 10s));
  EXPECT_EQ(board.trunk->Tally().callsIn, 1u);
  peer.SendTo(BasePort(), Request("OPTIONS", "201", peer.port(), "f-options"));
  EXPECT_EQ(peer.FinalCode("f-options", 10s), 503);  // its only port is ringing
}

TEST(SipTrunk, RefusesPeersItDoesNotAllow) {
  RealSwitchboard board(1);
  board.trunk = std::make_unique<SipTrunk>(
      *board.exchange,
      SipConfig::Parse(
          "listen = 127.0.0.1:" + std::to_string(BasePort()) + "\nallow = 10.0.0.0/8\n", "test"));
  RawPeer peer(BasePort() + 39);
  peer.SendTo(BasePort(), Request("INVITE", "201", peer.port(), "b1", Offer(4000, "0")));
  EXPECT_EQ(peer.FinalCode("b1", 10s), 403);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(board.exchange->PortState(1), "idle");
  EXPECT_FALSE(board.With([](std::vector<Telephone>& p) { return p[0].rang; }));
}

TEST(SipTrunk, ACallerNotAllowedByAddressIsChallengedAndLetInOnlyWithItsPassword) {
  if (!HaveSipp()) GTEST_SKIP() << "SIPp (sip-tester) is not installed";
  RealSwitchboard board(1);
  // SIPp (on 127.0.0.1) is not allowed by address: only the digest lets it in.
  board.trunk = std::make_unique<SipTrunk>(
      *board.exchange, Config("caller.alice = w0nderland\ncaller.bob = other\n", "127.0.0.2/32"));
  struct Case {
    const char* scenario;
    const char* credentials;
    int calls;  // the port's, after the attempt
  };
  const Case cases[] = {
      {"uac_auth_refused.xml", "-au alice -ap guess", 0},
      {"uac_auth_refused.xml", "-au mallory -ap w0nderland", 0},
      {"uac_auth_refused.xml", "-au bob -ap w0nderland", 0},  // another caller's password
      {"uac_auth.xml", "-au alice -ap w0nderland", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credentials);
    // SIPp checks the codes: 401 with a challenge to the first INVITE, then 403 or 200.
    EXPECT_EQ(RunSipp(c.scenario, "201", 1, 1, c.credentials), 0);
    EXPECT_TRUE(board.WaitFor(
        [&c](std::vector<Telephone>& p) { return p[0].calls == c.calls && !p[0].offHook; }, 10s));
  }
  EXPECT_TRUE(board.WaitFor([](std::vector<Telephone>& p) { return p[0].lineOffs == 1; }, 10s));
  const SipTrunk::Counts counts = board.trunk->Tally();
  EXPECT_EQ(counts.challenged, 4u);
  EXPECT_EQ(counts.callsIn, 1u);
  EXPECT_EQ(counts.refused, 3u);
}

TEST(SipTrunk, ACancelBeforeTheAnswerStopsTheRinging) {
  RealSwitchboard board(1);
  board.With([](std::vector<Telephone>& phones) {
    phones[0].answers = false;
    return 0;
  });
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, Config());
  RawPeer peer(BasePort() + 39);
  const std::string invite = Request("INVITE", "201", peer.port(), "d1", Offer(4000, "0"));
  peer.SendTo(BasePort(), invite);
  ASSERT_TRUE(board.WaitFor([](std::vector<Telephone>& p) { return p[0].rang; }, 30s));
  // CANCEL: the INVITE's request line, Via, From, To and Call-ID, its own method in the CSeq.
  std::string cancel = invite.substr(0, invite.find("Content-Type"));
  cancel.replace(0, 6, "CANCEL");
  cancel.replace(cancel.find("CSeq: 1 INVITE"), 14, "CSeq: 1 CANCEL");
  cancel += "Content-Length: 0\r\n\r\n";
  peer.SendTo(BasePort(), cancel);
  // 200 for the CANCEL and 487 for the INVITE, in either order.
  std::vector<int> codes{peer.FinalCode("d1", 10s), peer.FinalCode("d1", 10s)};
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{200, 487}));
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (board.exchange->PortState(1) != "idle" && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(board.exchange->PortState(1), "idle");
  EXPECT_EQ(board.trunk->Tally().activeCalls, 0);
}

// A draining trunk refuses new calls and says so to OPTIONS, keeps the call that is up, and is
// drained when that call ends: by the far end's BYE, or by its own at the drain limit.
TEST(SipTrunk, ADrainKeepsTheCallUpRefusesNewOnesAndEndsWithTheLastCall) {
  struct Case {
    const char* name;
    int limitSeconds;
    bool farEndHangsUp;
  };
  const Case cases[] = {{"the caller hangs up", 60, true}, {"cut at the limit", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealSwitchboard board(2);
    board.trunk = std::make_unique<SipTrunk>(
        *board.exchange, Config("drain-limit = " + std::to_string(c.limitSeconds) + "\n"));
    RawPeer peer(BasePort() + 39);
    peer.SendTo(BasePort(), Request("INVITE", "201", peer.port(), "e1", Offer(4000, "0")));
    std::string ok;
    ASSERT_EQ(peer.FinalCode("e1", 30s, &ok), 200);
    peer.SendTo(BasePort(), InDialog("ACK", 1, ok, "201", peer.port(), "e1"));

    std::atomic<int> drained{0};
    board.trunk->Drain([&drained] { ++drained; });
    peer.SendTo(BasePort(), Request("OPTIONS", "202", peer.port(), "e2"));
    EXPECT_EQ(peer.FinalCode("e2", 10s), 503);
    peer.SendTo(BasePort(), Request("INVITE", "202", peer.port(), "e3", Offer(4002, "0")));
    EXPECT_EQ(peer.FinalCode("e3", 10s), 503);  // port 2 is free, but the trunk takes no call
    EXPECT_EQ(board.exchange->PortState(2), "idle");
    EXPECT_EQ(drained, 0);
    EXPECT_EQ(board.exchange->PortState(1), "in-call");
    EXPECT_TRUE(board.trunk->Tally().draining);

    if (c.farEndHangsUp) {
      peer.SendTo(BasePort(), InDialog("BYE", 2, ok, "201", peer.port(), "e1"));
      EXPECT_EQ(peer.FinalCode("e1", 10s), 200);
    } else {
      bool bye = false;
      const auto until = std::chrono::steady_clock::now() + 20s;
      while (!bye && std::chrono::steady_clock::now() < until) {
        bye = peer.Receive(200ms).rfind("BYE ", 0) == 0;
      }
      EXPECT_TRUE(bye);
    }
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (drained == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(drained, 1);
    const SipTrunk::Counts counts = board.trunk->Tally();
    EXPECT_EQ(counts.activeCalls, 0);
    EXPECT_EQ(counts.cutAtDrainLimit, c.farEndHangsUp ? 0u : 1u);
    EXPECT_EQ(counts.refused, 1u);
    EXPECT_TRUE(board.WaitFor([](std::vector<Telephone>& p) { return p[0].lineOffs == 1; }, 10s));
    // Drained for good: a later Drain is told so at once.
    std::atomic<bool> again{false};
    board.trunk->Drain([&again] { again = true; });
    const auto soon = std::chrono::steady_clock::now() + 5s;
    while (!again && std::chrono::steady_clock::now() < soon) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(again);
  }
}

// An RTP packet of 20 ms of PCMU silence (or `bytes` long when truncated).
std::string RtpPacket(std::uint16_t seq, std::size_t bytes = 172) {
  std::string p(bytes, '\xff');
  if (bytes >= 12) {
    p[0] = '\x80';
    p[1] = 0;
    p[2] = static_cast<char>(seq >> 8);
    p[3] = static_cast<char>(seq & 0xff);
    for (int i = 4; i < 12; ++i) p[i] = static_cast<char>(i);
  }
  return p;
}

TEST(SipTrunk, IgnoresRtpFromStrangersAndEndsACallWhoseFarEndVanished) {
  RealSwitchboard board(1);
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, Config("rtp-timeout = 2\n"));
  RawPeer peer(BasePort() + 39);
  RawPeer media(BasePort() + 37);
  RawPeer stranger(BasePort() + 36);
  peer.SendTo(BasePort(), Request("INVITE", "201", peer.port(), "c1", Offer(media.port(), "0")));
  std::string ok;
  ASSERT_EQ(peer.FinalCode("c1", 30s, &ok), 200);  // the telephone answered at the first ring
  const auto m = ok.find("m=audio ");
  ASSERT_NE(m, std::string::npos);
  const int rtpPort = std::atoi(ok.c_str() + m + 8);
  ASSERT_GT(rtpPort, 0);
  EXPECT_NE(ok.find("c=IN IP4 127.0.0.1"), std::string::npos);
  peer.SendTo(BasePort(), InDialog("ACK", 1, ok, "201", peer.port(), "c1"));
  // One second of sound, with strangers' packets and truncated ones among it.
  for (std::uint16_t seq = 0; seq < 50; ++seq) {
    media.SendTo(rtpPort, RtpPacket(seq));
    stranger.SendTo(rtpPort, RtpPacket(seq));
    media.SendTo(rtpPort, RtpPacket(seq, 7));
    std::this_thread::sleep_for(20ms);
  }
  // Then nothing: after the RTP timeout the port hears its far end hang up, the far end a BYE.
  bool bye = false;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!bye && std::chrono::steady_clock::now() < until) {
    bye = peer.Receive(200ms).rfind("BYE ", 0) == 0;
  }
  EXPECT_TRUE(bye);
  EXPECT_TRUE(board.WaitFor([](std::vector<Telephone>& p) { return p[0].lineOffs == 1; }, 30s));
  const SipTrunk::Counts counts = board.trunk->Tally();
  EXPECT_EQ(counts.rtpTimeouts, 1u);
  EXPECT_GE(counts.strangers, 40u);
  EXPECT_GE(counts.packetsIn, 40u);
}

// SIPp as the far end of the trunk, answering (or refusing) one call, on its own thread.
class SippServer {
 public:
  explicit SippServer(const std::string& scenario) {
    const std::string command = "timeout 120 sipp -sf " TELLAN_SIP_SCENARIOS "/" + scenario +
                                " -i 127.0.0.1 -mi 127.0.0.1 -p " + std::to_string(BasePort() + 3) +
                                " -mp " + std::to_string(BasePort() + 24) +
                                " -m 1 -timeout 90 -timeout_error -nostdin >/dev/null 2>&1";
    thread_ = std::thread([this, command] {
      const int status = std::system(command.c_str());
      result_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    std::this_thread::sleep_for(1s);  // listening
  }
  // SIPp's exit status once it has ended.
  int Result() {
    thread_.join();
    return result_;
  }

 private:
  std::thread thread_;
  int result_ = -1;
};

TEST(SipTrunk, APortDiallingAnUnknownNumberCallsOutAndIsAnsweredOrHearsBusy) {
  if (!HaveSipp()) GTEST_SKIP() << "SIPp (sip-tester) is not installed";
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "busy");
    SippServer far(answered ? "uas_answer.xml" : "uas_busy.xml");
    RealSwitchboard board(1);
    board.trunk = std::make_unique<SipTrunk>(
        *board.exchange, Config("trunk = 127.0.0.1:" + std::to_string(BasePort() + 3) + "\n"));
    board.With([](std::vector<Telephone>& p) {
      p[0].offHook = true;
      for (const char c : std::string("5550001#")) {
        p[0].keys.Key({DigitSignalling::kDtmf, *DigitCode(c), 640, 640});
      }
      return 0;
    });
    const auto until = std::chrono::steady_clock::now() + 60s;
    const std::string wanted = answered ? "connected" : "busy-tone";
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < until) {
      const auto lines = board.exchange->Describe();
      reached = answered ? lines.back() == "call 201 -> 5550001 connected"
                         : board.exchange->PortState(1) == "busy-tone";
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(reached) << wanted;
    std::this_thread::sleep_for(500ms);
    board.With([](std::vector<Telephone>& p) {
      p[0].offHook = false;  // hangs up: BYE when it was answered
      return 0;
    });
    EXPECT_EQ(far.Result(), 0);
    EXPECT_EQ(board.trunk->Tally().callsOut, 1u);
  }
}

TEST(SipTrunk, RegistersWithDigestCredentials) {
  if (!HaveSipp()) GTEST_SKIP() << "SIPp (sip-tester) is not installed";
  SippServer registrar("uas_registrar.xml");
  RealSwitchboard board(1);
  board.trunk = std::make_unique<SipTrunk>(
      *board.exchange, Config("trunk = 127.0.0.1:" + std::to_string(BasePort() + 3) +
                              "\nregister = yes\nuser = 4000\npassword = not-in-the-clear\n"
                              "realm = tellan.test\n"));
  // SIPp ends with 0 only when the second REGISTER carried the digest.
  EXPECT_EQ(registrar.Result(), 0);
}

TEST(SipTrunk, AControlEnvironmentTakesTellanSipOnTheWallClockOnly) {
  const auto path =
      std::filesystem::temp_directory_path() / ("tellan_sip_" + std::to_string(getpid()) + ".conf");
  {
    std::ofstream file(path);
    file << "listen = 127.0.0.1:" << BasePort() << "\nbogus line\n";
  }
  ::setenv("TELLAN_SIP", path.c_str(), 1);
  ControlEnvironment real;
  real.runtime = std::make_shared<RealRuntime>();
  real.process = std::make_shared<LibraryProcess>();
  real.Complete();
  ControlEnvironment simulated;
  simulated.simulated = std::make_shared<SimulatedRuntime>();
  simulated.process = std::make_shared<LibraryProcess>();
  simulated.Complete();
  ::unsetenv("TELLAN_SIP");
  EXPECT_EQ(real.sipConfigFile, path.string());
  EXPECT_EQ(simulated.sipConfigFile, "");
  // A wrong file leaves no kit: the library does not start with half a trunk.
  EXPECT_EQ(real.kitFactory(), nullptr);
  std::filesystem::remove(path);
}

#ifdef TELLAN_STOCK_DIR
// The sound of one of the stock's SIG files: mu-law after its 138-byte header.
std::vector<std::int16_t> StockSound(const std::string& name) {
  std::ifstream in(phrases::PhraseFilePath(std::string(TELLAN_STOCK_DIR) + "/", name, true),
                   std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> out;
  for (std::size_t i = 138; i < bytes.size(); ++i) {
    const int u = ~static_cast<std::uint8_t>(bytes[i]) & 0xff;
    const int magnitude = (((u & 0x0f) << 3) + 0x84) << ((u >> 4) & 7);
    out.push_back(static_cast<std::int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84));
  }
  return out;
}

// The normalised correlation of `x` with `y` from `at` on.
double CorrelationAt(const std::vector<std::int16_t>& x, const std::vector<std::int16_t>& y,
                     std::size_t at, std::size_t step = 1) {
  double xy = 0, xx = 0, yy = 0;
  for (std::size_t i = 0; i < x.size() && at + i < y.size(); i += step) {
    xy += double(x[i]) * y[at + i];
    xx += double(x[i]) * x[i];
    yy += double(y[at + i]) * y[at + i];
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// Where `x` sits best in `y` from `from` on, and how well it correlates there: every fourth
// sample finds the place, every sample around it settles it.
std::pair<std::size_t, double> BestPlace(const std::vector<std::int16_t>& x,
                                         const std::vector<std::int16_t>& y, std::size_t from) {
  std::size_t best = from;
  double bestR = -1;
  for (std::size_t at = from; at + x.size() <= y.size(); at += 2) {
    const double r = CorrelationAt(x, y, at, 4);
    if (r > bestR) bestR = r, best = at;
  }
  const std::size_t coarse = best;
  bestR = -1;
  for (std::size_t at = coarse > from + 4 ? coarse - 4 : from; at <= coarse + 4; ++at) {
    const double r = CorrelationAt(x, y, at);
    if (r > bestR) bestR = r, best = at;
  }
  return {best, bestR};
}

#endif

// The whole road: the library's idle answering on a simulated board, its line behind the
// exchange and the trunk, takes a call from SIPp as from an analog line.
class LibraryOverSip : public test::LineTest {
 protected:
  // Runs the control's loop, keeping its events in `all`, until `done` over them or `limit`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
      Run(100ms);
      for (const std::string& e : Events()) all.push_back(e);
    }
    return done();
  }
  bool Saw(const std::string& event) const {
    return std::find(all.begin(), all.end(), event) != all.end();
  }
  test::Lines::const_iterator At(const std::string& event) const {
    return std::find(all.begin(), all.end(), event);
  }
  // A trunk on the wall clock for port 1 (user 201), its RTP apart from baresip's.
  SipConfig BaresipTrunk() {
    return SipConfig::Parse(
        "listen = 127.0.0.1:" + std::to_string(BasePort()) +
            "\nallow = 127.0.0.1/32\nrtp-ports = " + std::to_string(BasePort() + 2) + "-" +
            std::to_string(BasePort() + 19) +
            "\ntrunk = 127.0.0.1:" + std::to_string(BasePort() + 30) + "\n",
        "test");
  }
  test::Lines all;
};

TEST_F(LibraryOverSip, IdleAnsweringTakesASippCallerWithItsNumberAndDigits) {
  if (!HaveSipp()) GTEST_SKIP() << "SIPp (sip-tester) is not installed";
  Start(1, test::kBoxBoard, std::make_shared<RealRuntime>());
  world->cardSide()->SetLineMode(LineMode::kExchange);
  SipTrunk trunk(world->cardSide()->Exchange(), Config());
  ASSERT_EQ(ctrl->IdleSettings(1, true, 1, 0, true, false, wtDTMF, 1000, 0, ""), 0);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  Run(100ms);
  std::atomic<int> sipp{-2};
  std::thread caller([&] { sipp = RunSipp("uac_audio_digits.xml", "201", 1, 1); });
  test::Lines all;
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < until &&
         (sipp == -2 || std::find(all.begin(), all.end(), "OnLineOff(1)") == all.end())) {
    Run(100ms);
    for (const std::string& e : Events()) all.push_back(e);
  }
  caller.join();
  EXPECT_EQ(sipp, 0);
  const auto at = [&](const std::string& e) { return std::find(all.begin(), all.end(), e); };
  ASSERT_NE(at("OnCallerID(1,3001)"), all.end());
  ASSERT_NE(at("OnRingDetected(1)"), all.end());
  EXPECT_LT(at("OnCallerID(1,3001)"), at("OnRingDetected(1)"));
  test::Lines digits;
  // The caller identification's own digits come before the ring; the caller's keys after it.
  std::copy_if(at("OnRingDetected(1)"), all.end(), std::back_inserter(digits),
               [](const std::string& e) { return e.rfind("OnDigitDetected(1,", 0) == 0; });
  EXPECT_EQ(digits, (test::Lines{"OnDigitDetected(1,'1')", "OnDigitDetected(1,'2')",
                                 "OnDigitDetected(1,'3')", "OnDigitDetected(1,'#')"}));
  EXPECT_NE(at("OnLineOff(1)"), all.end());
}

#ifdef TELLAN_STOCK_DIR
TEST_F(LibraryOverSip, IdleAnsweringTakesABaresipCallerAndSaysAnAmountItHearsClearly) {
  if (!HaveBaresip()) GTEST_SKIP() << "baresip (baresip-core) is not installed";
  Start(1, test::kBoxBoard, std::make_shared<RealRuntime>());
  world->cardSide()->SetLineMode(LineMode::kExchange);
  SipTrunk trunk(world->cardSide()->Exchange(), BaresipTrunk());
  ctrl->SetStockSigPath(TELLAN_STOCK_DIR);
  ASSERT_EQ(ctrl->SetPlayFormat(1, ffSig), 0);
  ASSERT_EQ(ctrl->IdleSettings(1, true, 1, 0, true, false, wtDTMF, 1000, 0, ""), 0);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  Run(100ms);
  // Its microphone is silent for longer than the call lasts: the port ends the call.
  Baresip far("caller", "3001", BasePort() + 30, BasePort() + 20, "",
              std::vector<std::int16_t>(8000 * 40, 0));
  far.Start(45, {"/dial sip:201@127.0.0.1:" + std::to_string(BasePort())});
  ASSERT_TRUE(RunUntil([&] { return Saw("OnAfterPickUp(1)"); }, 30s)) << far.Log();
  ASSERT_TRUE(Saw("OnCallerID(1,3001)"));
  EXPECT_LT(At("OnCallerID(1,3001)"), At("OnRingDetected(1)"));
  Run(500ms);
  ASSERT_EQ(ctrl->PlayCurrency(1, "12,50", "", 0), 0);
  EXPECT_TRUE(RunUntil([&] { return Saw("OnPlayStop(1,0)"); }, 30s));
  Run(500ms);  // the last of it on its way
  ASSERT_EQ(ctrl->HangUp(1), 0);
  const auto ended = std::chrono::steady_clock::now() + 20s;
  while (far.Log().find("terminated (duration") == std::string::npos &&
         std::chrono::steady_clock::now() < ended) {
    Run(100ms);
  }
  EXPECT_NE(far.Log().find("terminated (duration"), std::string::npos) << far.Log();
  far.Stop();
  // Each of the stock's files for the amount, in order, in what baresip heard.
  const std::vector<std::int16_t> heard = far.Heard();
  ASSERT_GT(heard.size(), 8000u) << far.Log();
  const std::vector<std::string> names = *phrases::CurrencyPhrases("12,50");
  std::size_t from = 0;
  for (const std::string& name : names) {
    const std::vector<std::int16_t> phrase = StockSound(name);
    ASSERT_FALSE(phrase.empty()) << name;
    const auto [at, r] = BestPlace(phrase, heard, from);
    std::printf("[ baresip ] heard \"%s\" at %.3f s, correlation %.3f\n", name.c_str(),
                double(at) / 8000, r);
    EXPECT_GE(r, 0.9) << name;
    from = at + phrase.size() / 2;
  }
  EXPECT_EQ(trunk.Tally().activeCalls, 0);
}
#endif

TEST_F(LibraryOverSip, DigitsABaresipCallerSendsAsEventsReachThePortInOrder) {
  if (!HaveBaresip()) GTEST_SKIP() << "baresip (baresip-core) is not installed";
  Start(1, test::kBoxBoard, std::make_shared<RealRuntime>());
  world->cardSide()->SetLineMode(LineMode::kExchange);
  SipTrunk trunk(world->cardSide()->Exchange(), BaresipTrunk());
  ASSERT_EQ(ctrl->IdleSettings(1, true, 1, 0, true, false, wtDTMF, 1000, 0, ""), 0);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  Run(100ms);
  Baresip far("keys", "3001", BasePort() + 30, BasePort() + 20, "",
              std::vector<std::int16_t>(8000 * 40, 0), BasePort() + 35);
  far.Start(45, {"/dial sip:201@127.0.0.1:" + std::to_string(BasePort())});
  ASSERT_TRUE(RunUntil([&] { return Saw("OnAfterPickUp(1)"); }, 30s)) << far.Log();
  Run(1s);
  const auto afterPickUp = static_cast<std::size_t>(At("OnAfterPickUp(1)") - all.begin());
  const auto digits = [&] {
    test::Lines found;
    std::copy_if(all.begin() + static_cast<std::ptrdiff_t>(afterPickUp), all.end(),
                 std::back_inserter(found),
                 [](const std::string& e) { return e.rfind("OnDigitDetected(1,", 0) == 0; });
    return found;
  };
  for (const char key : std::string("1234#")) {
    ASSERT_TRUE(far.Command("sndcode", std::string(1, key))) << far.Log();
    Run(300ms);
  }
  (void)RunUntil([&] { return digits().size() >= 5; }, 20s);
  Run(500ms);  // nothing more comes
  EXPECT_EQ(digits(), (test::Lines{"OnDigitDetected(1,'1')", "OnDigitDetected(1,'2')",
                                   "OnDigitDetected(1,'3')", "OnDigitDetected(1,'4')",
                                   "OnDigitDetected(1,'#')"}))
      << far.Log();
  ASSERT_EQ(ctrl->HangUp(1), 0);
  far.Stop();
}

#ifdef TELLAN_STOCK_DIR
// A port's MakeCall to a number the exchange does not know goes out through the trunk to
// baresip: one that answers by itself and speaks (the port records what it says), one that turns
// the call down (486), and a user baresip does not have (its 404 is busy tone to the port).
TEST_F(LibraryOverSip, MakeCallReachesABaresipThatAnswersOrTurnsItDown) {
  if (!HaveBaresip()) GTEST_SKIP() << "baresip (baresip-core) is not installed";
  Start(1, test::kBoxBoard, std::make_shared<RealRuntime>());
  world->cardSide()->SetLineMode(LineMode::kExchange);
  SipTrunk trunk(world->cardSide()->Exchange(), BaresipTrunk());
  const std::vector<std::string> said{"12", "reais", "e", "50", "centavos"};
  std::vector<std::int16_t> speech;
  while (speech.size() < 8000 * 30) {
    for (const std::string& name : said) {
      const std::vector<std::int16_t> phrase = StockSound(name);
      speech.insert(speech.end(), phrase.begin(), phrase.end());
    }
  }
  test::ScratchFolder folder("tellan-sip");
  struct Case {
    const char* name;
    const char* number;
    const char* accountParams;
    int16_t result;
    const char* farEndSaw;  // in baresip's log
  };
  const Case cases[] = {
      {"answers", "3002", ";answermode=auto", mkAnswered, "terminated (duration"},
      {"turns it down", "3002", ";answermode=manual", mkBusy, "(486 "},
      {"a user it does not have", "3999", ";answermode=auto", mkBusy, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool answers = c.result == mkAnswered;
    const bool refuses = std::string(c.farEndSaw) == "(486 ";
    Baresip far(refuses ? "refuses" : "answers", "3002", BasePort() + 30, BasePort() + 20,
                c.accountParams, speech, BasePort() + 35);
    far.Start(60);
    all.clear();
    ASSERT_EQ(ctrl->MakeCall(1, ctExternal, c.number, "", true, dtTone), 0);
    if (refuses) {
      const auto until = std::chrono::steady_clock::now() + 30s;
      while (far.Log().find("Incoming call") == std::string::npos &&
             std::chrono::steady_clock::now() < until) {
        Run(100ms);
        for (const std::string& e : Events()) all.push_back(e);
      }
      ASSERT_TRUE(far.Command("hangup", "")) << far.Log();
    }
    ASSERT_TRUE(RunUntil(
        [&] {
          return std::any_of(all.begin(), all.end(), [](const std::string& e) {
            return e.rfind("OnAfterMakeCall(1,", 0) == 0;
          });
        },
        60s))
        << far.Log();
    EXPECT_TRUE(Saw("OnAfterMakeCall(1," + std::to_string(c.result) + ")")) << far.Log();
    if (answers) {
      // The port records four seconds of what baresip says: the stock's files, in order.
      const std::string file = folder / "heard.wav";
      ASSERT_EQ(ctrl->SetRecordFormat(1, ffWavePCM), 0);
      ASSERT_EQ(ctrl->RecordFile(1, file, ""), 0);
      Run(4s);
      ASSERT_EQ(ctrl->StopRecordFile(1), 0);
      Run(500ms);
      const std::vector<std::int16_t> recorded = ReadWave(file);
      ASSERT_GT(recorded.size(), 8000u * 3);
      // The recording starts anywhere in the loop: the first whole phrase is found, and the
      // next ones follow it.
      std::size_t from = 0;
      int heard = 0;
      for (std::size_t i = 0; heard < 4 && i < said.size() * 3; ++i) {
        const std::vector<std::int16_t> phrase = StockSound(said[i % said.size()]);
        const auto [at, r] = BestPlace(phrase, recorded, from);
        if (heard == 0 && r < 0.9) continue;  // cut by the start of the recording
        std::printf("[ baresip ] the port recorded \"%s\" at %.3f s, correlation %.3f\n",
                    said[i % said.size()].c_str(), double(at) / 8000, r);
        EXPECT_GE(r, 0.9) << said[i % said.size()];
        from = at + phrase.size() / 2;
        ++heard;
      }
      EXPECT_EQ(heard, 4);
    }
    ctrl->HangUp(1);
    Run(1s);
    far.Stop();
    if (*c.farEndSaw) {
      EXPECT_NE(far.Log().find(c.farEndSaw), std::string::npos) << far.Log();
    }
    EXPECT_EQ(trunk.Tally().activeCalls, 0);
  }
  EXPECT_EQ(trunk.Tally().callsOut, 3u);
}
#endif

}  // namespace
}  // namespace tellan::sim
