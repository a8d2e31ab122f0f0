/*
 * Turns the text of a settings file into a SipConfig and answers the questions the trunk asks of
 * one. Load reads the file and passes its text to Parse, which feeds a Reader line by line and
 * then calls Finish for the checks that need the whole file. The Reader keeps the current line
 * number as shared state, so a failure deep in a value parser can still name its line. A fault
 * leaves as an exception, so a caller gets a complete config or none. Values are written over the
 * struct's defaults, which stay for any key the file leaves out.
 */
#include "tellansim/trunk/sip_config.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace tellan::sim {

namespace {

// Bounds N in the port.N keys and the ports a group may list. The messages below spell out 40 in
// words, so they must change with it.
constexpr int kMostPorts = 40;
constexpr std::size_t kMostUserLength = 32;
// A jitter buffer holds at least one 20 ms packet; past 300 ms a conversation suffers more from
// the delay than from any jitter it rides out.
constexpr long kLeastJitterMs = 20;
constexpr long kMostJitterMs = 300;

// Besides blanks this strips the '\r' that getline leaves on a line ending in CRLF. Text made of
// blanks alone comes back empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole text must be one decimal number: from_chars skips no blanks and takes no '+', and for
// "30s" it stops after the 30, so `at` is not `end`. A number too big for long arrives as an error
// in ec, not as a wrapped value.
std::optional<long> Number(const std::string& text, long low, long high) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || at != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Takes four dotted decimal parts and nothing else, so a host name gives nullopt. The result is in
// host order, as SipNetwork keeps it, so that a prefix can be cut with plain shifts.
std::optional<std::uint32_t> Ipv4(const std::string& text) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

// The ranges are compared directly, so the locale has no say and bytes above 127 are refused.
bool UserCharacters(const std::string& user) {
  return !user.empty() && user.size() <= kMostUserLength &&
         std::all_of(user.begin(), user.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '_' || c == '-';
         });
}

// The empty text needs its own test, because all_of is true of an empty range.
bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "A-B" into its two ends; a lone "A" is A-A.
std::optional<std::pair<long, long>> Range(const std::string& text, long low, long high) {
  // Without a dash, npos makes substr take the whole text: "7" gives {7, 7} and "1-8" gives {1,
  // 8}. "8-1" is refused for its order, and "-5" because its first end is empty.
  const auto dash = text.find('-');
  const auto first = Number(Trim(text.substr(0, dash)), low, high);
  const auto last =
      dash == std::string::npos ? first : Number(Trim(text.substr(dash + 1)), low, high);
  if (!first || !last || *last < *first) return std::nullopt;
  return std::pair{*first, *last};
}

// Holds what one pass over one text must remember. Use a new Reader for each text: seen_ is not
// cleared, so a second text would have its keys refused as given twice.
class Reader {
 public:
  explicit Reader(std::string name) : name_(std::move(name)) {}

  // Being noreturn, it lets the code after a check such as `if (!port) Fail(...)` read *port
  // without an else.
  [[noreturn]] void Fail(const std::string& problem) const {
    // Problems of the whole file (a key missing) have no line of their own.
    throw SipConfigError(name_ + (line_ > 0 ? ":" + std::to_string(line_) : std::string()) + ": " +
                         problem);
  }

  void Line(int number, const std::string& raw, SipConfig& config) {
    line_ = number;
    // The comment goes first, so an '=' behind a '#' does not count. With no '#', npos keeps the
    // whole line.
    const std::string text = Trim(raw.substr(0, raw.find('#')));
    if (text.empty()) return;
    // The first '=' splits the line, so a value, such as a password, may hold more of them.
    const auto equals = text.find('=');
    if (equals == std::string::npos) Fail("not a \"key = value\" line");
    const std::string key = Trim(text.substr(0, equals));
    const std::string value = Trim(text.substr(equals + 1));
    if (key.empty()) Fail("a value without a key");
    // Each "allow" adds a network, while a second line of another key would silently replace or
    // mix with the first. The test of "allow" comes first, so that key is not entered in seen_.
    if (key != "allow" && !seen_.insert(key).second) Fail("\"" + key + "\" is given twice");
    Setting(key, value, config);
  }

