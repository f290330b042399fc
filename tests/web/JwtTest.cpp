#include <gtest/gtest.h>
#include <jwt.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "platform/web/JwtMiddleware.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;

namespace {

const std::string kSecret = "a-test-secret-of-more-than-32-bytes!";
constexpr std::int64_t kNow = 1800000000;

JwtClaims Claims(std::int64_t nbf, std::int64_t iat, std::int64_t exp) {
  JwtClaims claims;
  claims.issuer = "Orvella";
  claims.notBefore = nbf;
  claims.issuedAt = iat;
  claims.expirationTime = exp;
  claims.custom["username"] = "demo";
  claims.custom["ovuser_nr"] = "{GUID-1}";
  return claims;
}

JwtVerifyOptions At(std::int64_t now) {
  JwtVerifyOptions options;
  options.now = now;
  return options;
}

std::string Base64Url(const std::string& text) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(buffer >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 63]);
  return out;
}

// A token with the same secret but another algorithm, made with libjwt directly.
std::string TokenWithAlgorithm(jwt_alg_t alg, const JwtClaims& claims) {
  jwt_t* jwt = nullptr;
  jwt_new(&jwt);
  jwt_add_grant(jwt, "username", "demo");
  jwt_add_grant_int(jwt, "exp", claims.expirationTime);
  jwt_add_grant_int(jwt, "nbf", claims.notBefore);
  jwt_add_grant_int(jwt, "iat", claims.issuedAt);
  if (alg == JWT_ALG_NONE) {
    jwt_set_alg(jwt, alg, nullptr, 0);
  } else {
    jwt_set_alg(jwt, alg, reinterpret_cast<const unsigned char*>(kSecret.data()), static_cast<int>(kSecret.size()));
  }
  char* text = jwt_encode_str(jwt);
  std::string token = text ? text : "";
  std::free(text);
  jwt_free(jwt);
  return token;
}

std::string ExpectRefused(const std::string& token, const JwtVerifyOptions& options) {
  try {
    JwtDecode(token, kSecret, options);
  } catch (const WebException& e) {
    EXPECT_EQ(e.status(), 401);
    return e.what();
  }
  ADD_FAILURE() << "token accepted";
  return {};
}

}  // namespace

TEST(Jwt, RoundTripKeepsClaims) {
  std::string token = JwtEncode(Claims(kNow - 300, kNow, kNow + 3600), kSecret);
  EXPECT_EQ(token.rfind(Base64Url(R"({"alg":"HS512","typ":"JWT"})"), 0) == 0 ||
                token.rfind(Base64Url(R"({"typ":"JWT","alg":"HS512"})"), 0) == 0,
            true)
      << token;
  JwtClaims claims = JwtDecode(token, kSecret, At(kNow));
  EXPECT_EQ(claims.issuer, "Orvella");
  EXPECT_EQ(claims.notBefore, kNow - 300);
  EXPECT_EQ(claims.issuedAt, kNow);
  EXPECT_EQ(claims.expirationTime, kNow + 3600);
  EXPECT_EQ(claims.custom.at("username"), "demo");
  EXPECT_EQ(claims.custom.at("ovuser_nr"), "{GUID-1}");
}

TEST(Jwt, TimeClaimsWithLeeway) {
  struct Case {
    const char* name;
    std::int64_t nbf, iat, exp, now;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"fresh", kNow - 300, kNow, kNow + 60, kNow, nullptr},
      {"expired within the leeway", kNow - 1000, kNow - 1000, kNow - 299, kNow, nullptr},
      {"expired at the leeway's edge", kNow - 1000, kNow - 1000, kNow - 300, kNow, nullptr},
      {"expired beyond the leeway", kNow - 1000, kNow - 1000, kNow - 301, kNow, "Token is expired"},
      {"not yet valid within the leeway", kNow + 300, kNow, kNow + 3600, kNow, nullptr},
      {"not yet valid beyond the leeway", kNow + 301, kNow, kNow + 3600, kNow, "Token is not valid yet"},
      {"issued in the future", kNow, kNow + 301, kNow + 3600, kNow, "Token was issued in the future"},
      {"issued slightly in the future", kNow, kNow + 300, kNow + 3600, kNow, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string token = JwtEncode(Claims(c.nbf, c.iat, c.exp), kSecret);
    if (c.refusal) {
      EXPECT_EQ(ExpectRefused(token, At(c.now)), c.refusal);
    } else {
      EXPECT_NO_THROW(JwtDecode(token, kSecret, At(c.now)));
    }
  }
}

