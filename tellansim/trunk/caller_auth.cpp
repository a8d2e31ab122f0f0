#include "tellansim/trunk/caller_auth.h"

#include <cstdio>
#include <re.h>
#include <stdexcept>
#include <sys/random.h>

namespace tellan::sim {

namespace {

constexpr std::size_t kTimeDigits = 16;
constexpr std::size_t kMacDigits = 40;

std::string_view View(const pl& p) {
  return p.p != nullptr ? std::string_view(p.p, p.l) : std::string_view();
}

pl Pl(std::string_view text) {
  pl out{};
  out.p = text.data();
  out.l = text.size();
  return out;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Equal texts, in a time that does not depend on where they differ.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return differ == 0;
}

}  // namespace

CallerAuth::CallerAuth(const SipConfig& config, const Key& key)
    : realm_(config.callerRealm),
      ownUri_("sip:" + config.listen.host + ":" + std::to_string(config.listen.port)),
      key_(key) {
  for (const auto& [user, password] : config.callers) {
    const std::string a1 = user + ":" + realm_ + ":" + password;
    std::array<std::uint8_t, 16> ha1{};
    md5(reinterpret_cast<const std::uint8_t*>(a1.data()), a1.size(), ha1.data());
    ha1_.emplace(user, ha1);
  }
}

CallerAuth::Key CallerAuth::NewKey() {
  Key key{};
  std::size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = getrandom(key.data() + got, key.size() - got, 0);
    if (n <= 0) throw std::runtime_error("no random bytes for the callers' nonces");
    got += static_cast<std::size_t>(n);
  }
  return key;
}

std::string CallerAuth::Nonce(std::string_view source, std::uint64_t made) const {
  char time[kTimeDigits + 1];
  std::snprintf(time, sizeof time, "%016llx", static_cast<unsigned long long>(made));
  const std::string signedText = std::string(time) + ":" + std::string(source);
  std::array<std::uint8_t, 20> mac{};
  hmac_sha1(key_.data(), key_.size(), reinterpret_cast<const std::uint8_t*>(signedText.data()),
            signedText.size(), mac.data(), mac.size());
  return std::string(time) + Hex(mac.data(), mac.size());
}

std::string CallerAuth::Challenge(std::string_view source, std::int64_t now, bool stale) const {
  return "Digest realm=\"" + realm_ + "\", nonce=\"" +
         Nonce(source, static_cast<std::uint64_t>(now)) + "\", algorithm=MD5, qop=\"auth\"" +
         (stale ? ", stale=true" : "");
}

CallerCredentials CallerAuth::Check(std::string_view authorization, std::string_view method,
                                    std::string_view requestUri, std::string_view source,
                                    std::int64_t now) const {
  if (authorization.empty()) return CallerCredentials::kNone;
  httpauth_digest_resp response{};
  const pl value = Pl(authorization);
  if (httpauth_digest_response_decode(&response, &value) != 0) return CallerCredentials::kWrong;
  // Credentials for another realm (a proxy's on the way) are not for us.
  if (View(response.realm) != realm_) return CallerCredentials::kNone;
  // A response is good for the request it was made for, or for this trunk's own address (some
  // telephones, and SIPp, name that instead of the request's URI), and nothing else.
  if (View(response.uri) != requestUri && View(response.uri) != ownUri_) {
    return CallerCredentials::kWrong;
  }
  const auto qop = View(response.qop);
  if (!qop.empty() && (qop != "auth" || response.nc.l == 0 || response.cnonce.l == 0)) {
    return CallerCredentials::kWrong;
  }
  const auto user = ha1_.find(View(response.username));
  if (user == ha1_.end()) return CallerCredentials::kWrong;

  // The nonce: ours, for this address, and young.
  const std::string_view nonce = View(response.nonce);
  if (nonce.size() != kTimeDigits + kMacDigits) return CallerCredentials::kWrong;
  std::uint64_t made = 0;
  for (const char c : nonce.substr(0, kTimeDigits)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return CallerCredentials::kWrong;
    made = made * 16 + static_cast<unsigned>(digit);
  }
  bool fresh = true;
  if (!SameText(nonce, Nonce(source, made))) {
    // Made by us for another address, or not by us at all: the HMAC cannot tell which, so a
    // response that is right for its nonce is taken as stale (challenged again) and any other
    // as wrong.
    fresh = false;
  }
  // In unsigned arithmetic: a nonce's time is any 64 bits.
  const auto at = static_cast<std::uint64_t>(now < 0 ? 0 : now);
  if (made > at || at - made > static_cast<std::uint64_t>(kNonceLifetimeSeconds)) fresh = false;

  const pl methodPl = Pl(method);
  if (httpauth_digest_response_auth(&response, &methodPl, user->second.data()) != 0) {
    return CallerCredentials::kWrong;
  }
  return fresh ? CallerCredentials::kGood : CallerCredentials::kStale;
}

}  // namespace tellan::sim
