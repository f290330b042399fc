#include "platform/web/Jwt.h"

#include <jwt.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <stdexcept>

#include "platform/base/Base64.h"
#include "platform/base/JsonParse.h"

namespace platform::web {

namespace {

struct JwtFree {
  void operator()(jwt_t* jwt) const { jwt_free(jwt); }
};
using JwtPtr = std::unique_ptr<jwt_t, JwtFree>;
struct CharFree {
  void operator()(char* text) const { std::free(text); }
};
using CharPtr = std::unique_ptr<char, CharFree>;

constexpr const char* kRegistered[] = {"iss", "sub", "nbf", "iat", "exp"};

[[noreturn]] void Refuse(const std::string& message) { throw WebException(message, 401); }

std::int64_t ReadTime(const Json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number()) return static_cast<std::int64_t>(it->get<double>());
  Refuse(std::string("Invalid claim \"") + name + "\"");
}

}  // namespace

std::int64_t JwtClaims::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string JwtEncode(const JwtClaims& claims, const std::string& secret) {
  if (secret.empty()) throw std::invalid_argument("The token signing secret is empty");
  jwt_t* raw = nullptr;
  if (jwt_new(&raw) != 0) throw std::runtime_error("Cannot create a token");
  JwtPtr jwt(raw);
  Json payload = Json::object();
  if (!claims.issuer.empty()) payload["iss"] = claims.issuer;
  if (!claims.subject.empty()) payload["sub"] = claims.subject;
  if (claims.notBefore) payload["nbf"] = claims.notBefore;
  if (claims.issuedAt) payload["iat"] = claims.issuedAt;
  if (claims.expirationTime) payload["exp"] = claims.expirationTime;
  if (claims.custom.is_object()) {
    for (const auto& [key, value] : claims.custom.items()) {
      bool registered = false;
      for (const char* name : kRegistered) registered = registered || key == name;
      if (!registered) payload[key] = value;
    }
  }
  std::string text = payload.dump();
  if (jwt_add_grants_json(jwt.get(), text.c_str()) != 0) throw std::runtime_error("Cannot fill the token's claims");
  if (jwt_set_alg(jwt.get(), JWT_ALG_HS512, reinterpret_cast<const unsigned char*>(secret.data()),
                  static_cast<int>(secret.size())) != 0)
    throw std::runtime_error("Cannot set the token's algorithm");
  CharPtr encoded(jwt_encode_str(jwt.get()));
  if (!encoded) throw std::runtime_error("Cannot sign the token");
  return std::string(encoded.get());
}

namespace {

// The format, algorithm and signature of the token and its claims as read; throws the refusals of JwtDecode
// that do not depend on the time or the options.
JwtVerifiedTokens::Signed CheckSignature(const std::string& token, const std::string& secret) {
  if (secret.empty()) throw std::invalid_argument("The token signing secret is empty");
  if (token.empty()) Refuse("Token required");
  // Refuse the unsigned and the foreign algorithms before libjwt looks at the signature: with "none"
  // it would skip the check, and an HS256 token would be checked with our key under another algorithm.
  std::size_t dot = token.find('.');
  if (dot == std::string::npos || dot == 0) Refuse("Invalid token");
  auto headerText = platform::Base64Decode(std::string_view(token).substr(0, dot), platform::Base64Alphabet::Url);
  if (!headerText) Refuse("Invalid token");
  Json header;
  if (platform::parseJson(*headerText, header) != platform::JsonParseResult::Parsed || !header.is_object() ||
      !header.contains("alg") || header["alg"] != "HS512")
    Refuse("Invalid token algorithm");
  jwt_t* raw = nullptr;
  if (jwt_decode(&raw, token.c_str(), reinterpret_cast<const unsigned char*>(secret.data()),
                 static_cast<int>(secret.size())) != 0 ||
      raw == nullptr)
    Refuse("Invalid token");
  JwtPtr jwt(raw);
  if (jwt_get_alg(jwt.get()) != JWT_ALG_HS512) Refuse("Invalid token algorithm");
  CharPtr grants(jwt_get_grants_json(jwt.get(), nullptr));
  if (!grants) Refuse("Invalid token");
  Json payload;
  if (platform::parseJson(grants.get(), payload) != platform::JsonParseResult::Parsed || !payload.is_object())
    Refuse("Invalid token");

  JwtVerifiedTokens::Signed checked;
  JwtClaims& claims = checked.claims;
  if (auto it = payload.find("iss"); it != payload.end() && it->is_string()) claims.issuer = it->get<std::string>();
  if (auto it = payload.find("sub"); it != payload.end() && it->is_string()) claims.subject = it->get<std::string>();
  claims.notBefore = ReadTime(payload, "nbf");
  claims.issuedAt = ReadTime(payload, "iat");
  claims.expirationTime = ReadTime(payload, "exp");
  for (const auto& [key, value] : payload.items()) {
    bool registered = false;
    for (const char* name : kRegistered) registered = registered || key == name;
    if (!registered) claims.custom[key] = value;
  }
  checked.hasExpiration = payload.contains("exp");
  checked.hasNotBefore = payload.contains("nbf");
  checked.hasIssuedAt = payload.contains("iat");
  return checked;
}

// The checks of the claims against the options and the time, in the order JwtDecode refuses.
void CheckClaims(const JwtVerifiedTokens::Signed& checked, const JwtVerifyOptions& options) {
  const JwtClaims& claims = checked.claims;
  if (!options.issuer.empty() && claims.issuer != options.issuer) Refuse("Invalid token issuer");
  std::int64_t now = options.now ? options.now : JwtClaims::Now();
  std::int64_t leeway = options.leewaySeconds;
  if (options.checkExpiration) {
    if (!checked.hasExpiration) Refuse("Token has no expiration time");
    if (now > claims.expirationTime + leeway) Refuse("Token is expired");
  }
  if (options.checkNotBefore) {
    if (!checked.hasNotBefore) Refuse("Token has no not-before time");
    if (now + leeway < claims.notBefore) Refuse("Token is not valid yet");
  }
  if (options.checkIssuedAt) {
    if (!checked.hasIssuedAt) Refuse("Token has no issue time");
    if (claims.issuedAt > now + leeway) Refuse("Token was issued in the future");
  }
}

}  // namespace

JwtClaims JwtDecode(const std::string& token, const std::string& secret, const JwtVerifyOptions& options) {
  JwtVerifiedTokens::Signed checked = CheckSignature(token, secret);
  CheckClaims(checked, options);
  return std::move(checked.claims);
}

JwtVerifiedTokens::JwtVerifiedTokens(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

std::size_t JwtVerifiedTokens::size() const {
  std::lock_guard lock(mutex_);
  return tokens_.size();
}

JwtClaims JwtVerifiedTokens::Decode(const std::string& token, const std::string& secret,
                                    const JwtVerifyOptions& options) {
  std::shared_ptr<const Signed> checked;
  {
    std::lock_guard lock(mutex_);
    if (secret_ == secret) {
      if (auto it = tokens_.find(token); it != tokens_.end()) checked = it->second;
    }
  }
  if (!checked) {
    auto fresh = std::make_shared<const Signed>(CheckSignature(token, secret));
    std::lock_guard lock(mutex_);
    if (secret_ != secret) {
      tokens_.clear();
      secret_ = secret;
    }
    if (tokens_.size() >= capacity_ && !tokens_.count(token)) tokens_.erase(tokens_.begin());
    tokens_.insert_or_assign(token, fresh);
    checked = std::move(fresh);
  }
  CheckClaims(*checked, options);
  return checked->claims;
}

}  // namespace platform::web
