#include "server/core/OVFuncsNumbering.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVLog.h"

namespace {

using platform::db::Connection;
using platform::db::Dialect;
using platform::db::Params;

// The row every taker of a table's numbers claims: the table's placeholder row where it has one, so that
// takers of different kinds of numbers do not collide; else the one row of `system`.
struct ClaimRow {
  std::string_view table, keyColumn;
};
constexpr ClaimRow kClaimRows[] = {{"todo", "todo_nr"}, {"clients", "client_nr"}, {"projects", "project_nr"}};

void ClaimNumbers(Connection& connection, std::string_view table) {
  for (const ClaimRow& row : kClaimRows) {
    if (row.table == table) {
      OVClaimRow(connection, row.table, row.keyColumn, kOVEmptyGuid);
      return;
    }
  }
  OVClaimRow(connection, "system", "", "");
}

// The locking form of a max + 1 read: `table` is where SQL Server puts its lock hint, the statement ends
// where MariaDB takes FOR UPDATE. On MariaDB the taker also claims a row first (ClaimNumbers): a locking
// read holds only on its own node of a cluster, the written row makes two takers on different nodes collide.
std::string LockingRead(Connection& connection, std::string_view select, std::string_view table,
                        std::string_view rest) {
  const bool lock = connection.inTransaction();
  if (lock) ClaimNumbers(connection, table);
  std::string sql = std::string(select) + " from " + std::string(table);
  if (lock && connection.dialect() == Dialect::MSSQL) sql += " with (updlock, holdlock)";
  sql += " " + std::string(rest);
  if (lock && connection.dialect() == Dialect::MySQL) sql += " for update";
  return sql;
}

int FirstInt(Connection& connection, const std::string& sql, const Params& params = {}) {
  // No macro expansion: these statements hold nothing but bound parameters.
  const platform::db::Query query = connection.open(sql, params);
  if (query.eof() || query.fieldCount() == 0 || query.value(0).isNull()) return 0;
  return static_cast<int>(query.value(0).asInt());
}

std::string FirstText(Connection& connection, const std::string& sql, std::string_view key, bool* found) {
  const platform::db::Query query = connection.open(sql, Params{{"nr", std::string(key)}});
  *found = !query.eof();
  return *found ? query.value(0).asText() : std::string();
}

void AppendPart(std::string& chain, const std::string& part) {
  if (part.empty()) return;
  if (!chain.empty()) chain += " -> ";
  chain += part;
}

// The chain of a project, or nullopt when the project does not exist.
std::optional<std::string> ProjectChain(Connection& connection, std::string_view projectNr) {
  const platform::db::Query query = connection.open(
      "select p.projectname, pp.projectname as mainprojectname, c.clientname from projects p "
      "left join projects pp on pp.project_nr = p.parent_project_nr "
      "left join clients c on c.client_nr = p.client_nr where p.project_nr = :nr",
      Params{{"nr", std::string(projectNr)}});
  if (query.eof()) return std::nullopt;
  const std::string project = query.value("projectname").asText();
  const std::string mainProject = query.value("mainprojectname").asText();
  std::string chain = query.value("clientname").asText();
  if (!mainProject.empty() && mainProject != project) AppendPart(chain, mainProject);
  AppendPart(chain, project);
  return chain;
}

}  // namespace

void OVClaimRow(Connection& connection, std::string_view table, std::string_view keyColumn, std::string_view key) {
  if (connection.dialect() != Dialect::MySQL || !connection.inTransaction()) return;
  // A row whose values stay the same is not written at all, so the time moves on by a second when it would
  // not change.
  std::string sql = "update " + std::string(table) +
                    " set lastchange = case when lastchange = utc_timestamp() then utc_timestamp() + interval 1 second "
                    "else utc_timestamp() end";
  if (keyColumn.empty()) {
    connection.execute(sql);
    return;
  }
  connection.execute(sql + " where " + std::string(keyColumn) + " = :claimkey", Params{{"claimkey", std::string(key)}});
}

int OVGetNextTodoNumber(Connection& connection) {
  return FirstInt(connection, LockingRead(connection, "select (max(todonumber)+1)", "todo",
                                          "where (istemplate <> 1 or istemplate is null)"));
}

std::int64_t OVGetNextDocumentNumber(Connection& connection) {
  const int next = FirstInt(connection, LockingRead(connection, "select (max(documentnumber)+1)", "documents", ""));
  return next < 1 ? 1 : next;
}

bool OVIsRetriableTransactionFailure(const std::exception& e) {
  const auto* error = dynamic_cast<const platform::db::DbError*>(&e);
  return error && error->rolledBackTheTransaction();
}

