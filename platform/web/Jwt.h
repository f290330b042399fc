// JSON web tokens signed with HMAC-SHA512 ("HS512"). libjwt signs and checks the signature;
// the claim checks (exp, nbf, iat with a leeway) are ours.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/web/WebError.h"

namespace platform::web {

// The claims of a token. Registered claims as fields (0 = absent); everything else in custom.
struct JwtClaims {
  std::string issuer;               // "iss"
  std::string subject;              // "sub"
  std::int64_t notBefore = 0;       // "nbf", seconds since the epoch
  std::int64_t issuedAt = 0;        // "iat"
  std::int64_t expirationTime = 0;  // "exp"
  Json custom = Json::object();     // any further claims, in their order

  static std::int64_t Now();  // seconds since the epoch
};

struct JwtVerifyOptions {
  bool checkExpiration = true;  // refuse when now > exp + leeway (and when exp is missing)
  bool checkNotBefore = true;   // refuse when now + leeway < nbf (and when nbf is missing)
  bool checkIssuedAt = true;    // refuse when iat > now + leeway (and when iat is missing)
  std::string issuer;           // when set: refuse a token whose "iss" is another (or missing)
  std::int64_t leewaySeconds = 300;
  std::int64_t now = 0;  // 0: the current time (tests set it)
};

// Signs the claims with HS512. secret must not be empty (std::invalid_argument).
std::string JwtEncode(const JwtClaims& claims, const std::string& secret);

// Checks algorithm (HS512 only), signature and the claims; throws WebException 401 with a message
// that names the fault ("Invalid token", "Token is expired", ...). Never logs the token or secret.
JwtClaims JwtDecode(const std::string& token, const std::string& secret, const JwtVerifyOptions& options = {});

// Tokens whose signature was found good, with their claims: a client sends the same token with every
// request, and checking its HS512 signature and reading its JSON again each time costs more than the rest of
// a small request. Decode answers exactly what JwtDecode answers (the same claims, the same refusals): only
// the signature check and the reading of the claims are taken from the cache, for a token checked before
// under the same secret; the claim checks (expiry, not-before, issue time, issuer) run on every call, so an
// expired token is refused as before. A token is kept only once its signature is good. Another secret empties
// the cache: a token signed with the old key is checked (and refused) again. Holds at most `capacity` tokens
// (one is dropped for each new one beyond). Safe to use from many threads at once.
class JwtVerifiedTokens {
 public:
  explicit JwtVerifiedTokens(std::size_t capacity = 4096);
  JwtClaims Decode(const std::string& token, const std::string& secret, const JwtVerifyOptions& options = {});
  std::size_t size() const;
  std::size_t capacity() const { return capacity_; }

  // A token whose signature was checked, with the claims as read and which time claims it carries.
  struct Signed {
    JwtClaims claims;
    bool hasExpiration = false, hasNotBefore = false, hasIssuedAt = false;
  };

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::string secret_;  // the secret the kept tokens were checked with
  std::unordered_map<std::string, std::shared_ptr<const Signed>> tokens_;
};

}  // namespace platform::web
