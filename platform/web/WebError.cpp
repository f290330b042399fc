#include "platform/web/WebError.h"

#include <boost/beast/http/status.hpp>

namespace platform::web {

std::string ReasonPhrase(int status) {
  auto text = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  return std::string(text.data(), text.size());
}

Json ErrorObject(int status, const std::string& message, std::optional<int> appErrorCode) {
  Json error;
  error["statuscode"] = status;
  error["reasonstring"] = "error";
  error["message"] = message;
  if (appErrorCode) error["apperrorcode"] = *appErrorCode;
  return error;
}

Json StatusObject(int status, const std::string& message) {
  Json object;
  object["statuscode"] = status;
  object["reasonstring"] = (status >= 200 && status < 300) ? "ok" : "error";
  object["message"] = message;
  return object;
}

}  // namespace platform::web
