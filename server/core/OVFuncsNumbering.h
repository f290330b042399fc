// Next free numbers of tasks, clients and subprojects; display names of clients, projects, tasks and users;
// and the checks that refuse booking a time record.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace platform::db {
class Connection;
}

// ---- Numbering ----
// Each is max + 1 over the live rows (0 when there is none). Two callers must not get the same number: take
// the number inside the transaction that inserts the row. Inside a transaction the read locks what it read
// (SQLite's write transactions are exclusive already; MariaDB reads FOR UPDATE; SQL Server with UPDLOCK,
// HOLDLOCK), so a second caller waits until the first has committed its row.

// Several service instances may work on one cluster of database servers (MariaDB Galera), where a locking
// read locks only on the node that ran it: two nodes would both hand out the same number. So a taker also
// writes a row every taker of that kind of number writes (OVClaimRow: the table's placeholder row, else the
// row of `system`); the cluster lets only one of two such transactions commit and fails the other with a
// deadlock error, which the transaction retry absorbs.

// Inside a transaction on MariaDB/MySQL: writes `lastchange` of the rows of `table` whose `keyColumn` is
// `key` (every row when keyColumn is empty), which also locks them until the end of the transaction. Does
// nothing elsewhere (SQLite's write transactions are exclusive; SQL Server is not run as such a cluster).
// `table` and `keyColumn` are names from the code, never from a request.
void OVClaimRow(platform::db::Connection& connection, std::string_view table, std::string_view keyColumn,
                std::string_view key);

// Tasks that are templates do not count; a NULL `istemplate` counts as no template.
int OVGetNextTodoNumber(platform::db::Connection& connection);
// Over clients that are not deleted.
int OVGetNextClientId(platform::db::Connection& connection);
// Over all documents; numbers start at 1.
std::int64_t OVGetNextDocumentNumber(platform::db::Connection& connection);
// Whether the failure means the server rolled the whole transaction back and running it again may succeed:
// a deadlock victim, also a commit on a Galera cluster that failed certification against another node.
bool OVIsRetriableTransactionFailure(const std::exception& e);
// Runs `body`, a whole transaction (taking a number, booking minutes, ...), again when the server rolled it back as a deadlock
// victim (the locking reads of the maximum take gap locks on InnoDB; on a Galera cluster, a commit that lost
// certification against another node), up to twenty times. Inside a transaction the caller opened, `body`
// runs once: a deadlock there undoes the caller's work, which only he can repeat.
void OVRetryDeadlocks(platform::db::Connection& connection, const std::function<void()>& body);
// `body` as one transaction of its own, run again whole as OVRetryDeadlocks does; inside a transaction the
// caller opened, `body` runs once as part of it.
void OVInRetriedTransaction(platform::db::Connection& connection, const std::function<void()>& body);
// Over the live subprojects of the parent; 0 without a statement when the parent is not set.
int OVGetNextSubprojectOrder(platform::db::Connection& connection, std::string_view parentProjectNr);

// ---- Display names ----
// Empty when the number is not set; the number itself when no row matches; deleted rows are included.
std::string OVDBGetClientname(platform::db::Connection& connection, std::string_view clientNr);
// "client -> main project -> project"; the main project only when its name is not empty and differs from the
// project's; a separator only after text.
std::string OVDBGetProjectFullname(platform::db::Connection& connection, std::string_view projectNr);
// The project chain of the task, " -> " and the task's subject.
std::string OVDBGetTaskFullname(platform::db::Connection& connection, std::string_view todoNr);
// "first last", or the last name alone.
std::string OVDBGetUserFullname(platform::db::Connection& connection, std::string_view userNr);

// ---- Checks (std::runtime_error with the quoted message) ----
// "Project is not assigned to user" unless both numbers are set and the user has a live assignment.
void OVCheckProjectAssignedToUser(platform::db::Connection& connection, std::string_view userNr,
                                  std::string_view projectNr);
// "Project has no time account" unless the project is live and has `timeaccount` = 1.
void OVCheckProjectHasTimeAccount(platform::db::Connection& connection, std::string_view projectNr);
// "Timestamp is part of a booking archive" when the booking-archive number is set.
void OVCheckBookingArchive(std::string_view bookingArchiveNr);
