#include "db/DatabaseSetup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/db/Connection.h"
#include "common/OVPasswords.h"

namespace schema {
namespace {

using platform::db::Connection;
using platform::db::Params;
using platform::db::Value;

// A wall-clock time of the demo data in minutes since 1899-12-30 00:00: days, hours and minutes are all it needs.
using DemoMinute = std::int64_t;
// 24 × 60 = 1440 minutes; whole days in DemoMinute are multiples of it.
constexpr DemoMinute kMinutesPerDay = 24 * 60;

// Midnight of a day number, counted on the same origin as DemoMinute: day 2 starts at minute 2880.
constexpr DemoMinute DayStart(std::int64_t dayNumber) { return dayNumber * kMinutesPerDay; }

// Splits minutes into a day number and a minute of the day; seconds and the last field are always
// 0.
platform::db::DateTime ToDb(DemoMinute t) {
  // Floor division, so a negative time belongs to the day before: t = -1 gives day -((1 + 1439) /
  // 1440) = -1 and minute of day 1439, i.e. 23:59; t = 3000 gives day 2, minute 120, i.e. 02:00.
  const std::int64_t day = t >= 0 ? t / kMinutesPerDay : -((-t + kMinutesPerDay - 1) / kMinutesPerDay);
  const int minuteOfDay = static_cast<int>(t - day * kMinutesPerDay);
  const TCivilDate date = CivilFromDayNumber(day);
  return platform::db::DateTime{date.year, date.month, date.day, minuteOfDay / 60, minuteOfDay % 60, 0, 0};
}

// A reproducible pseudo-random sequence: the demo data is the same for the same day on every machine.
class Sequence {
 public:
  // Seed 0 gives state 1, not 0; a zero state would make next() return 0 forever, because every
  // xor-shift of 0 is 0.
  explicit Sequence(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  // Three xor-shift steps on the 64-bit state, returning the new state. The values depend only on
  // the seed and the number of calls, so inserting or removing any draw in CreateDemoData changes
  // every value drawn after it.
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // A value from 0 to n - 1 as the remainder of next(); n must be at least 1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends included: between(8, 11) is 8 + below(4), so 8, 9, 10 or 11.
  int between(int low, int high) { return low + below(high - low + 1); }

 private:
  std::uint64_t state_;
};

// Deterministic keys for demo rows: "{DE...-<kind>-<number>}", braces and upper-case hexadecimal digits.
std::string DemoGuid(int kind, int number) {
  // The formatted key has 38 characters, so 40 bytes hold it with its terminator. The number's low
  // 24 bits fill the first group, the kind's low 12 bits the fourth, and the whole number the
  // last, e.g. DemoGuid(22, 3) gives "{DE000003-0000-4000-8016-000000000003}".
  char text[40];
  std::snprintf(text, sizeof text, "{DE%06X-0000-4000-8%03X-%012X}", number & 0xFFFFFF, kind & 0xFFF,
                static_cast<unsigned>(number));
  return text;
}

// One INSERT statement text per table and column list, run with bound values; the connection prepares the
// text once and reuses it for every row.
class Inserter {
 public:
  // Builds the statement with named parameters that equal the column names: table users with
  // columns user_nr, persnr gives "INSERT INTO users (user_nr, persnr) VALUES (:user_nr,
  // :persnr)".
  Inserter(Connection& connection, std::string table, std::vector<std::string> columns)
      : connection_(connection), columns_(std::move(columns)) {
    std::string names;
    std::string values;
    for (const std::string& column : columns_) {
      if (!names.empty()) {
        names += ", ";
        values += ", ";
      }
      names += column;
      values += ":" + column;
    }
    sql_ = "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
  }

  // The values must come in the order of the column list; a count that differs throws
  // std::logic_error naming the statement, before anything runs.
  void operator()(std::vector<Value> values) {
    if (values.size() != columns_.size()) throw std::logic_error("demo data: wrong number of values for " + sql_);
    // The same Params object serves every row; clearing it first drops the previous row's
    // bindings.
    params_.clear();
    for (std::size_t i = 0; i < values.size(); ++i) params_.set(columns_[i], std::move(values[i]));
    connection_.execute(sql_, params_);
  }

