#pragma once
// The one exception type of the database layer.

#include <stdexcept>
#include <string>

namespace platform::db {

// what() is the driver's own message (the text a caller shows or logs), never decorated by this layer, so
// that callers can wrap it in their own messages. The statement, when known, is kept apart.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, std::string sql = {}, int code = 0, std::string sqlState = {})
      : std::runtime_error(message), sql_(std::move(sql)), code_(code), sqlState_(std::move(sqlState)) {}

  const std::string& sql() const { return sql_; }      // final text sent to the server, if any
  int code() const { return code_; }                   // native error number (0 when none)
  const std::string& sqlState() const { return sqlState_; }

 private:
  std::string sql_;
  int code_;
  std::string sqlState_;
};

}  // namespace platform::db
