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

  const std::string& sql() const { return sql_; }  // final text sent to the server, if any
  int code() const { return code_; }               // native error number (0 when none)
  const std::string& sqlState() const { return sqlState_; }

  // The server rolled the whole transaction back (a deadlock victim; on a Galera cluster also a lost
  // certification; 40001 is the same as an SQLSTATE, SQL Server's deadlock victim too). Such a transaction is
  // run again from its start.
  static constexpr int kDeadlock = 1213;
  bool rolledBackTheTransaction() const { return code_ == kDeadlock || sqlState_ == "40001"; }

  // The error of a transaction the server rolled back, in the form of a reported deadlock; `how` says what
  // was seen.
  static DbError TransactionRolledBack(const std::string& sql, const std::string& how) {
    return DbError("Deadlock found when trying to get lock; " + how, sql, kDeadlock, "40001");
  }

 private:
  std::string sql_;
  int code_;
  std::string sqlState_;
};

}  // namespace platform::db
