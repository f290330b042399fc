/*
 * Builds the service's two JSON answer shapes with keys in a fixed order; error objects always say
 * "error", and status objects say "ok" only for a 2xx status.
 */
#include "platform/web/WebError.h"

namespace platform::web {

Json ErrorObject(int status, const std::string& message, std::optional<int> appErrorCode) {
  Json error;
  error["statuscode"] = status;
  error["reasonstring"] = "error";
  error["message"] = message;
  // Without a code the key is left out entirely, not written as null.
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
