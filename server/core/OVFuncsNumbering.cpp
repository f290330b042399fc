#include "server/core/OVFuncsNumbering.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/db/Connection.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"

namespace {

using platform::db::Connection;
using platform::db::Dialect;
using platform::db::Params;

// The locking form of a max + 1 read: `table` is where SQL Server puts its lock hint, the statement ends
// where MariaDB takes FOR UPDATE.
std::string LockingRead(const Connection& connection, std::string_view select, std::string_view table,
                        std::string_view rest) {
  const bool lock = connection.inTransaction();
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
  return *found && !query.value(0).isNull() ? query.value(0).asText() : std::string();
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

int OVGetNextTodoNumber(Connection& connection) {
  return FirstInt(connection, LockingRead(connection, "select (max(todonumber)+1)", "todo",
                                          "where (istemplate <> 1 or istemplate is null)"));
}

std::int64_t OVGetNextDocumentNumber(Connection& connection) {
  const int next = FirstInt(connection, LockingRead(connection, "select (max(documentnumber)+1)", "documents", ""));
  return next < 1 ? 1 : next;
}

void OVRetryDeadlocks(Connection& connection, const std::function<void()>& body) {
  if (connection.inTransaction()) {
    body();
    return;
  }
  for (int attempt = 1;; ++attempt) {
    try {
      body();
      return;
    } catch (const std::exception& e) {
      const std::string message = e.what();
      const bool deadlock = message.find("Deadlock") != std::string::npos ||
                            message.find("deadlocked") != std::string::npos;
      if (!deadlock || attempt >= 10) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
    }
  }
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
  const platform::db::Query query = connection.open("select firstname, lastname from users where user_nr = :nr",
                                                    Params{{"nr", std::string(userNr)}});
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
  throw std::runtime_error("Project is not assigned to user");
}

void OVCheckProjectHasTimeAccount(Connection& connection, std::string_view projectNr) {
  if (OVIsGuidSet(projectNr) &&
      OVDBOpenSqlCheckCount(connection, nullptr,
                            "select count(*) as anzahl from projects where project_nr = :project_nr and "
                            "storniert is null and timeaccount = 1",
                            Params{{"project_nr", std::string(projectNr)}}))
    return;
  throw std::runtime_error("Project has no time account");
}

void OVCheckBookingArchive(std::string_view bookingArchiveNr) {
  if (OVIsGuidSet(bookingArchiveNr)) throw std::runtime_error("Timestamp is part of a booking archive");
}
