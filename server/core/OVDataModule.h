// The data module of one request and the one named, pooled connection definition all of them use.
//
// `OVCONNECTION` is registered once per process from the [database] section of the service's settings file
// (OVDBSetupConnectionDef, run at start-up). Each REST controller, JSON-RPC controller and login creates its
// own TdmMain, which lends one connection of that definition from the pool and gives it back when destroyed.
// The module also holds the entity statements by name: the queries ("dsClients", ...) on which the services
// open their lists, and the update objects ("updClients", ...) with each entity's insert, modify and delete
// statements, which the entity units register at start-up.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "server/core/OVUserrights.h"

// The name of the service's connection definition.
inline constexpr const char* kOVConnectionDefName = "OVCONNECTION";

// The parameter lines of [database] of the settings file (empty name: the ini beside the program), one
// "Key=Value" per line:
//   "MSSQL": DriverID, Database (default "ov"), Server, User_Name, Password (unscrambled), OSAuthent=No;
//   "MYSQL": DriverID, Database (default "ov"), Server, User_Name, Password, Port (default "3306");
//   "SQLITE": DriverID, Database (the file; default "ov.sqlite"; a relative path counts from the settings
//   file's folder);
//   any other kind, also none: nothing;
// then "Pooled=true" when `pooled`. Also sets the connection description (OVDBGetConnectionDescription) and
// logs the lines with the password hidden.
std::string OVDBBuildConnectionString(const std::string& iniFileName, bool pooled);

// "MSSQL; Server: s; DB: d", "MYSQL; Server: s; DB: d; Port: p", "SQLITE; DB: file", or
// "!! Keine Datenbankverbindung !!" when no database kind is configured.
std::string OVDBGetConnectionDescription();

// The database file of an SQLite connection in [database] of the settings file; empty for the other kinds and
// for none.
std::string OVDBSqliteFile(const std::string& iniFileName);

// Checks at the service's start that the configured database is there to serve: an SQLite file must exist and
// hold tables (opening a missing one would make an empty file, on which every login fails). Throws
// std::runtime_error with the reason. The server kinds are not reached here: a server that is away at the start
// may be back for the first request.
void OVDBCheckDatabase(const std::string& iniFileName);

// Registers OVCONNECTION from the settings file when no definition of that name exists (a second call adds
// nothing). Logs the set-up framed by START and END lines.
void OVDBSetupConnectionDef(const std::string& iniFileName);

// The insert, modify and (soft) delete statements of one entity.
struct TOVUpdateObject {
  std::string InsertSQL;
  std::string ModifySQL;
  std::string DeleteSQL;
};

// The names of the module's queries and update objects.
const std::vector<std::string>& OVDataModuleQueryNames();
const std::vector<std::string>& OVDataModuleUpdateObjectNames();

// Registers the statements of an update object ("updClients"); the entity units call this at start-up.
// Throws std::invalid_argument for a name that is not one of OVDataModuleUpdateObjectNames().
void OVRegisterUpdateObject(std::string_view name, TOVUpdateObject statements);

// A named query of the module: its statement text and parameters, and the rows once opened.
struct TOVDataset {
  std::string SQL;
  platform::db::Params Params;
  platform::db::Query Result;
  bool Active = false;

  void Close() {
    Result = platform::db::Query();
    Active = false;
  }
};

class TdmMain {
 public:
  // Lends a connection of the definition. A failure is logged, not thrown: the module then exists without a
  // connection, and Connection() tries again and throws the database's message.
  TdmMain();
  explicit TdmMain(std::string definitionName);
  ~TdmMain();
  TdmMain(const TdmMain&) = delete;
  TdmMain& operator=(const TdmMain&) = delete;

  // The module's connection, opened (again) when it is not open. Throws platform::db::DbError.
  platform::db::Connection& Connection();
  bool Connected() const { return static_cast<bool>(connection_); }

  // The query of that name ("dsClients"); std::invalid_argument for an unknown name.
  TOVDataset& Dataset(std::string_view name);
  // The statements of that update object ("updClients"); std::invalid_argument for an unknown name,
  // std::logic_error when no entity registered them.
  const TOVUpdateObject& UpdateObject(std::string_view name) const;

 private:
  void Open();

  std::string definitionName_;
  platform::db::PooledConnection connection_;
  // The outcomes of the rights checks on the module's connection, for this request alone; declared after the
  // connection, so that they are gone before it returns to the pool.
  std::shared_ptr<TOVCheckedRights> checkedRights_ = OVNewCheckedRights();
  std::map<std::string, TOVDataset, std::less<>> datasets_;
};