TEST(Jwt, RefusesForgedTokens) {
  JwtClaims good = Claims(kNow - 300, kNow, kNow + 3600);
  std::string token = JwtEncode(good, kSecret);
  std::string changedSignature = token;
  changedSignature[changedSignature.size() - 5] = changedSignature[changedSignature.size() - 5] == 'A' ? 'B' : 'A';
  std::string changedPayload = token;
  std::size_t dot = token.find('.');
  std::size_t dot2 = token.find('.', dot + 1);
  changedPayload.replace(dot + 1, dot2 - dot - 1,
                         Base64Url(R"({"username":"admin","exp":1900000000,"nbf":1,"iat":1})"));
  std::string noneToken = Base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
                          Base64Url(R"({"username":"admin","exp":1900000000,"nbf":1,"iat":1})") + ".";
  struct Case {
    const char* name;
    std::string token;
    const char* refusal;
  };
  const Case cases[] = {
      {"changed signature", changedSignature, "Invalid token"},
      {"changed payload", changedPayload, "Invalid token"},
      {"other secret", JwtEncode(good, "another-secret-of-more-than-32-bytes"), "Invalid token"},
      {"HS256 with our secret", TokenWithAlgorithm(JWT_ALG_HS256, good), "Invalid token algorithm"},
      {"alg none", noneToken, "Invalid token algorithm"},
      {"libjwt alg none", TokenWithAlgorithm(JWT_ALG_NONE, good), "Invalid token algorithm"},
      {"garbage", "not.a.token", "Invalid token algorithm"},
      {"no dots", "abc", "Invalid token"},
      {"empty", "", "Token required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExpectRefused(c.token, At(kNow)), c.refusal);
  }
}

TEST(Jwt, IssuerMustMatchWhenOneIsExpected) {
  JwtClaims claims = Claims(kNow - 300, kNow, kNow + 3600);
  JwtVerifyOptions expecting = At(kNow);
  expecting.issuer = "Service";
  for (const char* issuer : {"Other", "service", ""}) {
    claims.issuer = issuer;
    std::string token = JwtEncode(claims, kSecret);
    EXPECT_EQ(ExpectRefused(token, expecting), "Invalid token issuer") << issuer;
    EXPECT_NO_THROW(JwtDecode(token, kSecret, At(kNow)));  // no issuer expected: any passes
  }
  claims.issuer = "Service";
  EXPECT_EQ(JwtDecode(JwtEncode(claims, kSecret), kSecret, expecting).issuer, "Service");
}

TEST(Jwt, RequiredTimeClaimsMustBePresent) {
  JwtClaims claims = Claims(kNow, kNow, 0);
  EXPECT_EQ(ExpectRefused(JwtEncode(claims, kSecret), At(kNow)), "Token has no expiration time");
  JwtVerifyOptions lax = At(kNow);
  lax.checkExpiration = false;
  EXPECT_NO_THROW(JwtDecode(JwtEncode(claims, kSecret), kSecret, lax));
}

// The cache of checked signatures answers what JwtDecode answers, for every refusal, on the first use of a token
// and on every later one.
TEST(JwtVerifiedTokens, AnswersWhatDecodingAnswersEveryTime) {
  const std::string token = JwtEncode(Claims(kNow - 300, kNow, kNow + 3600), kSecret);
  std::string forged = token;
  forged[forged.size() - 5] = forged[forged.size() - 5] == 'A' ? 'B' : 'A';
  JwtVerifyOptions expecting = At(kNow);
  expecting.issuer = "Service";
  struct Case {
    const char* name;
    std::string token;
    JwtVerifyOptions options;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"fresh", token, At(kNow), nullptr},
      {"expired since", token, At(kNow + 3600 + 301), "Token is expired"},
      {"still within the leeway", token, At(kNow + 3600 + 300), nullptr},
      {"not valid yet", token, At(kNow - 601), "Token is not valid yet"},
      {"other issuer expected", token, expecting, "Invalid token issuer"},
      {"changed signature", forged, At(kNow), "Invalid token"},
      {"HS256", TokenWithAlgorithm(JWT_ALG_HS256, Claims(kNow, kNow, kNow + 60)), At(kNow), "Invalid token algorithm"},
      {"no expiry", JwtEncode(Claims(kNow, kNow, 0), kSecret), At(kNow), "Token has no expiration time"},
      {"empty", "", At(kNow), "Token required"},
  };
  JwtVerifiedTokens verified;
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", pass " + std::to_string(pass));
      if (!c.refusal) {
        const JwtClaims expected = JwtDecode(c.token, kSecret, c.options);
        const JwtClaims claims = verified.Decode(c.token, kSecret, c.options);
        EXPECT_EQ(claims.issuer, expected.issuer);
        EXPECT_EQ(claims.notBefore, expected.notBefore);
        EXPECT_EQ(claims.issuedAt, expected.issuedAt);
        EXPECT_EQ(claims.expirationTime, expected.expirationTime);
        EXPECT_EQ(claims.custom, expected.custom);
        continue;
      }
      EXPECT_EQ(ExpectRefused(c.token, c.options), c.refusal);
      try {
        verified.Decode(c.token, kSecret, c.options);
        ADD_FAILURE() << "token accepted from the cache";
      } catch (const WebException& e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_EQ(std::string(e.what()), c.refusal);
      }
    }
  }
  // Kept: the two validly signed tokens (the expired one among them); never the forged or foreign ones.
  EXPECT_EQ(verified.size(), 2u);
}