  // These checks wait for the end because the keys may come in any order. line_ goes back to 0
  // first, or a missing key would be blamed on the last line of the file.
  void Finish(SipConfig& config) {
    line_ = 0;
    // HostPort accepts 1 to 65535, so a port of 0 can only mean that no "listen" line was read.
    if (config.listen.port == 0) Fail("\"listen\" is missing (ADDRESS:PORT)");
    // The trunk's Register reads config.trunk without testing it and relies on this check.
    if (config.registerWithTrunk && (!config.trunk || config.user.empty())) {
      Fail("\"register = yes\" needs \"trunk\" and \"user\"");
    }
    // Every number that rings something rings one thing only.
    std::map<std::string, int> owners;
    // Goes through all the ports, not just those the file names, because a port without a line
    // still has its default user.
    for (int port = 1; port <= kMostPorts; ++port) {
      const std::string user = config.UserOfPort(port);
      if (const auto [it, fresh] = owners.emplace(user, port); !fresh) {
        // The port whose line gave it the user is the one at fault.
        const int given = userLines_.count(port) ? port : it->second;
        const int other = given == port ? it->second : port;
        line_ = userLines_.count(given) ? userLines_[given] : 0;
        Fail("user \"" + user + "\" of port " + std::to_string(given) + " is already port " +
             std::to_string(other) + "'s");
      }
    }
    // By now owners holds the default users too, so "group.201" is refused even when no line
    // mentions port 1. Two groups cannot share a number, as the repeated key has already failed in
    // Line.
    for (const auto& [number, ports] : config.groups) {
      if (const auto it = owners.find(number); it != owners.end()) {
        line_ = groupLines_[number];
        Fail("group " + number + " is already the user of port " + std::to_string(it->second));
      }
    }
  }

 private:
  // The exact names and the dotted prefixes do not overlap: "caller-realm" has no dot after
  // "caller", so it falls past that prefix to its own branch.
  void Setting(const std::string& key, const std::string& value, SipConfig& config) {
    if (key == "listen") {
      config.listen = HostPort(value, true);
    } else if (key == "trunk") {
      config.trunk = HostPort(value, false);
    } else if (key == "allow") {
      config.allow.push_back(Network(value));
    } else if (key == "register") {
      if (value != "yes" && value != "no") Fail("\"register\" is yes or no");
      config.registerWithTrunk = value == "yes";
    } else if (key == "user") {
      if (!UserCharacters(value)) Fail("\"user\" is 1 to 32 letters, digits, '.', '_' or '-'");
      config.user = value;
    } else if (key == "password") {
      if (value.empty()) Fail("\"password\" is empty");
      config.password = value;  // never echoed
    } else if (key == "realm") {
      config.realm = value;
    } else if (key == "codecs") {
      Codecs(value, config);
    } else if (key == "rtp-ports") {
      const auto range = Range(value, 1024, 65534);
      // A lone port parses as a range onto itself, with a difference of 0, and fails here.
      // 30000-30001 has a difference of 1 and is the smallest range taken, enough for one call.
      if (!range || range->second - range->first < 1) {
        Fail("\"rtp-ports\" is FIRST-LAST, two or more ports between 1024 and 65534");
      }
      // Range has held both ends to 65534 at most, so the narrowing loses nothing.
      config.rtpFirst = static_cast<std::uint16_t>(range->first);
      config.rtpLast = static_cast<std::uint16_t>(range->second);
    } else if (key == "rtp-timeout") {
      // 0 is a valid value: SendAndWatch in the trunk then ends no call for silence.
      const auto seconds = Number(value, 0, 3600);
      if (!seconds) Fail("\"rtp-timeout\" is 0 to 3600 seconds");
      config.rtpTimeoutSeconds = static_cast<int>(*seconds);
    } else if (key == "jitter-buffer") {
      const auto ms = Number(value, kLeastJitterMs, kMostJitterMs);
      if (!ms) Fail("\"jitter-buffer\" is 20 to 300 milliseconds");
      config.jitterBufferMs = static_cast<int>(*ms);
    } else if (key == "drain-limit") {
      const auto seconds = Number(value, 0, 86400);
      if (!seconds) Fail("\"drain-limit\" is 0 to 86400 seconds");
      config.drainLimitSeconds = static_cast<int>(*seconds);
    } else if (key.starts_with("port.")) {
      PortSetting(key, value, config);
    } else if (key.starts_with("group.")) {
      Group(key, value, config);
    } else if (key.starts_with("caller.")) {
      // 7 is the length of "caller.". Everything after it is the user, dots included, so
      // "caller.a.b" names the user "a.b".
      const std::string user = key.substr(7);
      if (!UserCharacters(user)) {
        Fail("\"" + key + "\": a caller's user is 1 to 32 letters, digits, '.', '_' or '-'");
      }
      if (value.empty()) Fail("\"" + key + "\" has no password");
      config.callers[user] = value;  // never echoed
    } else if (key == "caller-realm") {
      // The user characters keep quotes, blanks and control characters out of a value that becomes
      // part of a challenge header.
      if (!UserCharacters(value)) {
        Fail("\"caller-realm\" is 1 to 32 letters, digits, '.', '_' or '-'");
      }
      config.callerRealm = value;
    } else {
      Fail("unknown key \"" + key + "\"");
    }
  }