void OVRetryDeadlocks(Connection& connection, const std::function<void()>& body) {
  if (connection.inTransaction()) {
    body();
    return;
  }
  // A node of a cluster that has just rejoined loses many certifications in a row while it catches up.
  constexpr int kAttempts = 20;
  // Each pause may be twice as long as the one before, up to the last: losers that keep colliding spread
  // out until one gets through. Each is drawn between half and the whole of its bound, so that two that
  // collided once do not start again in step.
  constexpr int kFirstPauseMs = 4, kLongestPauseMs = 256;
  thread_local std::minstd_rand jitter(std::random_device{}());
  for (int attempt = 1;; ++attempt) {
    try {
      body();
      return;
    } catch (const std::exception& e) {
      if (!OVIsRetriableTransactionFailure(e) || connection.isBroken() || attempt >= kAttempts) throw;
      OVLog("Transaction rolled back by the database server (attempt " + std::to_string(attempt) + " of " +
            std::to_string(kAttempts) + "), running it again: " + e.what());
      const int bound = std::min(kLongestPauseMs, kFirstPauseMs << std::min(attempt - 1, 16));
      std::this_thread::sleep_for(std::chrono::milliseconds(bound / 2 + static_cast<int>(jitter() % (bound / 2 + 1))));
    }
  }
}

void OVInRetriedTransaction(Connection& connection, const std::function<void()>& body) {
  if (connection.inTransaction()) {
    body();
    return;
  }
  OVRetryDeadlocks(connection, [&] {
    platform::db::Transaction transaction(connection);
    body();
    transaction.commit();
  });
}

int OVGetNextClientId(Connection& connection) {
  return FirstInt(connection,
                  LockingRead(connection, "select max(Clientid)+1 as clientid", "clients", "where storniert is null"));
}

int OVGetNextSubprojectOrder(Connection& connection, std::string_view parentProjectNr) {
  if (!OVIsGuidSet(parentProjectNr)) return 0;
  return FirstInt(connection,
                  LockingRead(connection, "select max(subprojectorder)+1", "projects",
                              "where storniert is null and parent_project_nr = :parent_project_nr"),
                  Params{{"parent_project_nr", std::string(parentProjectNr)}});
}

std::string OVDBGetClientname(Connection& connection, std::string_view clientNr) {
  if (!OVIsGuidSet(clientNr)) return {};
  bool found = false;
  std::string name = FirstText(connection, "select clientname from clients where client_nr = :nr", clientNr, &found);
  return found ? name : std::string(clientNr);
}

std::string OVDBGetProjectFullname(Connection& connection, std::string_view projectNr) {
  if (!OVIsGuidSet(projectNr)) return {};
  const std::optional<std::string> chain = ProjectChain(connection, projectNr);
  return chain ? *chain : std::string(projectNr);
}

std::string OVDBGetTaskFullname(Connection& connection, std::string_view todoNr) {
  if (!OVIsGuidSet(todoNr)) return {};
  const platform::db::Query task =
      connection.open("select project_nr, text from todo where todo_nr = :nr", Params{{"nr", std::string(todoNr)}});
  if (task.eof()) return std::string(todoNr);
  std::string chain = ProjectChain(connection, task.value("project_nr").asText()).value_or(std::string());
  AppendPart(chain, task.value("text").asText());
  return chain;
}

std::string OVDBGetUserFullname(Connection& connection, std::string_view userNr) {
  if (!OVIsGuidSet(userNr)) return {};
  const platform::db::Query query =
      connection.open("select firstname, lastname from users where user_nr = :nr", Params{{"nr", std::string(userNr)}});
  if (query.eof()) return std::string(userNr);
  const std::string first = query.value("firstname").asText();
  const std::string last = query.value("lastname").asText();
  return first.empty() ? last : first + " " + last;
}

void OVCheckProjectAssignedToUser(Connection& connection, std::string_view userNr, std::string_view projectNr) {
  if (OVIsGuidSet(userNr) && OVIsGuidSet(projectNr) &&
      OVDBOpenSqlCheckCount(connection, nullptr,
                            "select count(*) as anzahl from userprojects where user_nr = :user_nr and "
                            "project_nr = :project_nr and storniert is null",
                            Params{{"user_nr", std::string(userNr)}, {"project_nr", std::string(projectNr)}}))
    return;
  throw EServiceMissing("Project is not assigned to user");
}

void OVCheckProjectHasTimeAccount(Connection& connection, std::string_view projectNr) {
  if (OVIsGuidSet(projectNr) &&
      OVDBOpenSqlCheckCount(connection, nullptr,
                            "select count(*) as anzahl from projects where project_nr = :project_nr and "
                            "storniert is null and timeaccount = 1",
                            Params{{"project_nr", std::string(projectNr)}}))
    return;
  throw EServiceRefused("Project has no time account");
}

void OVCheckBookingArchive(std::string_view bookingArchiveNr) {
  if (OVIsGuidSet(bookingArchiveNr)) throw EServiceRefused("Timestamp is part of a booking archive");
}