 private:
  // A reference: an Inserter must not outlive the connection it was built with.
  Connection& connection_;
  std::vector<std::string> columns_;
  std::string sql_;
  Params params_;
};

// One demo team member; userNr is the row key, shortName the login and the start of the e-mail
// address.
struct DemoUser {
  std::string userNr;
  std::string shortName;
  std::string firstName;
  std::string lastName;
  std::string password;  // empty: no web login
  // Administrators get security level 9 and the Administrators group; the others get level 1 and
  // the time-recording group.
  bool admin;
  // Also the member's position in the team, 1 for the administrator up to the team size.
  int persnr;
};

struct DemoProject {
  std::string projectNr;
  std::string clientNr;
  std::vector<std::string> taskNrs;
  // Parallel to taskNrs: the same index names a task and its user, so both vectors always grow
  // together.
  std::vector<std::string> taskUserNrs;  // the user each task is assigned to
  // The entry (of the projects that hold records) that takes this project's bookings now: itself, or for a main
  // project, which has no time account, its first subproject.
  std::size_t bookedOn = 0;
};

}  // namespace

// Maps the connection's dialect onto this module's own enumeration.
Dialect DialectOf(const Connection& connection) {
  switch (connection.dialect()) {
    case platform::db::Dialect::SQLite: return Dialect::SQLite;
    case platform::db::Dialect::MySQL: return Dialect::MySQL;
    case platform::db::Dialect::MSSQL: return Dialect::MSSQL;
  }
  // Reached only for a value outside the three listed enumerators; it is then treated as SQLite.
  return Dialect::SQLite;
}

// With replace, every table in Tables() is dropped before any is created, walking the list from
// its end. Without replace, the creation statements meet whatever tables exist.
void CreateSchema(Connection& connection, bool replace) {
  const Dialect dialect = DialectOf(connection);
  // SQLite takes DDL inside a transaction, so a failed creation leaves no half schema behind.
  const bool transactional = dialect == Dialect::SQLite;
  std::optional<platform::db::Transaction> transaction;
  // Other dialects get no transaction, so a statement that fails there leaves the ones before it
  // in place.
  if (transactional) transaction.emplace(connection);
  if (replace) {
    const auto& tables = Tables();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) connection.execute(DropTableSql(dialect, *it));
  }
  for (const std::string& statement : SchemaStatements(dialect)) connection.execute(statement);
  // Only the SQLite path opened a transaction, so only it has one to commit.
  if (transaction) transaction->commit();
}

// A function-local static, built once on first use; CreateDemoData gives each of its 27 right keys
// to the time-recording group.
const std::vector<std::string>& DemoTimeRecordingRights() {
  static const std::vector<std::string> rights = {
      "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}",  // view time records
      "{C0065FAC-336C-4BC3-B332-0142E7CA2825}",  // edit time records
      "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}",  // add time records
      "{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}",  // delete time records
      "{B7408842-1B9D-4E3D-B95F-A0AE60D9201F}",  // start time records on projects
      "{503FA8A4-3F72-4405-8B7E-94D843537C08}",  // start time records on tasks
      "{8E8B55ED-2E21-4C03-923D-ADF737765737}",  // view clients
      "{2DCD7453-58BA-4440-83E8-3CA08B366BBE}",  // view projects
      "{E5573A42-083E-4E4E-9ACA-2C1F97982384}",  // view tasks
      "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}",  // edit tasks
      "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}",  // add tasks
      "{052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9}",  // see the task pool
      "{16B24BD3-6ED8-4CD0-9506-3814899C834E}",  // view notes
      "{AFA8E00F-D449-4F42-A8B0-4B9592173460}",  // edit notes
      "{87007CB1-302F-4505-9241-C16A685F6058}",  // add notes
      "{97454784-78A0-45E1-9337-8AB95575CBEE}",  // view history
      "{6FB29001-9BFA-49FD-ADF8-83964DCA798F}",  // add history
      "{ABC06B2B-D45E-420B-9919-D3029262D38E}",  // activities
      "{E84BD909-669E-4A9C-9B26-3638EFC531FC}",  // price groups
      "{509E215F-CE3B-40BE-9A21-9C5433B56F6C}",  // reports
      "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}",  // view documents
      "{6F4CDD8E-3620-445A-8F89-E5582A75B693}",  // view project items
      "{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}",  // edit project items
      "{8EE421EE-4802-4445-A4BF-BA4AD059E068}",  // add project items
      "{57D6299B-A147-4192-ACDC-4BDCA7DA8BD7}",  // view contacts
      "{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}",  // view text phrases
      "{330114F9-51D4-4BBB-98DC-113F6DCEC7D8}",  // view catalogue items
  };
  return rights;
}

// Dates are day numbers and DemoMinute values throughout. The same date and scale give the same
// rows, because the Sequence is seeded with the day number. A scale below 1 counts as 1.
DemoSummary CreateDemoData(Connection& connection, TCivilDate today, int scale) {
  const std::int64_t todayNumber = DayNumberFromCivil(today.year, today.month, today.day);
  // marker fills the reference columns that point at no row (no task, no price group, no deputy),
  // while noKey is a true NULL, used for the password of a member without login.
  const std::string marker = kEmptyMarkerGuid;
  const Value noKey = Value::null(platform::db::FieldType::Text);
  // Rows are stamped 740 days before today at 09:00 (day number minus 740, plus 540 minutes), ten
  // days before the oldest time record.
  const DemoMinute created = DayStart(todayNumber - 740) + 9 * 60;
  const Value createdAt = ToDb(created);
  DemoSummary summary;
  Sequence random(static_cast<std::uint64_t>(todayNumber));

  // The demo data (some 25 MB, each row with its keys and indexes) is written in one transaction. SQLite keeps the
  // original of every page a statement in it changes, in a temporary file unless told otherwise: a gigabyte of
  // writes in all. In memory, that copy takes one statement's pages. The connection's own setting is given back.
  struct StatementJournalInMemory {
    // The destructor needs the connection to give back the old setting.
    Connection& connection;
    const std::int64_t before;
    explicit StatementJournalInMemory(Connection& c)
        : connection(c), before(c.open("PRAGMA temp_store").value(0).asInt()) {
      connection.execute("PRAGMA temp_store=MEMORY");
    }
    // Runs after the transaction's destructor, because journalInMemory is declared before
    // transaction and locals are destroyed in reverse order.
    ~StatementJournalInMemory() {
      // A destructor must not throw; an exception here during unwinding would end the program.
      try {
        connection.execute("PRAGMA temp_store=" + std::to_string(before));
      } catch (const std::exception&) {
        // the connection keeps its temporary data in memory
      }
    }
  };
  std::optional<StatementJournalInMemory> journalInMemory;
  // Only SQLite has this setting; other connections are left as they are.
  if (DialectOf(connection) == Dialect::SQLite) journalInMemory.emplace(connection);

  // Every demo row is written inside this transaction; only the commit near the end makes them
  // last.
  platform::db::Transaction transaction(connection);

  // -- Users, groups and rights --
  std::vector<DemoUser> users = {
      {kDemoAdminUserNr, "admin", "Anna", "Admin", "admin", true, 1},
      {kDemoUserNr, "demo", "Dirk", "Demo", "demo", false, 2},
      {DemoGuid(1, 3), "mmueller", "Martina", "Müller", "", false, 3},
      {DemoGuid(1, 4), "jschmidt", "Jörg", "Schmidt", "", false, 4},
  };
  // Four members per scale step: scale 3 gives 12 members, the fixed four plus kollege5 to
  // kollege12.
  const int teamSize = 4 * std::max(scale, 1);
  // Starts at 5 because the first four members are fixed; DemoGuid(1, n) continues after
  // DemoGuid(1, 3) and DemoGuid(1, 4).
  for (int n = 5; n <= teamSize; ++n)
    users.push_back({DemoGuid(1, n), "kollege" + std::to_string(n), "Kollege", std::to_string(n), "", false, n});
  Inserter insertUser(connection, "users",
                      {"user_nr", "firstname", "lastname", "shortcut", "password", "email", "persnr", "admin", "active",
                       "securitylevel", "changepwonlogin", "loginmode", "mainworkgroup_nr", "pricegroup_nr", "hoursday",
                       "daysweek", "date_created", "creator_nr", "lastchange"});
  const std::string workgroupNr = kDemoWorkgroupNr;
  for (const DemoUser& u : users) {
    // Login mode 3 allows the web login; the colleagues without a password have no login at all.
    const int loginMode = u.password.empty() ? 0 : 3;
    // The hash takes the user's own key as its second argument, so the same password gives
    // different hashes for different users.
    insertUser({u.userNr, u.firstName, u.lastName, u.shortName,
                u.password.empty() ? noKey : Value(OVHashPassword(u.password, u.userNr)), u.shortName + "@demo.example",
                u.persnr, u.admin ? 1 : 0, 1, u.admin ? 9 : 1, 0, loginMode, workgroupNr, marker, 8.0, 5.0, createdAt,
                kDemoAdminUserNr, createdAt});
    // Only members with a password appear in the summary, with the password in plain text for the
    // program to print.
    if (!u.password.empty())
      summary.logins.push_back(
          {u.shortName, u.password, u.admin ? "administrator" : "time-recording user, workgroup Entwicklung"});
  }
  summary.users = static_cast<int>(users.size());

  Inserter insertGroup(connection, "usergroups",
                       {"usergroup_nr", "groupname", "description", "isdefault", "date_created", "lastchange"});
  // The group that DemoTimeRecordingRights' rights and the non-administrators' memberships refer
  // to.
  insertGroup({kDemoTimeRecordingGroupNr, "Zeiterfassung", "Rights of time-recording users", 0, createdAt, createdAt});
  Inserter insertGroupRight(connection, "usergrouprights",
                            {"usergroupright_nr", "usergroup_nr", "right_nr", "date_created", "lastchange"});
  // One running number per key kind; it is reset before each new kind that counts with it.
  int number = 0;
  for (const std::string& right : DemoTimeRecordingRights())
    insertGroupRight({DemoGuid(2, ++number), kDemoTimeRecordingGroupNr, right, createdAt, createdAt});

  Inserter insertMembership(connection, "userusergroups",
                            {"userusergroup_nr", "user_nr", "usergroup_nr", "date_created", "lastchange"});
  number = 0;
  // Two memberships per member, the default group and a role group: four members give eight rows,
  // numbered 1 to 8.
  for (const DemoUser& u : users) {
    insertMembership({DemoGuid(3, ++number), u.userNr, kDefaultUserGroup, createdAt, createdAt});
    insertMembership({DemoGuid(3, ++number), u.userNr, u.admin ? kAdministratorsGroup : kDemoTimeRecordingGroupNr,
                      createdAt, createdAt});
  }

  Inserter insertWorkgroup(connection, "workgroups",
                           {"workgroup_nr", "groupname", "description", "isdefault", "incharge_nr", "secondincharge_nr",
                            "shortcut", "secondinchargeactive", "date_created", "creator_nr", "lastchange"});
  // The one workgroup, marked as default; the loop below puts every member in it.
  insertWorkgroup({workgroupNr, "Entwicklung", "Development team", 1, kDemoAdminUserNr, marker, "ENT", 0, createdAt,
                   kDemoAdminUserNr, createdAt});
  Inserter insertWorkgroupUser(connection, "workgroupusers",
                               {"workgroupuser_nr", "workgroup_nr", "user_nr", "date_created", "lastchange"});
  number = 0;
  for (const DemoUser& u : users)
    insertWorkgroupUser({DemoGuid(4, ++number), workgroupNr, u.userNr, createdAt, createdAt});

  // -- Catalogues --
  const std::array<std::pair<const char*, const char*>, 3> projectTypes = {
      {{"Kundenprojekt", "Work for a client"}, {"Intern", "Internal work"}, {"Wartung", "Maintenance contract"}}};
  Inserter insertProjectType(
      connection, "projecttypes",
      {"projecttype_nr", "typename", "description", "icon", "active", "date_created", "lastchange"});
  std::vector<std::string> projectTypeNrs;
  // The project types keep this order: index 0 is client work, 1 internal, 2 maintenance, and the
  // projects below pick them by index.
  for (const auto& [name, description] : projectTypes) {
    projectTypeNrs.push_back(DemoGuid(5, static_cast<int>(projectTypeNrs.size()) + 1));
    insertProjectType({projectTypeNrs.back(), name, description, 0, 1, createdAt, createdAt});
  }

  struct Named {
    const char* name;
    const char* shortcut;
    int color;
  };
  const std::array<Named, 5> activities = {{{"Entwicklung", "DEV", 0x2E7D32},
                                            {"Beratung", "BER", 0x1565C0},
                                            {"Besprechung", "BSP", 0xF9A825},
                                            {"Reise", "RS", 0x6D4C41},
                                            {"Support", "SUP", 0xC62828}}};
  Inserter insertActivity(connection, "activities",
                          {"activity_nr", "activityname", "shortcut", "color", "active", "date_created", "lastchange"});
  std::vector<std::string> activityNrs;
  // activityNrs must hold five keys: each time record picks one with random.below(5).
  for (const Named& a : activities) {
    activityNrs.push_back(DemoGuid(6, static_cast<int>(activityNrs.size()) + 1));
    insertActivity({activityNrs.back(), a.name, a.shortcut, a.color, 1, createdAt, createdAt});
  }

  const std::array<const char*, 3> priceGroups = {"Standard", "Senior", "Wochenende"};
  Inserter insertPriceGroup(
      connection, "pricegroups",
      {"pricegroup_nr", "pricegroupname", "pricegroupid", "active", "date_created", "lastchange"});
  std::vector<std::string> priceGroupNrs;
  for (const char* name : priceGroups) {
    priceGroupNrs.push_back(DemoGuid(7, static_cast<int>(priceGroupNrs.size()) + 1));
    // pricegroupid is the 1-based position, read after the push: 1, 2, 3. Time records pick a
    // group with random.below(3).
    insertPriceGroup({priceGroupNrs.back(), name, static_cast<int>(priceGroupNrs.size()), 1, createdAt, createdAt});
  }

  Inserter insertTaskCategory(connection, "todocategory",
                              {"todocategory_nr", "categoryname", "color", "active", "lastchange"});
  // The third task of every subproject gets this category.
  const std::string bugCategory = DemoGuid(8, 1);
  insertTaskCategory({bugCategory, "Fehler", 0xC62828, 1, createdAt});
  insertTaskCategory({DemoGuid(8, 2), "Anforderung", 0x1565C0, 1, createdAt});

  Inserter insertProjectState(
      connection, "projectstates",
      {"projectstate_nr", "projectstatename", "projectstate_id", "active", "orderpos", "date_created", "lastchange"});
  insertProjectState({DemoGuid(9, 1), "Angebot", 100, 1, 1, createdAt, createdAt});
  insertProjectState({DemoGuid(9, 2), "Abnahme", 101, 1, 2, createdAt, createdAt});
  Inserter insertTaskState(
      connection, "taskstates",
      {"taskstate_nr", "taskstatename", "taskstate_id", "active", "orderpos", "date_created", "lastchange"});
  insertTaskState({DemoGuid(10, 1), "Review", 100, 1, 1, createdAt, createdAt});

  Inserter insertNoteCategory(connection, "notecategory",
                              {"notecategory_nr", "categoryname", "color", "active", "lastchange"});
  // The category of the kick-off note of each main project.
  const std::string noteCategory = DemoGuid(11, 1);
  insertNoteCategory({noteCategory, "Telefonat", 0x1565C0, 1, createdAt});

  Inserter insertUnit(connection, "itemunits",
                      {"itemunit_nr", "itemunitname", "shortcut", "active", "date_created", "lastchange"});
  const std::string unitPiece = DemoGuid(12, 1);
  // The travel unit, category and catalogue item are used again by the project item written at the
  // end.
  const std::string unitKm = DemoGuid(12, 2);
  insertUnit({unitPiece, "Stück", "Stk", 1, createdAt, createdAt});
  insertUnit({unitKm, "Kilometer", "km", 1, createdAt, createdAt});
  Inserter insertItemCategory(connection, "itemcategory",
                              {"itemcategory_nr", "itemcategoryname", "color", "date_created", "lastchange"});
  const std::string categoryMaterial = DemoGuid(13, 1);
  const std::string categoryTravel = DemoGuid(13, 2);
  insertItemCategory({categoryMaterial, "Material", 0, createdAt, createdAt});
  insertItemCategory({categoryTravel, "Reisekosten", 0, createdAt, createdAt});
  Inserter insertCatalogItem(
      connection, "catalogitems",
      {"catalogitem_nr", "itemname", "itemnumber", "quantity", "price_payable", "price_accountable", "itemcategory_nr",
       "itemunit_nr", "active", "accountable", "vatpercentage", "date_created", "lastchange"});
  const std::string catalogCable = DemoGuid(14, 1);
  const std::string catalogKm = DemoGuid(14, 2);
  insertCatalogItem({catalogCable, "Netzwerkkabel", 1001, 1, 4.5, 9.9, categoryMaterial, unitPiece, 1, 1, 19.0,
                     createdAt, createdAt});
  insertCatalogItem(
      {catalogKm, "Fahrtkosten", 2001, 1, 0.3, 0.5, categoryTravel, unitKm, 1, 1, 19.0, createdAt, createdAt});

  Inserter insertFolder(connection, "documentfolders",
                        {"documentfolder_nr", "foldername", "date_created", "lastchange"});
  insertFolder({DemoGuid(15, 1), "Verträge", createdAt, createdAt});
  insertFolder({DemoGuid(15, 2), "Protokolle", createdAt, createdAt});

  Inserter insertPhrase(
      connection, "textphrases",
      {"textphrase_nr", "shortcut", "textphrase", "groupid", "active", "isglobal", "date_created", "lastchange"});
  insertPhrase({DemoGuid(16, 1), "bspr", "Besprechung mit dem Kunden", 0, 1, 1, createdAt, createdAt});
  insertPhrase({DemoGuid(16, 2), "fehl", "Fehleranalyse und Korrektur", 0, 1, 1, createdAt, createdAt});

  // -- Clients, projects with subprojects, tasks --
  const std::array<const char*, 5> clientNames = {"Müller Maschinenbau GmbH", "Schneider Logistik AG",
                                                  "Becker & Söhne KG", "Stadtwerke Nordheim", "Eigene Firma"};
  // Cycled by client index: clients 0 to 4 get cities 0, 1, 2, 0, 1.
  const std::array<const char*, 3> cities = {"Nordheim", "Südstadt", "Weststedt"};
  Inserter insertClient(
      connection, "clients",
      {"client_nr", "clientname", "info", "clientid", "active", "hasvat", "securitylevel", "created_workgroup_nr",
       "currency_lcid", "date_created", "creator_nr", "lastchange", "lastchangeby_nr"});
  Inserter insertContact(connection, "contacts",
                         {"contact_nr", "client_nr", "contacttype", "name", "firstname", "active", "email1", "phone1",
                          "city", "salutation", "date_created", "creator_nr", "lastchange"});
  Inserter insertProject(
      connection, "projects",
      {"project_nr",     "client_nr",         "parent_project_nr", "projectname",   "projectnumber",
       "projecttype_nr", "subprojectorder",   "minutesestimated",  "state",         "priority",
       "timeaccount",    "accountmode",       "teamproject",       "securitylevel", "created_workgroup_nr",
       "user_nr",        "secondincharge_nr", "startdate",         "date_created",  "creator_nr",
       "lastchange",     "lastchangeby_nr"});
  Inserter insertWorkgroupProject(
      connection, "workgroupprojects",
      {"workgroupproject_nr", "workgroup_nr", "project_nr", "creator_nr", "date_created", "lastchange"});
  Inserter insertTask(connection, "todo",
                      {"todo_nr", "project_nr", "user_nr", "todocategory_nr", "text", "comment", "priority", "progress",
                       "todonumber", "taskstate", "donedate", "textformat", "istemplate", "date_created", "creator_nr",
                       "lastchange", "lastchangeby_nr"});
  const Value notDone = Value::null(platform::db::FieldType::DateTime);
  Inserter insertNote(connection, "notes",
                      {"note_nr", "subject", "text", "contactname", "notecategory_nr", "client_nr", "project_nr",
                       "todo_nr", "date_created", "creator_nr", "lastchange"});

  const std::array<const char*, 4> mainProjectNames = {"Einführung ERP", "Webportal", "Wartungsvertrag", "Schulung"};
  const std::array<const char*, 3> subProjectNames = {"Konzeption", "Umsetzung", "Abnahme"};
  const std::array<const char*, 4> taskSubjects = {"Anforderungen klären", "Datenmodell anlegen", "Tests schreiben",
                                                   "Dokumentation"};
  // Ordered so that each main project comes right before its three subprojects.
  std::vector<DemoProject> bookable;  // the projects that hold time records: subprojects, and main projects before them
  int projectNumber = 0;
  int taskNumber = 0;
  // Five clients; four get two main projects and the last one, so 9 main projects, 27 subprojects,
  // 36 bookable entries and 81 tasks.
  for (std::size_t c = 0; c < clientNames.size(); ++c) {
    const std::string clientNr = DemoGuid(20, static_cast<int>(c) + 1);
    insertClient({clientNr, clientNames[c], "Demo client", static_cast<int>(c) + 1, 1, 1, 0, workgroupNr, 1031,
                  createdAt, kDemoAdminUserNr, createdAt, kDemoAdminUserNr});
    ++summary.clients;
    for (int k = 0; k < 2; ++k) {
      // Two contacts per client, numbered 1 to 10 over all clients: client 2, contact k = 1 gives
      // 6.
      const int contactNo = static_cast<int>(c) * 2 + k + 1;
      insertContact({DemoGuid(21, contactNo), clientNr, 0, k == 0 ? "Weber" : "Fischer", k == 0 ? "Petra" : "Lars", 1,
                     "kontakt" + std::to_string(contactNo) + "@client.example",
                     "+49 30 1234" + std::to_string(contactNo), cities[c % cities.size()], k == 0 ? 2 : 1, createdAt,
                     kDemoAdminUserNr, createdAt});
    }
    // Two main projects per client, each with subprojects; the internal company gets one main project.
    const int mainCount = c + 1 == clientNames.size() ? 1 : 2;
    for (int m = 0; m < mainCount; ++m) {
      const std::string mainNr = DemoGuid(22, ++projectNumber);
      // Names rotate with client and position: client 1, m = 1 takes index 2, "Wartungsvertrag".
      const char* mainName = mainProjectNames[(c + static_cast<std::size_t>(m)) % mainProjectNames.size()];
      // The internal company takes the internal type; other clients take client work for their
      // first main project and maintenance for the second.
      const std::string typeNr = c + 1 == clientNames.size() ? projectTypeNrs[1] : projectTypeNrs[m == 1 ? 2 : 0];
      // A main project names itself as its parent; subprojects name the main project.
      insertProject({mainNr,
                     clientNr,
                     mainNr,
                     mainName,
                     "P" + std::to_string(1000 + projectNumber),
                     typeNr,
                     0,
                     6000,
                     0,
                     1,
                     0,  // a main project with subprojects has no time account of its own; its records came before
                     c + 1 == clientNames.size() ? 0 : 2,
                     0,
                     0,
                     workgroupNr,
                     kDemoAdminUserNr,
                     marker,
                     createdAt,
                     createdAt,
                     kDemoAdminUserNr,
                     createdAt,
                     kDemoAdminUserNr});
      // The workgroup link shares the project's running number, so its key number equals the
      // project's.
      insertWorkgroupProject(
          {DemoGuid(23, projectNumber), workgroupNr, mainNr, kDemoAdminUserNr, createdAt, createdAt});
      // One kick-off note per main project, linked to its client and to no task.
      insertNote({DemoGuid(24, projectNumber), std::string("Kick-off ") + mainName, "Ziele und Termine besprochen.",
                  "Petra Weber", noteCategory, clientNr, mainNr, marker, createdAt, kDemoAdminUserNr, createdAt});
      ++summary.projects;
      // The main project lands at index k = bookable.size() before the push, and its first
      // subproject is pushed next at k + 1, which bookedOn names.
      bookable.push_back({mainNr, clientNr, {}, {}, bookable.size() + 1});
      for (std::size_t s = 0; s < subProjectNames.size(); ++s) {
        const std::string subNr = DemoGuid(22, ++projectNumber);
        insertProject({subNr,
                       clientNr,
                       mainNr,
                       subProjectNames[s],
                       "P" + std::to_string(1000 + projectNumber),
                       typeNr,
                       static_cast<int>(s) + 1,
                       2000,
                       0,
                       1,
                       1,
                       c + 1 == clientNames.size() ? 0 : 2,
                       s == 1 ? 1 : 0,
                       0,
                       workgroupNr,
                       kDemoAdminUserNr,
                       kDemoUserNr,
                       createdAt,
                       createdAt,
                       kDemoAdminUserNr,
                       createdAt,
                       kDemoAdminUserNr});
        insertWorkgroupProject(
            {DemoGuid(23, projectNumber), workgroupNr, subNr, kDemoAdminUserNr, createdAt, createdAt});
        ++summary.projects;
        // A subproject books on itself: bookable.size() is the index it gets when pushed below, as
        // nothing is pushed in between.
        DemoProject project{subNr, clientNr, {}, {}, bookable.size()};
        for (int t = 0; t < 3; ++t) {
          const std::string taskNr = DemoGuid(25, ++taskNumber);
          // One task in three, on average, is done; the draws here and in the braced list below
          // run left to right, which the language guarantees for braced initializer lists, so the
          // data stays reproducible.
          const bool done = random.below(3) == 0;
          // Owners rotate through the team by task number: with four members, task 1 goes to
          // users[1] and task 4 to users[0]; so the scale changes who owns which task.
          insertTask({taskNr, subNr, users[static_cast<std::size_t>(taskNumber) % users.size()].userNr,
                      t == 2 ? bugCategory : marker,
                      taskSubjects[static_cast<std::size_t>(taskNumber) % taskSubjects.size()],
                      "Beschreibung der Aufgabe " + std::to_string(taskNumber), random.below(3), done ? 100 : 30,
                      taskNumber, done ? 6 : 2,
                      // A done task (state 6) has its done date, an open one none, as the tasks service keeps them.
                      done ? ToDb(DayStart(todayNumber - 1 - taskNumber % 30) + 17 * 60) : notDone, 2, 0, createdAt,
                      kDemoAdminUserNr, createdAt, kDemoAdminUserNr});
          // Key and owner are pushed together, keeping taskNrs and taskUserNrs parallel.
          project.taskNrs.push_back(taskNr);
          project.taskUserNrs.push_back(users[static_cast<std::size_t>(taskNumber) % users.size()].userNr);
          ++summary.tasks;
        }
        bookable.push_back(std::move(project));
      }
    }
  }
  // A template task: not a real task, and numbering skips it although its number is the highest.
  insertTask({DemoGuid(25, 999), bookable.front().projectNr, marker, marker, "Vorlage: Monatsabschluss", "Template", 0,
              0, 9999, 0, notDone, 2, 1, createdAt, kDemoAdminUserNr, createdAt, kDemoAdminUserNr});

  // -- Assignments and time records --
  // Everybody works on every project; the totals below are per user and project. Records older than
  // kBilledAfterDays are billed; among them are the main projects' own, from before their subprojects took the
  // bookings. The open ones lie on projects that take bookings, so that each user's last project is one his timer
  // starts on.
  constexpr int kBilledAfterDays = 60;
  // Keyed by user and project; these totals fill userprojects after the records.
  std::map<std::pair<std::string, std::string>, std::int64_t> userProjectMinutes;
  std::map<std::string, std::int64_t> projectMinutes;
  std::map<std::string, std::int64_t> taskMinutes;

  Inserter insertTime(connection, "times",
                      {"times_nr",
                       "project_nr",
                       "client_nr",
                       "user_nr",
                       "todo_nr",
                       "itemdate",
                       "fromtime",
                       "tilltime",
                       "minutesneeded",
                       "minutespause",
                       "manualentry",
                       "state",
                       "timezonename",
                       "fulltimestampmode",
                       "tilltimebeforerounding",
                       "comment",
                       "location",
                       "gps_latitude_start",
                       "gps_longitude_start",
                       "activity_nr",
                       "pricegroup_nr",
                       "date_created",
                       "creator_nr",
                       "lastchange",
                       "lastchangeby_nr"});
  const std::array<const char*, 6> comments = {
      "Umsetzung", "Abstimmung mit dem Kunden", "Fehlerbehebung", "Code-Review", "Dokumentation", "Telefonat"};
  const std::array<const char*, 3> locations = {"Büro", "Homeoffice", "Beim Kunden"};
  std::int64_t timeNumber = 0;
  // From 730 days before today down to yesterday; today itself gets no records.
  for (int dayOffset = 730; dayOffset >= 1; --dayOffset) {
    const std::int64_t dayNumber = todayNumber - dayOffset;
    const DemoMinute day = DayStart(dayNumber);
    // Day number 0 is a Saturday, so it gives (0 + 5) % 7 = 5 and is skipped; day number 2 gives
    // 0, a Monday.
    const std::int64_t weekday = (dayNumber + 5) % 7;  // 0 = Monday (1899-12-30 was a Saturday)
    if (weekday >= 5) continue;
    const Value itemDate = ToDb(day);
    for (const DemoUser& u : users) {
      // Each member starts between 07:30 and 08:30, in steps of 15 minutes.
      DemoMinute at = day + 7 * 60 + 30 + 15 * random.below(5);
      // Eight to eleven records per member and weekday.
      const int records = random.between(8, 11);
      for (int r = 0; r < records; ++r) {
        // Drawn from all 36 entries, main projects included.
        const DemoProject& drawn = bookable[static_cast<std::size_t>(random.below(static_cast<int>(bookable.size())))];
        // Within the last 60 days the record moves to the entry that takes bookings now: a main
        // project's first subproject, a subproject itself.
        const DemoProject& project = dayOffset > kBilledAfterDays ? drawn : bookable[drawn.bookedOn];
        // 30 to 70 minutes: 15 × (2 to 4) plus 5 × (0 to 2); 3 and 2 give 55.
        const int minutes = 15 * random.between(2, 4) + 5 * random.below(3);
        const DemoMinute till = at + minutes;
        std::string taskNr = marker;
        // Main projects have no tasks, so their records never get one; otherwise two draws in
        // three look for a task.
        if (!project.taskNrs.empty() && random.below(3) != 0) {
          // A record lies on a task of its user (the service refuses others' tasks to a user who cannot see
          // them): the drawn task when it is his, else the next of his tasks in the project, else none.
          const auto drawn = static_cast<std::size_t>(random.below(static_cast<int>(project.taskNrs.size())));
          // Walks the tasks from the drawn one, wrapping around: with three tasks and 2 drawn, it
          // tries 2, 0, 1.
          for (std::size_t i = 0; i < project.taskNrs.size(); ++i) {
            const std::size_t t = (drawn + i) % project.taskNrs.size();
            if (project.taskUserNrs[t] == u.userNr) {
              taskNr = project.taskNrs[t];
              break;
            }
          }
        }
        // Records older than 60 days always get state 2; newer ones get 0 or 1.
        const int state = dayOffset > kBilledAfterDays ? 2 : random.below(2);
        const int location = random.below(static_cast<int>(locations.size()));
        // The braced list evaluates its draws left to right, so their order is fixed. The end time
        // also stands as the time before rounding, the creation time and the last change; only
        // records at location 2 get coordinates.
        insertTime({DemoGuid(30, static_cast<int>(++timeNumber)),
                    project.projectNr,
                    project.clientNr,
                    u.userNr,
                    taskNr,
                    itemDate,
                    ToDb(at),
                    ToDb(till),
                    minutes,
                    0,
                    random.below(4) == 0 ? 1 : 0,
                    state,
                    "Europe/Berlin",
                    0,
                    ToDb(till),
                    comments[static_cast<std::size_t>(random.below(static_cast<int>(comments.size())))],
                    locations[static_cast<std::size_t>(location)],
                    location == 2 ? 52.52 : 0.0,
                    location == 2 ? 13.405 : 0.0,
                    activityNrs[static_cast<std::size_t>(random.below(5))],
                    priceGroupNrs[static_cast<std::size_t>(random.below(3))],
                    ToDb(till),
                    u.userNr,
                    ToDb(till),
                    u.userNr});
        userProjectMinutes[{u.userNr, project.projectNr}] += minutes;
        projectMinutes[project.projectNr] += minutes;
        // Records without a task add to the user's and project's totals but to no task's.
        if (taskNr != marker) taskMinutes[taskNr] += minutes;
        summary.totalMinutes += minutes;
        // The next record starts 0 to 15 minutes after this one ends, in steps of 5.
        at = till + 5 * random.below(4);
      }
    }
  }
  summary.timeRecords = timeNumber;

  // A row for every member and every bookable project, with zero minutes where the member has no
  // record on it: four members give 144 rows.
  Inserter insertUserProject(
      connection, "userprojects",
      {"userproject_nr", "user_nr", "project_nr", "menuitem", "minutesneeded", "progress", "submenu", "pricegroup_nr",
       "favouritecounter", "date_created", "creator_nr", "lastchange"});
  number = 0;
  for (const DemoUser& u : users) {
    for (const DemoProject& project : bookable) {
      const auto it = userProjectMinutes.find({u.userNr, project.projectNr});
      insertUserProject({DemoGuid(31, ++number), u.userNr, project.projectNr, 0,
                         it == userProjectMinutes.end() ? std::int64_t{0} : it->second, 0, 0, marker,
                         number % 7 == 0 ? 1 : 0, createdAt, kDemoAdminUserNr, createdAt});
    }
  }
  // One UPDATE per project and task that holds records; the others keep the values they were
  // inserted with.
  for (const auto& [projectNr, minutes] : projectMinutes)
    connection.execute("UPDATE projects SET minutesneeded = :minutes WHERE project_nr = :project_nr",
                       Params{{"minutes", minutes}, {"project_nr", projectNr}});
  for (const auto& [taskNr, minutes] : taskMinutes)
    connection.execute("UPDATE todo SET minutesneeded = :minutes WHERE todo_nr = :todo_nr",
                       Params{{"minutes", minutes}, {"todo_nr", taskNr}});

  // A history entry and a project item on the first bookable subproject, for the lists that show them.
  connection.execute(
      "INSERT INTO history (history_nr, project_nr, user_nr, itemdate, text, todo_nr, times_nr, date_created, "
      "creator_nr, lastchange) VALUES (:history_nr, :project_nr, :user_nr, :itemdate, :text, :todo_nr, :times_nr, "
      ":date_created, :creator_nr, :lastchange)",
      Params{{"history_nr", DemoGuid(32, 1)},
             {"project_nr", bookable[1].projectNr},
             {"user_nr", kDemoUserNr},
             {"itemdate", ToDb(DayStart(todayNumber - 3))},
             {"text", "Konzept abgestimmt"},
             {"todo_nr", marker},
             {"times_nr", marker},
             {"date_created", createdAt},
             {"creator_nr", kDemoUserNr},
             {"lastchange", createdAt}});
  connection.execute(
      "INSERT INTO projectitems (projectitem_nr, project_nr, client_nr, user_nr, catalogitem_nr, itemdate, "
      "projectitemname, accountable, quantity, price_accountable, price_payable, itemunit_nr, itemcategory_nr, "
      "vatpercentage, currency_lcid, date_created, creator_nr) VALUES (:projectitem_nr, :project_nr, :client_nr, "
      ":user_nr, :catalogitem_nr, :itemdate, :projectitemname, 1, :quantity, :price_accountable, :price_payable, "
      ":itemunit_nr, :itemcategory_nr, 19, 1031, :date_created, :creator_nr)",
      Params{{"projectitem_nr", DemoGuid(33, 1)},
             {"project_nr", bookable[1].projectNr},
             {"client_nr", bookable[1].clientNr},
             {"user_nr", kDemoUserNr},
             {"catalogitem_nr", catalogKm},
             {"itemdate", ToDb(DayStart(todayNumber - 2))},
             {"projectitemname", "Fahrtkosten"},
             {"quantity", 42.0},
             {"price_accountable", 0.5},
             {"price_payable", 0.3},
             {"itemunit_nr", unitKm},
             {"itemcategory_nr", categoryTravel},
             {"date_created", createdAt},
             {"creator_nr", kDemoUserNr}});

  // The system table's name is quoted for the dialect; with no WHERE clause, every row of it gets
  // the demo flag and the settings.
  connection.execute(
      "UPDATE " + QuoteIdentifier(DialectOf(connection), "system") + " SET isdemodb = 1, settings = :settings",
      Params{{"settings", std::string("[Config]\r\nKundenAktiv=1\r\nPasswordMinimumLength=4\r\n")}});
  // Only now are the demo rows kept; an exception before this point leaves this function without
  // the commit.
  transaction.commit();
  // InnoDB samples its statistics in the background after bulk changes; until then the planner believes
  // the tables nearly empty and joins the lists in the worst order.
  if (DialectOf(connection) == Dialect::MySQL)
    for (const char* table : {"times", "projects", "todo", "clients", "users", "userprojects"})
      connection.open(std::string("ANALYZE TABLE ") + table);
  // The counts, total minutes and logins that the caller prints.
  return summary;
}

}  // namespace schema
