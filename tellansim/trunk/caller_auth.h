#pragma once
// CallerAuth: callers who prove who they are with a digest (MD5, qop "auth" or none), for the
// callers the trunk does not let in by their address alone.
//
// The trunk keeps no nonces. Each one is the time it was made and an HMAC over that time and
// the caller's address under a key drawn when the trunk starts: a nonce is ours when the HMAC
// holds, and fresh for kNonceLifetimeSeconds. Only MD5(user:realm:password) of each caller is
// kept once the configuration is read.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tellansim/trunk/sip_config.h"

namespace tellan::sim {

// What a request's credentials are worth.
enum class CallerCredentials : std::uint8_t {
  kNone,   // none for our realm: challenge
  kStale,  // right once, on a nonce that has expired or was made for another address: challenge
  kWrong,  // an unknown user, a wrong password, a nonce not ours, a response for another URI
  kGood,
};

class CallerAuth {
 public:
  static constexpr std::int64_t kNonceLifetimeSeconds = 300;
  using Key = std::array<std::uint8_t, 20>;

  // The callers and realm of `config`; `key` signs the nonces (a random one: NewKey).
  CallerAuth(const SipConfig& config, const Key& key);
  static Key NewKey();

  // Whether any caller is configured: without one, nobody is challenged.
  bool Enabled() const { return ha1_.empty() == false; }

  // The value of a WWW-Authenticate header for a request from `source` (its address as text).
  std::string Challenge(std::string_view source, std::int64_t now, bool stale) const;

  // The worth of the value of an Authorization header (`authorization`, empty when the request
  // has none) on a `method` request to `requestUri` from `source`.
  CallerCredentials Check(std::string_view authorization, std::string_view method,
                          std::string_view requestUri, std::string_view source,
                          std::int64_t now) const;

 private:
  std::string Nonce(std::string_view source, std::uint64_t made) const;

  std::string realm_;
  std::string ownUri_;  // sip:HOST:PORT of `listen`
  Key key_;
  std::map<std::string, std::array<std::uint8_t, 16>, std::less<>> ha1_;
};

}  // namespace tellan::sim
