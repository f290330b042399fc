// The access world of the guard tests: who may see and change which records, seeded into a test's database.
//
//   users        ADMIN / admin1   administrator (users.admin = 1)
//                SEER  / seer1    every entity right and every visibility right, workgroup 1
//                PLAIN / plain1   the entity rights without any visibility right, workgroup 1
//                OTHER / other1   the entity rights without any visibility right, workgroup 2
//   clients      open (security level 0), secret (security level 5)
//   projects     shared (open client; PLAIN, SEER and OTHER assigned; workgroups 1 and 2)
//                other  (open client; OTHER assigned; workgroup 2)
//                secret (secret client, security level 5; PLAIN and OTHER assigned; workgroup 1)
//   records      for each entity of kAccessEntities three records: PLAIN's on the shared project (inside
//                PLAIN's lists), OTHER's on the other project (outside PLAIN's, inside SEER's lists) and PLAIN's
//                on the secret project (outside every list but the administrator's: its level is above 0).
//                The tasks outside PLAIN's lists keep their body in a text format of its own (1), the own
//                task in plain text (2).
//
// Tests of any controller (REST, JSON-RPC) seed it into their database and log the users in; the
// workgroup mode (0 or 1) is the system's, read at login.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "tests/support/Keys.h"

namespace accesstest {

inline const std::string kAdmin = ovtest::Key('A', 101);
inline const std::string kSeer = ovtest::Key('A', 102);
inline const std::string kPlain = ovtest::Key('A', 103);
inline const std::string kOther = ovtest::Key('A', 104);
inline const std::string kWorkgroup1 = ovtest::Key('B', 101);
inline const std::string kWorkgroup2 = ovtest::Key('B', 102);
inline const std::string kClientOpen = ovtest::Key('C', 101);
inline const std::string kClientSecret = ovtest::Key('C', 102);
inline const std::string kProjectShared = ovtest::Key('E', 101);
inline const std::string kProjectOther = ovtest::Key('E', 102);
inline const std::string kProjectSecret = ovtest::Key('E', 103);

// A user of the world and his password.
struct TAccessUser {
  const char* name;
  const char* password;
  std::string key;
};
const std::vector<TAccessUser>& AccessUsers();

// Which of the three records of an entity.
enum class Placement { Own, Other, Secret };

// A seeded record.
struct TAccessRecord {
  std::string key;
  std::string owner;
  std::string project;
  Placement placement;
  // Its text (subject, comment, name or title), different for every record: what shows it in a print or
  // an export.
  std::string text;
};

// An entity of the world: its REST route, the key field of its answers and its three records.
struct TAccessEntity {
  const char* name;      // "tasks"
  const char* route;     // "/api/tasks"
  const char* keyField;  // key of its list rows and objects, as the answers name it
  std::vector<TAccessRecord> records;
  // The record in this placement.
  const TAccessRecord& Record(Placement placement) const;
};
// Tasks, time records, history, project items and documents.
const std::vector<TAccessEntity>& AccessEntities();
const TAccessEntity& AccessEntity(const std::string& name);

// Seeds users, rights, workgroups, clients, projects, assignments and the records into a fresh schema.
void SeedAccessWorld(platform::db::Connection& connection);
// The system's workgroup mode (0 off, 1 several workgroups per user); it reaches a session at login.
void SetWorkgroupMode(platform::db::Connection& connection, int mode);

}  // namespace accesstest
