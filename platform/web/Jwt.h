// JSON web tokens signed with HMAC-SHA512 ("HS512"). libjwt signs and checks the signature;
// the claim checks (exp, nbf, iat with a leeway) are ours.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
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

}  // namespace platform::web