  // Splits at the last colon. With `address` set the host must be a literal IPv4 address, as the
  // trunk binds to it without a name lookup; otherwise a host name will do. Blanks around the
  // colon are refused, by Number on one side and by the host check on the other.
  SipHostPort HostPort(const std::string& value, bool address) {
    const auto colon = value.rfind(':');
    // A colon in first place means an empty host, which the all_of check below would let through.
    if (colon == std::string::npos || colon == 0) Fail("expected HOST:PORT, not \"" + value + "\"");
    SipHostPort out;
    out.host = value.substr(0, colon);
    const auto port = Number(value.substr(colon + 1), 1, 65535);
    if (!port) Fail("port of \"" + value + "\" is not 1 to 65535");
    out.port = static_cast<std::uint16_t>(*port);
    if (address && !Ipv4(out.host)) Fail("\"" + out.host + "\" is not an IPv4 address");
    // isalnum is undefined for negative values, hence the cast of a char that may be signed.
    if (!address && !std::all_of(out.host.begin(), out.host.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        })) {
      Fail("\"" + out.host + "\" is not a host name or address");
    }
    return out;
  }

  SipNetwork Network(const std::string& value) {
    const auto slash = value.find('/');
    const auto address = Ipv4(value.substr(0, slash));
    if (!address) Fail("\"" + value + "\" is not an IPv4 address or ADDRESS/PREFIX");
    SipNetwork network;
    network.address = *address;
    if (slash != std::string::npos) {
      const auto prefix = Number(value.substr(slash + 1), 0, 32);
      if (!prefix) Fail("the prefix of \"" + value + "\" is not 0 to 32");
      network.prefix = static_cast<int>(*prefix);
    }
    return network;
  }

  void Codecs(const std::string& value, SipConfig& config) {
    // The config starts with both codecs as its default. Were they left in, "codecs = PCMA" would
    // fail as a codec named twice.
    config.codecs.clear();
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
      SipCodec codec{};
      if (word == "PCMU") {
        codec = SipCodec::kPcmu;
      } else if (word == "PCMA") {
        codec = SipCodec::kPcma;
      } else {
        Fail("codec \"" + word + "\" is not PCMU or PCMA");
      }
      if (std::find(config.codecs.begin(), config.codecs.end(), codec) != config.codecs.end()) {
        Fail("codec \"" + word + "\" is named twice");
      }
      config.codecs.push_back(codec);
    }
    if (config.codecs.empty()) Fail("\"codecs\" names no codec");
  }

  void PortSetting(const std::string& key, const std::string& value, SipConfig& config) {
    // The search starts behind "port.", so it finds the second dot. In "port.12.user" that is
    // position 7: two characters from position 5 give "12", and the rest is "user".
    const auto dot = key.find('.', 5);
    const auto port =
        Number(key.substr(5, dot == std::string::npos ? dot : dot - 5), 1, kMostPorts);
    if (!port || dot == std::string::npos)
      Fail("\"" + key + "\": port.N.user or port.N.caller-id, N 1 to 40");
    const std::string what = key.substr(dot + 1);
    const int p = static_cast<int>(*port);
    if (what == "user") {
      if (!UserCharacters(value))
        Fail("\"" + key + "\" is 1 to 32 letters, digits, '.', '_' or '-'");
      config.portUsers[p] = value;
      // Finish runs when line_ has long moved on, so the line is noted here for its message.
      userLines_[p] = line_;
    } else if (what == "caller-id") {
      if (value == "dtmf") {
        config.portCallerIds[p] = CallerId::Format::kDtmf;
      } else if (value == "mf") {
        config.portCallerIds[p] = CallerId::Format::kMf;
      } else if (value == "none") {
        // Stored rather than skipped, because CallerIdOfPort gives DTMF to a port that is not in
        // the map.
        config.portCallerIds[p] = CallerId::Format::kNone;
      } else {
        Fail("\"" + key + "\" is dtmf, mf or none");
      }
    } else {
      Fail("unknown key \"" + key + "\"");
    }
  }

  void Group(const std::string& key, const std::string& value, SipConfig& config) {
    const std::string number = key.substr(6);
    if (!AllDigits(number) || number.size() > kMostUserLength) {
      Fail("\"" + key + "\": a group's number is digits");
    }
    // The list is built aside and moved into the config once it is complete. Its order is kept,
    // "1-4,7" giving 1, 2, 3, 4, 7, since the first free port is the one that rings.
    std::vector<int> ports;
    std::stringstream list(value);
    std::string item;
    // "1,,2" yields an empty item, which Range refuses. An empty value yields no item at all and
    // is caught after the loop.
    while (std::getline(list, item, ',')) {
      const auto range = Range(Trim(item), 1, kMostPorts);
      if (!range) Fail("\"" + key + "\" lists ports 1 to 40 and ranges of them (\"1-8\")");
      for (long p = range->first; p <= range->second; ++p) {
        if (std::find(ports.begin(), ports.end(), p) != ports.end()) {
          Fail("\"" + key + "\" names port " + std::to_string(p) + " twice");
        }
        ports.push_back(static_cast<int>(p));
      }
    }
    if (ports.empty()) Fail("\"" + key + "\" names no port");
    config.groups[number] = std::move(ports);
    groupLines_[number] = line_;
  }

  std::string name_;
  // Counted from 1; 0 stands for a problem of the whole file.
  int line_ = 0;
  // Keys as written, with their prefix and number, so "port.1.user" and "port.2.user" do not
  // clash.
  std::set<std::string> seen_;
  std::map<int, int> userLines_;
  std::map<std::string, int> groupLines_;
};

