#include "platform/web/JwtMiddleware.h"

#include <strings.h>

#include <stdexcept>

#include "platform/web/WebRender.h"

namespace platform::web {

namespace {

std::string JoinRoles(const std::vector<std::string>& roles) {
  std::string text;
  for (const auto& role : roles) {
    if (!text.empty()) text += ",";
    text += role;
  }
  return text;
}

std::vector<std::string> SplitRoles(const std::string& text) {
  std::vector<std::string> roles;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) roles.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return roles;
}

}  // namespace

JwtMiddleware::JwtMiddleware(std::shared_ptr<AuthenticationHandler> handler, JwtOptions options)
    : handler_(std::move(handler)), options_(std::move(options)) {
  if (!handler_) throw std::invalid_argument("The token middleware needs an authentication handler");
  if (options_.secret.empty()) throw std::invalid_argument("The token signing secret is empty");
}

bool JwtMiddleware::IsLogin(const WebRequest& request) const {
  return request.method == "POST" && strcasecmp(request.path.c_str(), options_.loginPath.c_str()) == 0;
}

void JwtMiddleware::OnBeforeBody(WebContext& context, bool& handled) {
  if (IsLogin(context.request())) {
    handled = true;  // the login reads only headers; it runs once the request is complete
    return;
  }
  if (context.controllerName().empty()) return;
  bool required = false;
  handler_->OnRequest(context, context.controllerName(), context.actionName(), required);
  if (required) Authenticate(context);
}

void JwtMiddleware::OnBeforeRouting(WebContext& context, bool& handled) {
  const auto& request = context.request();
  if (!IsLogin(request)) return;
  std::string userName = request.header(options_.userNameHeader).value_or(std::string());
  std::string password = request.header(options_.passwordHeader).value_or(std::string());
  if (userName.empty() || password.empty()) throw WebException("Username and password Required", 401);

  std::vector<std::string> roles;
  std::map<std::string, std::string> sessionData;
  bool valid = false;
  handler_->OnAuthentication(context, userName, password, roles, valid, sessionData);
  if (!valid) throw WebException("Unauthorized", 401);

  JwtClaims claims;
  std::int64_t now = JwtClaims::Now();
  claims.issuedAt = now;
  claims.notBefore = now;
  claims.expirationTime = now + 3600;
  if (options_.setupClaims) options_.setupClaims(claims);
  claims.custom["username"] = userName;
  claims.custom["roles"] = JoinRoles(roles);
  for (const auto& [key, value] : sessionData) claims.custom[key] = value;

  auto& user = context.loggedUser();
  user.userName = userName;
  user.roles = roles;
  user.customData = sessionData;

  Json answer;
  answer["token"] = JwtEncode(claims, options_.secret);
  RenderJson(context.response(), answer, 200);
  handled = true;
}

void JwtMiddleware::OnBeforeControllerAction(WebContext& context, const std::string& controllerName,
                                             const std::string& actionName, bool& handled) {
  (void)handled;
  bool required = false;
  handler_->OnRequest(context, controllerName, actionName, required);
  if (!required) return;
  Authenticate(context);
  auto& user = context.loggedUser();
  bool authorized = false;
  handler_->OnAuthorization(context, user.roles, controllerName, actionName, authorized);
  if (!authorized) throw WebException("Forbidden", 403);
}

std::string BearerToken(const WebRequest& request, const std::string& header) {
  auto value = request.header(header);
  static constexpr std::string_view kPrefix = "bearer ";
  if (!value || value->size() <= kPrefix.size() || strncasecmp(value->c_str(), kPrefix.data(), kPrefix.size()) != 0)
    return {};
  std::string token = value->substr(kPrefix.size());
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  return token;
}

void JwtMiddleware::Authenticate(WebContext& context) const {
  const std::string token = BearerToken(context.request(), options_.tokenHeader);
  if (token.empty()) throw WebException("Authentication Required", 401);

  JwtClaims claims = verified_.Decode(token, options_.secret, options_.verify);
  auto& user = context.loggedUser();
  user = LoggedUser{};
  for (const auto& [key, value] : claims.custom.items()) {
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (key == "username") {
      user.userName = text;
    } else if (key == "roles") {
      user.roles = SplitRoles(text);
    } else {
      user.customData[key] = text;
    }
  }
  if (!user.isValid()) throw WebException("Invalid token", 401);
}

}  // namespace platform::web
