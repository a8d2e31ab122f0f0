// The SIP trunk's configuration file, its decision on an INVITE and its jitter buffer: the parts
// of the trunk that need no network.
#include "tellansim/trunk/sip_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <re.h>
#include <string>
#include <vector>

#include "tellansim/trunk/caller_auth.h"
#include "tellansim/trunk/invite_decision.h"
#include "tellansim/trunk/jitter_buffer.h"

namespace tellan::sim {
namespace {

// The values differ from the defaults where the test below knows them: PCMA before PCMU, 60 ms of
// jitter buffer instead of 40, a drain limit of 45 instead of 120. A setting that was read but not
// stored would therefore show. Port 1 has a user but no caller-id, and ports 2 and 3 the reverse,
// so each half must fall back to its default alone.
constexpr const char* kGoodFile = R"(# the trunk of the IVR
listen = 127.0.0.1:5070
trunk = proxy.example.net:5060   # where other numbers go
allow = 127.0.0.1/32
allow = 10.1.0.0/16
register = yes
user = 4000
password = s3cr3t-Value
realm = example.net
codecs = PCMA PCMU
rtp-ports = 31000-31099
rtp-timeout = 10
jitter-buffer = 60
drain-limit = 45
port.1.user = 7001
port.2.caller-id = mf
port.3.caller-id = none
group.100 = 1-4, 7
caller.alice = w0nderland-Pass
caller-realm = ivr.example
)";

TEST(SipConfig, AGoodFileGivesEverySetting) {
  const SipConfig c = SipConfig::Parse(kGoodFile, "trunk.conf");
  EXPECT_EQ(c.listen, (SipHostPort{"127.0.0.1", 5070}));
  ASSERT_TRUE(c.trunk);
  EXPECT_EQ(*c.trunk, (SipHostPort{"proxy.example.net", 5060}));
  EXPECT_TRUE(c.registerWithTrunk);
  EXPECT_EQ(c.user, "4000");
  EXPECT_EQ(c.password, "s3cr3t-Value");
  EXPECT_EQ(c.codecs, (std::vector<SipCodec>{SipCodec::kPcma, SipCodec::kPcmu}));
  EXPECT_EQ(c.rtpFirst, 31000);
  EXPECT_EQ(c.rtpLast, 31099);
  EXPECT_EQ(c.rtpTimeoutSeconds, 10);
  EXPECT_EQ(c.drainLimitSeconds, 45);
  EXPECT_EQ(c.jitterBufferMs, 60);
  EXPECT_EQ(c.UserOfPort(1), "7001");
  // Only a caller-id line names port 2, so its user is still the default, 200 + 2.
  EXPECT_EQ(c.UserOfPort(2), "202");
  EXPECT_EQ(c.CallerIdOfPort(1), CallerId::Format::kDtmf);
  EXPECT_EQ(c.CallerIdOfPort(2), CallerId::Format::kMf);
  EXPECT_EQ(c.CallerIdOfPort(3), CallerId::Format::kNone);
  // Ranges include both ends, and spaces after the comma are skipped: "1-4, 7" gives 1, 2, 3, 4
  // and 7.
  EXPECT_EQ(c.groups.at("100"), (std::vector<int>{1, 2, 3, 4, 7}));
  EXPECT_TRUE(c.Allowed(0x7F000001));
  EXPECT_TRUE(c.Allowed(0x0A01FFFE));
  EXPECT_FALSE(c.Allowed(0x0A020001));
  EXPECT_FALSE(c.Allowed(0x7F000002));
  EXPECT_EQ(c.callers.at("alice"), "w0nderland-Pass");
  EXPECT_EQ(c.callerRealm, "ivr.example");
  // No password is ever shown.
  for (const std::string& line : c.Describe()) {
    // Searching for the first part of each password also catches a line that shows it cut short.
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    EXPECT_EQ(line.find("w0nderland"), std::string::npos) << line;
  }

  // Defaults: PCMU first, 200 + P, DTMF caller identification, nobody allowed.
  const SipConfig plain = SipConfig::Parse("listen = 127.0.0.1:5070\n", "x");
  EXPECT_EQ(plain.codecs, (std::vector<SipCodec>{SipCodec::kPcmu, SipCodec::kPcma}));
  EXPECT_EQ(plain.UserOfPort(40), "240");
  EXPECT_FALSE(plain.Allowed(0x7F000001));
  EXPECT_FALSE(plain.trunk);
  EXPECT_EQ(plain.drainLimitSeconds, 120);
  EXPECT_EQ(plain.jitterBufferMs, 40);
}

TEST(SipConfig, ABadFileIsRefusedNamingTheLineAndTheProblem) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A message starting "f:2:" blames a line; one starting "f: " is about the file as a whole, such
  // as a missing "listen", which no single line shows. Defaults take part in the duplicate checks:
  // "port.1.user = 202" collides with port 2, and "group.201" with port 1, though no other line
  // mentions those ports. In "1-3,2" the repeat is between a range and a single number.
  const Case cases[] = {
      {"listen = 127.0.0.1:5070\nnonsense\n", "f:2: not a \"key = value\" line"},
      {"listen = 127.0.0.1:5070\ncolour = blue\n", "f:2: unknown key \"colour\""},
      {"listen = localhost:5070\n", "f:1: \"localhost\" is not an IPv4 address"},
      {"listen = 127.0.0.1:70000\n", "f:1: port of \"127.0.0.1:70000\" is not 1 to 65535"},
      {"listen = 127.0.0.1:5070\nlisten = 127.0.0.1:5071\n", "f:2: \"listen\" is given twice"},
      {"allow = 127.0.0.1/33\nlisten = 127.0.0.1:5070\n", "f:1: the prefix of"},
      {"listen = 127.0.0.1:5070\ncodecs = PCMU G729\n", "f:2: codec \"G729\" is not PCMU or PCMA"},
      {"listen = 127.0.0.1:5070\ncodecs =\n", "f:2: \"codecs\" names no codec"},
      {"listen = 127.0.0.1:5070\nrtp-ports = 40000-30000\n", "f:2: \"rtp-ports\" is FIRST-LAST"},
      {"listen = 127.0.0.1:5070\ndrain-limit = 86401\n", "f:2: \"drain-limit\" is 0 to 86400"},
      {"listen = 127.0.0.1:5070\njitter-buffer = 10\n", "f:2: \"jitter-buffer\" is 20 to 300"},
      {"listen = 127.0.0.1:5070\nport.41.user = 9\n", "f:2: \"port.41.user\""},
      {"listen = 127.0.0.1:5070\nport.1.caller-id = fsk\n", "f:2: \"port.1.caller-id\" is dtmf"},
      {"listen = 127.0.0.1:5070\nport.1.user = 202\n",
       "f:2: user \"202\" of port 1 is already port 2's"},
      {"listen = 127.0.0.1:5070\ngroup.201 = 1-2\n",
       "f:2: group 201 is already the user of port 1"},
      {"listen = 127.0.0.1:5070\ngroup.100 = 1-3,2\n", "f:2: \"group.100\" names port 2 twice"},
      {"listen = 127.0.0.1:5070\nregister = yes\n", "f: \"register = yes\" needs"},
      {"trunk = 127.0.0.1:5080\n", "f: \"listen\" is missing"},
      {"listen = 127.0.0.1:5070\ncaller.al\"ice = x\n", "f:2: \"caller.al\"ice\": a caller's user"},
      {"listen = 127.0.0.1:5070\ncaller.bob =\n", "f:2: \"caller.bob\" has no password"},
      {"listen = 127.0.0.1:5070\ncaller-realm = a b\n", "f:2: \"caller-realm\" is 1 to 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      SipConfig::Parse(c.text, "f");
      // Reached only when Parse returns without throwing. ADD_FAILURE does not end the test, so
      // the remaining cases still run.
      ADD_FAILURE() << "taken";
    } catch (const SipConfigError& e) {
      // rfind with position 0 can match only at the very start, so this is a "starts with" check.
      // The table may then give just the beginning of a long message.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // A password is never echoed, even on a line that is wrong.
  try {
    // Without the "=" this line has no key to mark it as a password, so the message for a
    // malformed line must not quote the line's text.
    SipConfig::Parse("listen = 127.0.0.1:5070\npassword topsecret\n", "f");
    ADD_FAILURE() << "taken";
  } catch (const SipConfigError& e) {
    EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos) << e.what();
  }
  // A file that cannot be read gives the same exception type as one that cannot be parsed, so one
  // handler covers both.
  EXPECT_THROW(SipConfig::Load("/nonexistent/trunk.conf"), SipConfigError);
}

TEST(InviteDecision, WhoIsRefusedAndWhichPortsRing) {
  SipConfig config = SipConfig::Parse(
      "listen = 127.0.0.1:5070\nport.1.user = alice\ngroup.100 = 3-5\nport.4.caller-id = mf\n",
      "x");
  struct Case {
    // Filled by position: whether the address is allowed, the user called, the caller's user, then
    // two flags. The fourth value being false leads to 488, the fifth being true to 503.
    InviteRequest request;
    std::uint16_t refusal;
    std::vector<int> ports;
    std::string caller;
  };
  // Each refused row has one fault only, so the table does not settle which refusal wins when two
  // apply. An unusable caller number, whether "anonymous", empty or 21 digits long, does not
  // refuse the call: it rings with no number. A group rings all its ports, here 3, 4 and 5.
  const Case cases[] = {
      {{false, "202", "3001", true, false}, 403, {}, ""},
      {{true, "202", "3001", true, true}, 503, {}, ""},
      {{true, "999", "3001", true, false}, 404, {}, ""},
      {{true, "201", "3001", true, false}, 404, {}, ""},  // port 1 is "alice" now
      {{true, "202", "3001", false, false}, 488, {}, ""},
      {{true, "alice", "3001", true, false}, 0, {1}, "3001"},
      {{true, "202", "anonymous", true, false}, 0, {2}, ""},
      {{true, "202", "", true, false}, 0, {2}, ""},
      {{true, "202", "123456789012345678901", true, false}, 0, {2}, ""},
      {{true, "100", "55", true, false}, 0, {3, 4, 5}, "55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.user + " from " + c.request.fromUser);
    const InviteDecision d = DecideInvite(config, c.request);
    EXPECT_EQ(d.refusal, c.refusal);
    EXPECT_EQ(d.ports, c.ports);
    EXPECT_EQ(d.callerNumber, c.caller);
  }
  // Port 3 has no caller-id line and so uses DTMF, where "55" becomes "1" + "55". Port 4 is MF and
  // gets the bare number. With no number the format is kNone, whatever the port is set to.
  EXPECT_EQ(CallerIdFor(config, 3, "55").digits, "155");  // the category digit first
  EXPECT_EQ(CallerIdFor(config, 4, "55").digits, "55");
  EXPECT_EQ(CallerIdFor(config, 4, "55").format, CallerId::Format::kMf);
  EXPECT_EQ(CallerIdFor(config, 3, "").format, CallerId::Format::kNone);
}

TEST(InviteDecision, CallersNotAllowedByAddressAreChallengedWhenCallersAreConfigured) {
  // Neither file has an "allow" line: the verdict on the address reaches DecideInvite in the
  // request, so the two configurations differ only in having a caller.
  const SipConfig withCallers =
      SipConfig::Parse("listen = 127.0.0.1:5070\ncaller.alice = x\n", "x");
  const SipConfig without = SipConfig::Parse("listen = 127.0.0.1:5070\n", "x");
  using C = CallerCredentials;
  struct Case {
    const SipConfig* config;
    bool allowed;
    C credentials;
    std::uint16_t refusal;
    bool stale;
  };
  // An allowed address is enough by itself, even with wrong credentials. Otherwise 401 invites
  // another try, for an absent or stale answer, and 403 ends the matter for a wrong one. With no
  // callers configured even kGood gets 403, since there is nobody to be.
  const Case cases[] = {
      {&withCallers, false, C::kNone, 401, false},  {&withCallers, false, C::kStale, 401, true},
      {&withCallers, false, C::kWrong, 403, false}, {&withCallers, false, C::kGood, 0, false},
      {&withCallers, true, C::kNone, 0, false},     {&withCallers, true, C::kWrong, 0, false},
      {&without, false, C::kNone, 403, false},      {&without, false, C::kGood, 403, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.config == &without ? "no callers" : "callers") << " allowed " << c.allowed
                 << " credentials " << static_cast<int>(c.credentials));
    InviteRequest request{c.allowed, "201", "3001", true, false};
    request.credentials = c.credentials;
    const InviteDecision d = DecideInvite(*c.config, request);
    EXPECT_EQ(d.refusal, c.refusal);
    EXPECT_EQ(d.stale, c.stale);
    // Ports are named exactly when the call is not refused; 201 is port 1's default user, so an
    // accepted request has one to ring.
    EXPECT_EQ(d.ports.empty(), c.refusal != 0);
  }
}

std::string Md5Hex(const std::string& text) {
  std::uint8_t digest[16];
  md5(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), digest);
  char hex[33] = {};
  // Each round writes two digits and a terminator, which the next round overwrites. The last
  // terminator lands at index 32, the final byte of `hex`.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// What a caller's telephone answers to a challenge: the digest of RFC 2617, with qop "auth"
// when `qop`.
std::string Answer(const std::string& user, const std::string& realm, const std::string& password,
                   const std::string& nonce, const std::string& method, const std::string& uri,
                   bool qop) {
  const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
  const std::string ha2 = Md5Hex(method + ":" + uri);
  // The count 00000001 and the cnonce c0ffee are hashed here and sent again in the header below;
  // both places must agree or a correct password gives a wrong response.
  const std::string response = qop ? Md5Hex(ha1 + ":" + nonce + ":00000001:c0ffee:auth:" + ha2)
                                   : Md5Hex(ha1 + ":" + nonce + ":" + ha2);
  return "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
         "\", uri=\"" + uri + "\", response=\"" + response + "\", algorithm=MD5" +
         (qop ? ", qop=auth, nc=00000001, cnonce=\"c0ffee\"" : "");
}

TEST(CallerAuth, TakesTheRightAnswerToItsOwnFreshNonceOnly) {
  const SipConfig config = SipConfig::Parse(
      "listen = 127.0.0.1:5070\ncaller.alice = w0nderland\ncaller-realm = ivr\n", "x");
  const CallerAuth auth(config, CallerAuth::NewKey());
  const std::string from = "127.0.0.1:5061";
  const std::string uri = "sip:201@127.0.0.1:5070";
  const std::int64_t made = 1000;
  const std::string challenge = auth.Challenge(from, made, false);
  EXPECT_NE(challenge.find("realm=\"ivr\""), std::string::npos) << challenge;
  EXPECT_NE(challenge.find("qop=\"auth\""), std::string::npos) << challenge;
  EXPECT_EQ(challenge.find("stale"), std::string::npos) << challenge;
  EXPECT_NE(auth.Challenge(from, made, true).find("stale=true"), std::string::npos);
  // The 7 skips `nonce="` itself, so `start` is the first character of the value.
  const auto start = challenge.find("nonce=\"") + 7;
  const std::string nonce = challenge.substr(start, challenge.find('"', start) - start);
  std::string forged = nonce;
  // Swapping the last digit for a different one keeps the length, so the nonce stays well formed
  // and fails on its content alone.
  forged.back() = forged.back() == '0' ? '1' : '0';
  const std::string future = "ffffffffffffffff" + nonce.substr(16);  // past any signed time

  using C = CallerCredentials;
  struct Case {
    const char* what;
    C expected;
    std::string authorization;
    std::string source = "127.0.0.1:5061";
    // Ten seconds after the challenge was made. Rows override the source or the time only when
    // that is what they test.
    std::int64_t now = 1010;
  };
  const auto right = [&](const std::string& nonceUsed) {
    return Answer("alice", "ivr", "w0nderland", nonceUsed, "INVITE", uri, true);
  };
  // The stale rows carry a response computed correctly over their nonce, so the nonce alone is at
  // fault. An answer for another realm counts as none, which leads to a challenge and not a
  // refusal. A URI with only the trunk's address is accepted, one with another user is not. A
  // nonce too short to be one is wrong, not stale.
  const Case cases[] = {
      {"none", C::kNone, ""},
      {"right, qop auth", C::kGood, right(nonce)},
      {"right, no qop", C::kGood,
       Answer("alice", "ivr", "w0nderland", nonce, "INVITE", uri, false)},
      {"wrong password", C::kWrong, Answer("alice", "ivr", "guess", nonce, "INVITE", uri, true)},
      {"unknown user", C::kWrong,
       Answer("mallory", "ivr", "w0nderland", nonce, "INVITE", uri, true)},
      {"another realm's", C::kNone,
       Answer("alice", "proxy", "w0nderland", nonce, "INVITE", uri, true)},
      {"for the trunk's address", C::kGood,
       Answer("alice", "ivr", "w0nderland", nonce, "INVITE", "sip:127.0.0.1:5070", true)},
      {"for another URI", C::kWrong,
       Answer("alice", "ivr", "w0nderland", nonce, "INVITE", "sip:202@127.0.0.1:5070", true)},
      {"for another method", C::kWrong,
       Answer("alice", "ivr", "w0nderland", nonce, "OPTIONS", uri, true)},
      {"forged nonce", C::kStale, right(forged)},
      {"nonce from the future", C::kStale, right(future)},
      {"from another address", C::kStale, right(nonce), "127.0.0.2:5061"},
      {"expired", C::kStale, right(nonce), from, made + CallerAuth::kNonceLifetimeSeconds + 1},
      {"not a digest", C::kWrong, "Basic YWxpY2U6dzBuZGVybGFuZA=="},
      {"no response", C::kWrong,
       "Digest username=\"alice\", realm=\"ivr\", nonce=\"" + nonce + "\", uri=\"" + uri + "\""},
      {"short nonce", C::kWrong, right("abc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The method and URI here are those of the request, the same for all rows; an answer hashed
    // over OPTIONS therefore cannot match.
    EXPECT_EQ(auth.Check(c.authorization, "INVITE", uri, c.source, c.now), c.expected);
  }
  // Another trunk (another key) does not take this one's nonces as fresh.
  const CallerAuth other(config, CallerAuth::NewKey());
  // Index 1 is the "right, qop auth" row, which `auth` takes as good; keep it in that place when
  // adding rows.
  EXPECT_EQ(other.Check(cases[1].authorization, "INVITE", uri, from, 1010), C::kStale);
}

std::vector<std::int16_t> Sine(std::size_t n, std::size_t offset) {
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // `offset` carries the phase on from one packet to the next, so packets played in order join
    // without a step.
    out[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * double(offset + i) / 8000));
  }
  return out;
}

// Pushes packets 0..count-1 of a 440 Hz tone (except `skip`), pulling 20 ms after each.
std::vector<std::int16_t> Play(JitterBuffer& jb, int count, int skip, int pullsPerPacket = 10) {
  std::vector<std::int16_t> out;
  for (int p = 0; p < count; ++p) {
    // A `skip` of -1 matches no packet, so nothing is lost.
    if (p != skip) jb.Push(static_cast<std::uint16_t>(p), Sine(160, std::size_t(p) * 160));
    // Ten pulls of 16 samples take 160, one packet of 20 ms at 8 kHz. Nine take 144, leaving 16
    // over each time, as with a fast sender; eleven ask for 176, 16 more than came.
    for (int i = 0; i < pullsPerPacket; ++i) {
      std::int16_t step[16];
      jb.Pull(step);
      out.insert(out.end(), step, step + 16);
    }
  }
  return out;
}

TEST(JitterBuffer, PlaysAfterItsDepthConcealsLossDropsLateAndBoundsDrift) {
  {
    JitterBuffer jb;  // 40 ms
    const auto out = Play(jb, 50, -1);
    // Silent until two packets wait, then the tone, with no gap.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[159], 0);
    // Playing starts at sample 160, so this is sample 260 of the tone, 14.3 periods in and well
    // away from a zero crossing. The 60 ms case below starts at 320 and looks at the same sample.
    EXPECT_NE(out[320 + 100], 0);
    EXPECT_EQ(jb.Tally().lost, 0u);
    EXPECT_EQ(jb.Tally().concealed, 0u);
  }
  {
    JitterBuffer jb(480);  // 60 ms: three packets
    const auto out = Play(jb, 50, -1);
    EXPECT_EQ(out[319], 0);
    EXPECT_NE(out[480 + 100], 0);
    EXPECT_EQ(jb.Tally().lost, 0u);
    EXPECT_EQ(jb.Tally().concealed, 0u);
  }
  {
    JitterBuffer jb;
    const auto out = Play(jb, 50, 20);
    EXPECT_EQ(jb.Tally().lost, 1u);
    // The lost packet's place is filled with sound, not silence.
    double energy = 0;
    const std::size_t at = 20 * 160 + 160;  // packet 20 plays 20 ms after it would have come
    // Packet 21 has been pushed by this time, so the buffer has sound waiting beyond the gap and
    // has not run dry.
    for (std::size_t i = at; i < at + 160; ++i) energy += std::abs(out[i]);
    // A full sine of amplitude 8000 averages about 5093, so the limit of 1000 leaves room for a
    // fill that is quieter than the tone.
    EXPECT_GT(energy / 160, 1000);
  }
  {
    JitterBuffer jb;
    jb.Push(5, Sine(160, 0));
    jb.Push(6, Sine(160, 160));
    // Nothing has been pulled yet, so packet 4 is late by its number alone. It is counted and not
    // stored: the two packets before it still make 320 samples.
    jb.Push(4, Sine(160, 0));  // later than 5
    EXPECT_EQ(jb.Tally().late, 1u);
    EXPECT_EQ(jb.Waiting(), 320u);
  }
  {
    // A far end whose clock runs 10 % fast: the delay stays bounded.
    JitterBuffer jb;
    // Over 500 packets, 500 * 16 = 8000 samples come in beyond those pulled, a whole second, so
    // keeping to the limit means dropping some.
    Play(jb, 500, -1, 9);
    EXPECT_LE(jb.Waiting(), JitterBuffer::kDefaultMost);
    EXPECT_GT(jb.Tally().dropped, 0u);
  }
  {
    // The host stalls: 40 ms without a packet (a packet's worth made up), then four at once.
    // Soon after, what waits is back to the depth, not the depth and the stall.
    JitterBuffer jb;
    Play(jb, 10, -1);
    std::int16_t step[16];
    // Play leaves one packet waiting, because the first 20 ms were silence. These 320 samples use
    // up its 160 and the other 160 are made up.
    for (int i = 0; i < 20; ++i) jb.Pull(step);
    EXPECT_EQ(jb.Tally().concealed, 160u);
    for (std::uint16_t p = 10; p < 13; ++p) jb.Push(p, Sine(160, std::size_t(p) * 160));
    EXPECT_EQ(jb.Waiting(), 480u);
    // Each round adds and takes 160, so the surplus would stay for good if nothing were dropped.
    // Dropping 320 of the 480 leaves 160, what waited before the stall.
    for (std::uint16_t p = 13; p < 13 + 2 * JitterBuffer::kSteadyPackets; ++p) {
      jb.Push(p, Sine(160, std::size_t(p) * 160));
      for (int i = 0; i < 10; ++i) jb.Pull(step);
    }
    EXPECT_LE(jb.Waiting(), JitterBuffer::kDefaultDepth);
    EXPECT_EQ(jb.Tally().dropped, 320u);
    // Sound dropped to shorten the delay, or made up while dry, does not count as a lost packet.
    EXPECT_EQ(jb.Tally().lost, 0u);
  }
  {
    // And 10 % slow: the dry moments are concealed, playing goes on.
    JitterBuffer jb;
    Play(jb, 200, -1, 11);
    EXPECT_GT(jb.Tally().concealed, 0u);
    // The shortfall is 16 samples a packet, 200 * 16 = 3200 in all. Concealing must stay below
    // that, since the silence at the start already covers part of it.
    EXPECT_LT(jb.Tally().concealed, 200u * 16);
  }
}

}  // namespace
}  // namespace tellan::sim