TEST(JwtVerifiedTokens, AnotherSecretRefusesTokensOfTheOldOne) {
  const std::string other = "another-secret-of-more-than-32-bytes";
  const std::string token = JwtEncode(Claims(kNow - 300, kNow, kNow + 3600), kSecret);
  const std::string otherToken = JwtEncode(Claims(kNow - 300, kNow, kNow + 3600), other);
  JwtVerifiedTokens verified;
  EXPECT_EQ(verified.Decode(token, kSecret, At(kNow)).custom.at("username"), "demo");
  auto refusal = [&](const std::string& text, const std::string& secret) -> std::string {
    try {
      verified.Decode(text, secret, At(kNow));
    } catch (const WebException& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(refusal(token, other), "Invalid token");
  EXPECT_EQ(refusal(otherToken, other), "accepted");
  EXPECT_EQ(verified.size(), 1u);  // the old key's token went with the old key
  EXPECT_EQ(refusal(otherToken, kSecret), "Invalid token");
  EXPECT_EQ(refusal(token, kSecret), "accepted");
}

TEST(JwtVerifiedTokens, HoldsAtMostItsCapacity) {
  JwtVerifiedTokens verified(4);
  std::vector<std::string> tokens;
  for (int i = 0; i < 10; ++i) {
    JwtClaims claims = Claims(kNow - 300, kNow, kNow + 3600);
    claims.custom["ovuser_nr"] = "{GUID-" + std::to_string(i) + "}";
    tokens.push_back(JwtEncode(claims, kSecret));
  }
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(verified.Decode(tokens[i], kSecret, At(kNow)).custom.at("ovuser_nr"),
                "{GUID-" + std::to_string(i) + "}");
      EXPECT_LE(verified.size(), 4u);
    }
}

// Many threads at once on a cache smaller than the tokens in use, with forged tokens and a second secret
// among them: every answer is the one of its own token.
TEST(JwtVerifiedTokens, ParallelUse) {
  const std::string other = "another-secret-of-more-than-32-bytes";
  struct Token {
    std::string text, secret, user;  // user empty: refused
  };
  std::vector<Token> tokens;
  for (int i = 0; i < 24; ++i) {
    JwtClaims claims = Claims(kNow - 300, kNow, kNow + 3600);
    const std::string user = "{GUID-" + std::to_string(i) + "}";
    claims.custom["ovuser_nr"] = user;
    const std::string& secret = i % 8 == 7 ? other : kSecret;
    std::string text = JwtEncode(claims, kSecret);
    if (i % 5 == 4) {
      text[text.size() - 4] = text[text.size() - 4] == 'A' ? 'B' : 'A';
      tokens.push_back({text, secret, ""});
    } else {
      tokens.push_back({text, secret, secret == kSecret ? user : ""});
    }
  }
  JwtVerifiedTokens verified(8);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        const Token& token = tokens[static_cast<std::size_t>(i * 7 + t) % tokens.size()];
        std::string user;
        try {
          user = verified.Decode(token.text, token.secret, At(kNow)).custom.at("ovuser_nr");
        } catch (const WebException&) {}
        if (user != token.user) ++wrong;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(verified.size(), 8u);
}

namespace {

// Logs in "demo"/"demo"; "locked" is refused with an app error code; the public controller needs no login.
class TestAuth : public AuthenticationHandler {
 public:
  void OnRequest(WebContext&, const std::string& controllerName, const std::string&, bool& required) override {
    required = controllerName != "Controller.Public.TPublicController";
  }
  void OnAuthentication(WebContext&, const std::string& userName, const std::string& password,
                        std::vector<std::string>& roles, bool& valid,
                        std::map<std::string, std::string>& sessionData) override {
    if (userName == "locked") throw WebException("Too many login failures", 500, 7);
    valid = userName == "demo" && password == "demo";
    if (valid) {
      roles = {};
      sessionData["ovuser_nr"] = "{U-1}";
      sessionData["ovisadmin"] = "0";
    }
  }
};

class WhoController : public WebController {
 public:
  void Who() {
    const auto& user = Context().loggedUser();
    Render(Json{{"user", user.userName},
                {"ovuser_nr", user.customData.count("ovuser_nr") ? user.customData.at("ovuser_nr") : ""}});
  }
};

class JwtServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto engine = std::make_shared<WebEngine>();
    engine->AddController(RegisterController<WhoController>("Controller.Who.TWhoController", "/api/who",
                                                            {{kGet, "", "Who", Action(&WhoController::Who)}}));
    engine->AddController(RegisterController<WhoController>("Controller.Public.TPublicController", "/api/public",
                                                            {{kGet, "", "Who", Action(&WhoController::Who)}}));
    JwtOptions options;
    options.secret = kSecret;
    options.setupClaims = [](JwtClaims& claims) {
      std::int64_t now = JwtClaims::Now();
      claims.issuer = "Orvella";
      claims.notBefore = now - 300;
      claims.issuedAt = now;
      claims.expirationTime = now + 60;
    };
    engine->AddMiddleware(std::make_shared<JwtMiddleware>(std::make_shared<TestAuth>(), options));
    server_ = std::make_unique<ovtest::LoopbackServer>(engine);
  }
  ovtest::HttpAnswer Login(const std::string& user, const std::string& password,
                           const std::string& path = "/api/login") {
    ovtest::HttpRequest request;
    request.method = "POST";
    request.target = path;
    if (!user.empty()) request.headers.emplace_back("jwtusername", user);
    if (!password.empty()) request.headers.emplace_back("jwtpassword", password);
    return ovtest::Send(server_->port(), request);
  }
  std::unique_ptr<ovtest::LoopbackServer> server_;
};

}  // namespace

