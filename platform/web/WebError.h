// Errors that travel from a controller, a middleware or an authentication handler to the client.
// Every exception that leaves a handler becomes the same JSON error object; WebException lets the
// thrower choose the HTTP status and an application error code.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::web {

// JSON with the key order of insertion kept: clients read our objects in the order we wrote them.
using Json = nlohmann::ordered_json;

class WebException : public std::runtime_error {
 public:
  explicit WebException(const std::string& message, int status = 500, std::optional<int> appErrorCode = std::nullopt)
      : std::runtime_error(message), status_(status), appErrorCode_(appErrorCode) {}
  int status() const { return status_; }
  std::optional<int> appErrorCode() const { return appErrorCode_; }

 private:
  int status_;
  std::optional<int> appErrorCode_;
};

// The one error shape of the service:
//   {"statuscode": 404, "reasonstring": "error", "message": "...", "apperrorcode": 3}
// "apperrorcode" only when given.
Json ErrorObject(int status, const std::string& message, std::optional<int> appErrorCode = std::nullopt);

// The answer object for a status and a message: "reasonstring" is "ok" for 2xx, else "error".
Json StatusObject(int status, const std::string& message);

}  // namespace platform::web