// The same words that Reader::Codecs takes, so a line from Describe can be read back.
const char* CodecName(SipCodec codec) { return codec == SipCodec::kPcmu ? "PCMU" : "PCMA"; }

// The reverse of Ipv4; INET_ADDRSTRLEN leaves room for the longest dotted address and its end.
std::string Address(std::uint32_t host) {
  in_addr address{htonl(host)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

bool SipNetwork::Contains(std::uint32_t host) const {
  if (prefix == 0) return true;
  // For a prefix of 24 the shift gives 0x000000FF and the mask is 0xFFFFFF00. A shift by 32 is
  // undefined, so a full prefix is handled apart.
  const std::uint32_t mask = prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
  return (host & mask) == (address & mask);
}

std::string SipConfig::UserOfPort(int port) const {
  const auto it = portUsers.find(port);
  return it != portUsers.end() ? it->second : VirtualExchange::NumberOfPort(port);
}

CallerId::Format SipConfig::CallerIdOfPort(int port) const {
  const auto it = portCallerIds.find(port);
  return it != portCallerIds.end() ? it->second : CallerId::Format::kDtmf;
}

// `host` must be in host order, like the networks. An empty list allows nobody, as any_of is false
// for it.
bool SipConfig::Allowed(std::uint32_t host) const {
  return std::any_of(allow.begin(), allow.end(),
                     [host](const SipNetwork& n) { return n.Contains(host); });
}

// Leaves out settings that are not set, such as trunk, user and realm, and lists ports only where
// the file named them. A new secret must be shown as set or not, as the passwords are.
std::vector<std::string> SipConfig::Describe() const {
  std::vector<std::string> out;
  out.push_back("listen = " + listen.host + ":" + std::to_string(listen.port));
  if (trunk) out.push_back("trunk = " + trunk->host + ":" + std::to_string(trunk->port));
  for (const SipNetwork& n : allow) {
    out.push_back("allow = " + Address(n.address) + "/" + std::to_string(n.prefix));
  }
  out.push_back(std::string("register = ") + (registerWithTrunk ? "yes" : "no"));
  if (!user.empty()) out.push_back("user = " + user);
  out.push_back(std::string("password = ") + (password.empty() ? "(none)" : "(set)"));
  if (!realm.empty()) out.push_back("realm = " + realm);
  std::string names;
  for (const SipCodec codec : codecs)
    names += (names.empty() ? "" : " ") + std::string(CodecName(codec));
  out.push_back("codecs = " + names);
  out.push_back("rtp-ports = " + std::to_string(rtpFirst) + "-" + std::to_string(rtpLast));
  out.push_back("rtp-timeout = " + std::to_string(rtpTimeoutSeconds));
  out.push_back("jitter-buffer = " + std::to_string(jitterBufferMs));
  out.push_back("drain-limit = " + std::to_string(drainLimitSeconds));
  // The bound name `user` hides the member of the same name inside this loop.
  for (const auto& [port, user] : portUsers) {
    out.push_back("port." + std::to_string(port) + ".user = " + user);
  }
  for (const auto& [port, format] : portCallerIds) {
    out.push_back("port." + std::to_string(port) + ".caller-id = " +
                  (format == CallerId::Format::kDtmf ? "dtmf"
                   : format == CallerId::Format::kMf ? "mf"
                                                     : "none"));
  }
  for (const auto& [name, secret] : callers) out.push_back("caller." + name + " = (set)");
  if (!callers.empty()) out.push_back("caller-realm = " + callerRealm);
  for (const auto& [number, ports] : groups) {
    std::string list;
    for (const int p : ports) list += (list.empty() ? "" : ",") + std::to_string(p);
    out.push_back("group." + number + " = " + list);
  }
  return out;
}

// The reader fills `config` as it goes, and an exception discards it half filled. An empty text
// has no line to read and fails in Finish for its missing "listen".
SipConfig SipConfig::Parse(const std::string& text, const std::string& name) {
  SipConfig config;
  Reader reader(name);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) reader.Line(++number, line, config);
  reader.Finish(config);
  return config;
}

SipConfig SipConfig::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw SipConfigError(path + ": cannot be read");
  std::ostringstream text;
  // An empty file sets an error state on `text` alone, which is not looked at; Parse then reports
  // what is missing.
  text << file.rdbuf();
  if (file.bad()) throw SipConfigError(path + ": cannot be read");
  return Parse(text.str(), path);
}

}  // namespace tellan::sim