TEST_F(JwtServerTest, LoginAnswersATokenThatOpensProtectedRoutes) {
  auto login = Login("demo", "demo");
  ASSERT_EQ(login.status, 200) << login.body;
  std::string token = Json::parse(login.body).at("token");
  JwtClaims claims = JwtDecode(token, kSecret);
  EXPECT_EQ(claims.issuer, "Orvella");
  EXPECT_EQ(claims.expirationTime - claims.issuedAt, 60);
  EXPECT_EQ(claims.issuedAt - claims.notBefore, 300);
  EXPECT_EQ(claims.custom.at("username"), "demo");
  EXPECT_EQ(claims.custom.at("roles"), "");
  EXPECT_EQ(claims.custom.at("ovuser_nr"), "{U-1}");

  for (const char* prefix : {"bearer ", "Bearer ", "BEARER  "}) {
    auto answer = ovtest::Get(server_->port(), "/api/who", {{"Authentication", prefix + token}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"user":"demo","ovuser_nr":"{U-1}"})");
  }
  EXPECT_EQ(Login("demo", "demo", "/API/Login").status, 200);  // the login path ignores case
}

TEST_F(JwtServerTest, RefusalsAnswerTheErrorObject) {
  struct Case {
    const char* name;
    ovtest::HttpAnswer answer;
    int status;
    const char* message;
  };
  std::string token = Json::parse(Login("demo", "demo").body).at("token");
  std::string forged = token;
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'x' ? 'y' : 'x';
  unsigned short port = server_->port();
  const Case cases[] = {
      {"no user name", Login("", "demo"), 401, "Username and password Required"},
      {"no password", Login("demo", ""), 401, "Username and password Required"},
      {"wrong password", Login("demo", "nope"), 401, "Unauthorized"},
      {"handler refuses with a code", Login("locked", "x"), 500, "Too many login failures"},
      {"missing header", ovtest::Get(port, "/api/who"), 401, "Authentication Required"},
      {"no bearer", ovtest::Get(port, "/api/who", {{"Authentication", token}}), 401, "Authentication Required"},
      {"changed signature", ovtest::Get(port, "/api/who", {{"Authentication", "bearer " + forged}}), 401,
       "Invalid token"},
      {"token in another header", ovtest::Get(port, "/api/who", {{"Authorization", "bearer " + token}}), 401,
       "Authentication Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer.status, c.status);
    Json body = Json::parse(c.answer.body);
    EXPECT_EQ(body.at("statuscode"), c.status);
    EXPECT_EQ(body.at("message"), c.message);
  }
  EXPECT_EQ(Json::parse(Login("locked", "x").body).at("apperrorcode"), 7);
  // Routes whose handler needs no login answer without a token.
  EXPECT_EQ(ovtest::Get(port, "/api/public").status, 200);
}
