#include "db/Schema.h"

#include "db/Userrights.h"
#include "platform/base/Text.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <stdexcept>

namespace schema {
namespace {

// ---- Column builders: one short word per column type keeps the table list readable. ----

Column Make(std::string name, ColumnType type, int size = 0) {
  Column c;
  c.name = std::move(name);
  c.type = type;
  c.size = size;
  return c;
}
Column Guid(std::string name) { return Make(std::move(name), ColumnType::Guid); }
Column Text(std::string name, int size = 255) { return Make(std::move(name), ColumnType::Text, size); }
Column Memo(std::string name) { return Make(std::move(name), ColumnType::Memo); }
Column Int(std::string name) { return Make(std::move(name), ColumnType::Integer); }
Column Big(std::string name) { return Make(std::move(name), ColumnType::BigInt); }
Column Flag(std::string name) { return Make(std::move(name), ColumnType::Flag); }
Column Real(std::string name) { return Make(std::move(name), ColumnType::Float); }
Column Money(std::string name) { return Make(std::move(name), ColumnType::Currency); }
Column Time(std::string name) { return Make(std::move(name), ColumnType::DateTime); }
Column Bytes(std::string name) { return Make(std::move(name), ColumnType::Blob); }

Column NotNull(Column c) {
  c.notNull = true;
  return c;
}
Column Default(Column c, std::string literal) {
  c.defaultKind = DefaultKind::Literal;
  c.defaultLiteral = std::move(literal);
  return c;
}
Column DefaultNow(Column c) {
  c.defaultKind = DefaultKind::CurrentTime;
  return c;
}
// Running minute totals are added to with "minutesneeded = minutesneeded + :m": NULL would swallow them.
Column Minutes(std::string name) { return NotNull(Default(Int(std::move(name)), "0")); }
// References that inner joins follow point at the marker row when they point at nothing.
Column MarkerRef(std::string name) { return Default(Guid(std::move(name)), std::string("'") + kEmptyMarkerGuid + "'"); }

using Columns = std::vector<Column>;

void Append(Columns& to, const Columns& more) { to.insert(to.end(), more.begin(), more.end()); }

// Creation and change stamps and the soft-delete mark that nearly every entity table carries.
// `date_created` defaults to the current time: several writers (time records) never set it.
Columns Audit() {
  return {DefaultNow(Time("date_created")), Guid("creator_nr"), Time("lastchange"),
          Guid("lastchangeby_nr"),          Time("storniert"),  Guid("storniertvon_nr")};
}

Columns UserDefined(int count) {
  Columns columns;
  for (int i = 1; i <= count; ++i) columns.push_back(Text("userdefined" + std::to_string(i)));
  return columns;
}

Table MakeTable(std::string name, Columns columns, std::vector<Index> indexes = {}) {
  Table table;
  table.name = std::move(name);
  table.primaryKey = columns.front().name;
  columns.front().notNull = true;
  table.columns = std::move(columns);
  table.indexes = std::move(indexes);
  return table;
}

Index On(std::vector<std::string> columns) { return Index{std::move(columns), false, {}}; }
Index Named(std::string name, std::vector<std::string> columns) {
  return Index{std::move(columns), false, std::move(name)};
}

std::vector<Table> BuildTables() {
  std::vector<Table> t;

  // -- Installation --
  t.push_back(MakeTable("system", {Guid("system_nr"), Guid("database_nr"), Int("patchlevel"),
                                   Default(Int("workgroupmode"), "0"), Default(Flag("isdemodb"), "0"),
                                   Default(Int("dblanguageid"), "0"), Memo("settings"), Time("lastchange")}));

  // -- Users, rights and groups --
  {
    Columns c = {Guid("user_nr"),
                 Text("firstname", 200),
                 Text("lastname", 200),
                 Text("shortcut", 100),
                 Text("password", 255),
                 Text("email"),
                 Int("persnr"),
                 Default(Flag("admin"), "0"),
                 Default(Flag("active"), "1"),
                 Default(Int("securitylevel"), "0"),
                 Default(Flag("changepwonlogin"), "0"),
                 Default(Int("loginmode"), "0"),
                 MarkerRef("mainworkgroup_nr"),
                 Text("title", 100),
                 Text("nickname", 200),
                 MarkerRef("pricegroup_nr"),
                 Text("costcenter", 100),
                 Real("hoursday"),
                 Real("daysweek"),
                 Time("lastlogin"),
                 Text("logincomputer")};
    Append(c, Audit());
    t.push_back(MakeTable("users", c, {On({"shortcut"}), On({"persnr"})}));
  }
  {
    Columns c = {Guid("usergroup_nr"), Text("groupname", 200), Text("description"), Default(Int("isdefault"), "0")};
    Append(c, Audit());
    t.push_back(MakeTable("usergroups", c));
  }
  {
    Columns c = {Guid("userusergroup_nr"), Guid("user_nr"), Guid("usergroup_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("userusergroups", c, {On({"user_nr", "usergroup_nr"}), On({"usergroup_nr"})}));
  }
  {
    Columns c = {Guid("right_nr"), Text("rightname"), Text("rightgroup", 100), Text("description")};
    Append(c, Audit());
    t.push_back(MakeTable("rights", c));
  }
  {
    Columns c = {Guid("usergroupright_nr"), Guid("usergroup_nr"), Guid("right_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("usergrouprights", c, {On({"usergroup_nr", "right_nr"}), On({"right_nr"})}));
  }
  {
    Columns c = {Guid("workgroup_nr"),
                 Text("groupname", 200),
                 Text("description"),
                 Default(Int("isdefault"), "0"),
                 Guid("incharge_nr"),
                 Guid("secondincharge_nr"),
                 Text("shortcut", 100),
                 Text("costcenter", 100),
                 Default(Int("secondinchargeactive"), "0"),
                 Time("date_secondinchargeactive_from"),
                 Time("date_secondinchargeactive_till")};
    Append(c, Audit());
    t.push_back(MakeTable("workgroups", c, {On({"incharge_nr"}), On({"secondincharge_nr"})}));
  }
  {
    Columns c = {Guid("workgroupuser_nr"), Guid("workgroup_nr"), Guid("user_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("workgroupusers", c, {On({"user_nr", "workgroup_nr"}), On({"workgroup_nr"})}));
  }
  {
    Columns c = {Guid("workgroupproject_nr"), Guid("workgroup_nr"), Guid("project_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("workgroupprojects", c, {On({"project_nr", "workgroup_nr"}), On({"workgroup_nr"})}));
  }

  // -- Catalogues (look-up tables) --
  {
    Columns c = {Guid("projecttype_nr"), Text("typename", 200), Text("description"), Default(Int("icon"), "0"),
                 Default(Flag("active"), "1")};
    Append(c, Audit());
    t.push_back(MakeTable("projecttypes", c));
  }
  for (const char* which : {"project", "task"}) {
    std::string w = which;
    Columns c = {
        Guid(w + "state_nr"), Text(w + "statename", 200),   Int(w + "state_id"),       Text("comment"),
        Int("readonly"),      Default(Flag("active"), "1"), Default(Int("icon"), "0"), Default(Int("orderpos"), "0")};
    Append(c, Audit());
    t.push_back(MakeTable(w + "states", c));
  }
  {
    Columns c = {Guid("notecategory_nr"), Text("categoryname", 200), Text("comment"), Default(Int("color"), "0"),
                 Default(Flag("active"), "1")};
    Append(c, Audit());
    t.push_back(MakeTable("notecategory", c));
  }
  {
    Columns c = {Guid("todocategory_nr"), Text("categoryname", 200), Text("comment"), Default(Int("color"), "0"),
                 Default(Flag("active"), "1")};
    Append(c, Audit());
    t.push_back(MakeTable("todocategory", c));
  }
  {
    Columns c = {Guid("userfield_nr"), Text("tablename", 100), Memo("fields")};
    Append(c, Audit());
    t.push_back(MakeTable("userfields", c, {On({"tablename"})}));
  }
  {
    Columns c = {Guid("itemunit_nr"), Text("itemunitname", 200), Text("shortcut", 50), Default(Flag("active"), "1")};
    Append(c, Audit());
    t.push_back(MakeTable("itemunits", c));
  }
  {
    // The item-category services name this table both `itemcategory` and `itemcategories`; the database
    // has one table, `itemcategory`, which every statement of the system uses.
    Columns c = {Guid("itemcategory_nr"), Text("itemcategoryname", 200), Default(Int("color"), "0")};
    Append(c, Audit());
    t.push_back(MakeTable("itemcategory", c));
  }
  {
    Columns c = {Guid("documentfolder_nr"), Text("foldername", 200)};
    Append(c, Audit());
    t.push_back(MakeTable("documentfolders", c));
  }
  {
    Columns c = {Guid("activity_nr"), Text("activityname", 200), Text("shortcut", 50), Default(Int("color"), "0"),
                 Default(Flag("active"), "1")};
    Append(c, Audit());
    t.push_back(MakeTable("activities", c));
  }
  {
    Columns c = {Guid("pricegroup_nr"), Text("pricegroupname", 200), Int("pricegroupid"), Default(Flag("active"), "1"),
                 Memo("comment"),       Guid("workgroup_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("pricegroups", c));
  }
  {
    Columns c = {Guid("textphrase_nr"),        Text("shortcut", 100),        Memo("textphrase"),
                 Default(Int("groupid"), "0"), Default(Flag("active"), "1"), Default(Flag("isglobal"), "0")};
    Append(c, Audit());
    t.push_back(MakeTable("textphrases", c));
  }

  // -- Clients, projects, tasks, time records --
  {
    Columns c = {Guid("client_nr"),
                 Text("clientname", 200),
                 Memo("info"),
                 Text("clientreference"),
                 Int("clientid"),
                 Default(Flag("active"), "1"),
                 Default(Flag("hasvat"), "1"),
                 Int("relationstate"),
                 Time("relationstatedate"),
                 Memo("relationcomment"),
                 Text("keywords"),
                 Int("billingunit"),
                 Real("priceperbillingunit")};
    Append(c, UserDefined(10));
    Append(c, {Int("securitylevel"), Real("discountpercentage"), Guid("created_workgroup_nr"),
               Default(Int("color"), "0"), Text("vatid", 50), Int("currency_lcid"), Guid("maincontact_nr"),
               Memo("paymentterms"), Guid("pricetable_id_nr"), Int("syncmode"),
               Default(Flag("cti_incoming_active"), "0"), Default(Flag("cti_outgoing_active"), "0"),
               Guid("cti_incoming_project_nr"), Guid("cti_outgoing_project_nr")});
    Append(c, Audit());
    t.push_back(MakeTable("clients", c, {On({"clientname"}), On({"clientid"})}));
  }
  {
    Columns c = {Guid("project_nr"),
                 MarkerRef("client_nr"),
                 Guid("parent_project_nr"),
                 Text("projectname", 200),
                 Text("projectnumber", 100),
                 Memo("comment"),
                 MarkerRef("projecttype_nr"),
                 Default(Int("subprojectorder"), "0"),
                 Minutes("minutesneeded"),
                 Default(Int("minutesestimated"), "0"),
                 Default(Int("state"), "0"),
                 Default(Int("progress"), "0"),
                 Default(Int("priority"), "0"),
                 Default(Flag("timeaccount"), "1"),
                 Default(Int("accountmode"), "0"),
                 Default(Flag("teamproject"), "0"),
                 Int("roundmode"),
                 Int("getpricefrom")};
    Append(c, UserDefined(10));
    Append(c, {Int("securitylevel"),
               Default(Int("color"), "0"),
               Time("startdate"),
               Time("enddate"),
               Time("datestarted"),
               Time("datefinished"),
               Money("flatrateprice"),
               Money("priceperbillingunit"),
               Int("billingunit"),
               Int("fulltimestampmode"),
               Int("fulltimestampthreshold"),
               Int("escalationstate"),
               Int("addtimestampmode"),
               Memo("escalationstate_comment"),
               Memo("addtimestamptext"),
               Guid("created_workgroup_nr"),
               Guid("maincontact_nr"),
               MarkerRef("user_nr"),
               MarkerRef("secondincharge_nr"),
               Guid("pricetable_id_nr"),
               Time("archived")});
    Append(c, Audit());
    t.push_back(MakeTable("projects", c,
                          {On({"client_nr"}), On({"parent_project_nr"}), On({"user_nr"}), On({"projectnumber"})}));
  }
  {
    Columns c = {Guid("userproject_nr"),
                 Guid("user_nr"),
                 Guid("project_nr"),
                 Default(Int("menuitem"), "0"),
                 Minutes("minutesneeded"),
                 Default(Int("progress"), "0"),
                 Default(Int("submenu"), "0"),
                 MarkerRef("pricegroup_nr"),
                 Default(Int("favouritecounter"), "0"),
                 Time("timeactivated")};
    Append(c, Audit());
    t.push_back(MakeTable("userprojects", c, {On({"user_nr", "project_nr"}), On({"project_nr"})}));
  }
  {
    Columns c = {Guid("todo_nr"),
                 Guid("project_nr"),
                 MarkerRef("user_nr"),
                 MarkerRef("todocategory_nr"),
                 Time("donedate"),
                 Time("readdate"),
                 Time("tobedonefrom"),
                 Time("tobedonetill"),
                 Text("text", 255),
                 Memo("comment"),
                 Default(Int("priority"), "0"),
                 Default(Int("progress"), "0"),
                 Default(Int("todonumber"), "0"),
                 Default(Int("taskstate"), "0"),
                 Text("taskstatecomment"),
                 Default(Int("notecount"), "0"),
                 Default(Int("attachmentcount"), "0"),
                 Minutes("minutesneeded"),
                 Default(Int("minutesestimated"), "0")};
    Append(c, UserDefined(5));
    // Numbering skips templates with "istemplate <> 1": a NULL would make a task invisible to it.
    Append(c, {Default(Int("textformat"), "2"), Time("itemdate"), NotNull(Default(Flag("istemplate"), "0")),
               Default(Int("todotype"), "0"), Default(Int("color"), "0")});
    Append(c, Audit());
    t.push_back(MakeTable("todo", c, {On({"project_nr"}), On({"user_nr"}), On({"todonumber"})}));
  }
  {
    Columns c = {Guid("times_nr"),
                 Guid("project_nr"),
                 Guid("client_nr"),
                 Guid("user_nr"),
                 MarkerRef("todo_nr"),
                 Time("itemdate"),
                 Time("fromtime"),
                 Time("tilltime"),
                 Time("pausedsince"),
                 Default(Int("minutesneeded"), "0"),
                 Default(Int("minutespause"), "0"),
                 Default(Flag("manualentry"), "0"),
                 Default(Int("state"), "0"),
                 Text("timezonename", 100),
                 Int("fulltimestampmode"),
                 Time("tilltimebeforerounding"),
                 Memo("comment"),
                 Text("location"),
                 Real("gps_latitude_start"),
                 Real("gps_longitude_start"),
                 Real("gps_latitude_stop"),
                 Real("gps_longitude_stop"),
                 MarkerRef("activity_nr"),
                 MarkerRef("pricegroup_nr"),
                 Guid("bookingarchive_nr"),
                 Guid("projectitem_nr"),
                 Guid("invoiceitem_nr"),
                 Guid("ctilog_nr"),
                 Money("ba_totalprice_extern"),
                 Money("ba_totalprice_intern"),
                 Int("ba_currency_lcid_extern"),
                 Money("ba_priceperunit_intern"),
                 Money("ba_priceperunit_extern"),
                 Int("ba_billingunit_extern"),
                 Int("ba_billingunit_intern"),
                 Int("pausetime")};
    Append(c, Audit());
    t.push_back(MakeTable("times", c,
                          // The key ends the start-time indexes: the lists order by start time and key, so
                          // that records starting at the same moment keep their place from page to page.
                          {On({"user_nr", "fromtime", "times_nr"}), On({"project_nr"}), On({"todo_nr"}),
                           On({"fromtime", "times_nr"}), On({"client_nr"}),
                           // Everything the reports read of a record, in the order of their joins and groups: the
                           // reports over long periods read this index alone instead of each record's row.
                           // The list's count reads it too: it holds every key the list joins, project first, so
                           // that consecutive records mostly join the rows just read.
                           Named("report", {"project_nr", "todo_nr", "user_nr", "activity_nr", "pricegroup_nr",
                                            "storniert", "itemdate", "fromtime", "state", "minutesneeded"})}));
  }

  // -- Contacts, notes, history --
  {
    Columns c = {Guid("contact_nr"),
                 Guid("client_nr"),
                 Default(Int("contacttype"), "0"),
                 Text("name", 200),
                 Text("firstname", 200),
                 Memo("comment"),
                 Memo("description"),
                 Default(Flag("active"), "1"),
                 Text("email1"),
                 Text("email2"),
                 Text("website"),
                 Text("phone1", 100),
                 Text("phone2", 100),
                 Text("fax", 100),
                 Text("mobile", 100),
                 Text("address1"),
                 Text("address2"),
                 Text("zip", 20),
                 Text("city", 100),
                 Text("state", 100),
                 Text("country", 100),
                 Text("clientnameaddress"),
                 Memo("textualaddress"),
                 Int("salutation"),
                 Text("title", 100),
                 Time("birthday")};
    Append(c, UserDefined(10));
    Append(c, Audit());
    t.push_back(MakeTable("contacts", c, {On({"client_nr"})}));
  }
  {
    Columns c = {Guid("note_nr"),
                 Text("subject"),
                 Memo("text"),
                 Text("contactname", 200),
                 MarkerRef("notecategory_nr"),
                 MarkerRef("client_nr"),
                 MarkerRef("project_nr"),
                 MarkerRef("todo_nr"),
                 Text("tablename", 100),
                 Text("object_nr", 38)};
    Append(c, Audit());
    t.push_back(MakeTable("notes", c, {On({"client_nr"}), On({"project_nr"}), On({"todo_nr"})}));
  }
  {
    Columns c = {Guid("history_nr"),   Guid("project_nr"),    Guid("user_nr"), Time("itemdate"), Memo("text"),
                 MarkerRef("todo_nr"), MarkerRef("times_nr"), Int("system"),   Text("location")};
    Append(c, Audit());
    t.push_back(MakeTable("history", c, {On({"project_nr"}), On({"user_nr"})}));
  }

  // -- Project items and their catalogue --
  {
    Columns c = {Guid("catalogitem_nr"),
                 Text("itemname", 200),
                 Int("itemnumber"),
                 Memo("comment"),
                 Default(Int("quantity"), "1"),
                 Money("price_payable"),
                 Money("price_accountable"),
                 MarkerRef("itemcategory_nr"),
                 MarkerRef("itemunit_nr"),
                 Default(Flag("active"), "1"),
                 Default(Flag("accountable"), "1"),
                 Int("currency_lcid"),
                 Real("vatpercentage"),
                 Guid("created_workgroup_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("catalogitems", c));
  }
  {
    Columns c = {Guid("projectitem_nr"),
                 Guid("project_nr"),
                 Guid("client_nr"),
                 Guid("user_nr"),
                 MarkerRef("catalogitem_nr"),
                 Time("itemdate"),
                 Text("projectitemname", 200),
                 Memo("comment"),
                 Text("location"),
                 Default(Flag("accountable"), "1"),
                 Real("quantity"),
                 Money("price_accountable"),
                 Money("price_payable"),
                 MarkerRef("itemunit_nr"),
                 MarkerRef("itemcategory_nr"),
                 Time("date_accounted"),
                 Int("currency_lcid"),
                 Real("vatpercentage")};
    Append(c, UserDefined(5));
    Append(c, Audit());
    t.push_back(MakeTable("projectitems", c, {On({"project_nr"}), On({"user_nr"})}));
  }

  // -- Documents --
  {
    Columns c = {Guid("document_nr"),
                 Guid("originaldocument_nr"),
                 Text("title"),
                 Text("filename", 1024),
                 Time("filedate"),
                 Big("filesize"),
                 Text("version", 50),
                 Text("keywords"),
                 Text("password", 255),
                 Default(Int("state"), "0"),
                 Default(Int("type"), "0"),
                 MarkerRef("documentfolder_nr"),
                 Int("documentnumber"),
                 Memo("comment"),
                 Default(Int("securitylevel"), "0"),
                 Text("parameter"),
                 Default(Flag("projectglobal"), "0"),
                 Default(Flag("showintimepanel"), "0"),
                 Time("checkedoutdate"),
                 Guid("checkedoutby_nr"),
                 Bytes("filecontent")};
    Append(c, Audit());
    t.push_back(MakeTable("documents", c, {On({"documentnumber"})}));
  }
  {
    Columns c = {Guid("documentproject_nr"),     Guid("document_nr"),     MarkerRef("client_nr"),
                 MarkerRef("parent_project_nr"), MarkerRef("project_nr"), MarkerRef("todo_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("documentprojects", c,
                          {On({"document_nr"}), On({"client_nr"}), On({"project_nr"}), On({"todo_nr"})}));
  }

  // -- Per-user settings, login journal, API keys --
  {
    Columns c = {Guid("usersetting_nr"), Guid("user_nr"), Default(Int("type"), "1"), Memo("settings")};
    Append(c, Audit());
    t.push_back(MakeTable("usersettings", c, {On({"user_nr", "type"})}));
  }
  t.push_back(MakeTable("restapilog",
                        {Guid("restapilog_nr"), Guid("user_nr"), NotNull(DefaultNow(Time("date_created"))),
                         Default(Int("type"), "0"), Memo("errormessage"), Int("errorcode")},
                        {On({"user_nr", "errorcode", "type", "date_created"}), On({"date_created"})}));
  t.push_back(MakeTable("restapikeys", {Guid("restapikey_nr"), NotNull(Text("keyname", 255)),
                                        DefaultNow(Time("date_created")), Time("storniert"), Time("date_blocked")}));
  // Per table (and per column counted apart), the number of row changes its triggers have counted; what lists
  // count is reused while these stay as they were. NULL: the table has no triggers (the log is written on
  // every request).
  t.push_back(MakeTable(kChangeCounterTable, {Text("tablename", 64), Big("changecount")}));

  // What users change all day without a record joining or leaving a list: the comment, place and end of a
  // record (with the rounding its stop applied), its pause and billing state, the minute totals booked with it,
  // and the last change and login.
  const std::vector<std::pair<const char*, std::vector<std::string>>> apart = {
      {"times",
       {"comment", "location", "tilltime", "tilltimebeforerounding", "fulltimestampmode", "minutesneeded",
        "minutespause", "pausedsince", "pausetime", "state", "gps_latitude_stop", "gps_longitude_stop", "lastchange",
        "lastchangeby_nr"}},
      {"projects", {"minutesneeded", "lastchange", "lastchangeby_nr"}},
      {"todo", {"minutesneeded", "lastchange", "lastchangeby_nr"}},
      {"userprojects", {"minutesneeded", "favouritecounter", "lastchange"}},
      {"users", {"lastlogin", "logincomputer", "lastchange", "lastchangeby_nr"}},
  };
  for (const auto& [name, columns] : apart)
    for (Table& table : t)
      if (table.name == name) table.countedApart = columns;
  // What a team adds all day: records, by every start and every booking.
  for (Table& table : t)
    if (table.name == "times") table.marksAppends = true;
  return t;
}

// ---- Seed rows ----

// The rights rows: the rights the system knows (UserrightGuids of db/Userrights.h, the one list of
// their GUIDs) with the group and name the rights list shows, in that table's order; then the rights that only
// the catalogue, group and history services check.
struct RightCaption {
  const char* group;
  const char* name;
};

constexpr RightCaption kKnownRightCaptions[] = {
    {"Clients", "Add clients"},
    {"Clients", "Delete clients"},
    {"Clients", "Edit clients"},
    {"Clients", "View clients"},
    {"Clients", "See all clients"},
    {"Clients", "See clients of own workgroups"},
    {"Clients", "See clients of projects in charge"},
    {"Clients", "See clients of workgroups in charge (users)"},
    {"Clients", "See clients of workgroups in charge (projects)"},
    {"Contacts", "Add contacts"},
    {"Contacts", "Delete contacts"},
    {"Contacts", "Edit contacts"},
    {"Contacts", "View contacts"},
    {"Projects", "View projects"},
    {"Projects", "Add projects"},
    {"Projects", "Delete projects"},
    {"Projects", "Edit projects"},
    {"Projects", "Add projects (third right)"},
    {"Projects", "Add projects (second right)"},
    {"Projects", "Projects: further right 1"},
    {"Projects", "Projects: further right 2"},
    {"Projects", "Projects: further right 3"},
    {"Projects", "Start time records on projects"},
    {"Projects", "Assign users to projects"},
    {"Projects", "Projects: further right 4"},
    {"Projects", "See all projects"},
    {"Projects", "See projects of own workgroups"},
    {"Projects", "See projects in charge"},
    {"Projects", "See projects of workgroups in charge (users)"},
    {"Projects", "See projects of workgroups in charge (projects)"},
    {"Tasks", "View tasks"},
    {"Tasks", "Add tasks"},
    {"Tasks", "Delete tasks"},
    {"Tasks", "Edit tasks"},
    {"Tasks", "Tasks: further right 1"},
    {"Tasks", "Start time records on tasks"},
    {"Tasks", "See the task pool"},
    {"Tasks", "Tasks: further right 2"},
    {"Tasks", "Tasks: further right 3"},
    {"Tasks", "See all tasks"},
    {"Tasks", "See tasks of own workgroups"},
    {"Tasks", "See tasks of projects in charge"},
    {"Tasks", "See tasks of workgroups in charge (projects)"},
    {"Tasks", "See tasks of workgroups in charge (users)"},
    {"Time records", "Add time records"},
    {"Time records", "View time records"},
    {"Time records", "Edit time records"},
    {"Time records", "Delete time records"},
    {"Time records", "Time records: further right 1"},
    {"Time records", "Time records: further right 2"},
    {"Time records", "Split time records of other users"},
    {"Time records", "Time records: further right 3"},
    {"Time records", "Time records: further right 4"},
    {"Time records", "See all time records"},
    {"Time records", "See time records of own workgroups"},
    {"Time records", "See time records of projects in charge"},
    {"Time records", "See time records of workgroups in charge (users)"},
    {"Time records", "See time records of workgroups in charge (projects)"},
    {"Text phrases", "Add text phrases"},
    {"Text phrases", "Delete text phrases"},
    {"Text phrases", "Edit text phrases"},
    {"Text phrases", "View text phrases"},
    {"Activities", "View activities"},
    {"Price groups", "View price groups"},
    {"Price groups", "Price groups: further right 1"},
    {"Users", "Add users"},
    {"Users", "View users"},
    {"Users", "Edit users"},
    {"Users", "Delete users"},
    {"Users", "See all users"},
    {"Users", "See users of own workgroups"},
    {"Users", "See users of projects in charge"},
    {"Users", "See users of workgroups in charge"},
    {"Users", "Users: further right 1"},
    {"Reports", "Reports"},
    {"Reports", "Reports: further right 1"},
    {"Reports", "Reports: further right 2"},
    {"Further rights", "Further rights: further right 1"},
    {"Further rights", "Further rights: further right 2"},
    {"Further rights", "Further rights: further right 3"},
    {"Further rights", "Further rights: further right 4"},
    {"Further rights", "Further rights: further right 5"},
    {"Further rights", "Further rights: further right 6"},
    {"Further rights", "Further rights: further right 7"},
    {"Further rights", "Further rights: further right 8"},
    {"Further rights", "Further rights: further right 9"},
    {"Further rights", "Further rights: further right 10"},
    {"Further rights", "Further rights: further right 11"},
    {"Project items", "Project items: further right 1"},
    {"Project items", "Add project items"},
    {"Project items", "Delete project items"},
    {"Project items", "Edit project items"},
    {"Project items", "View project items"},
    {"Project items", "See project items of all users"},
    {"Project items", "See project items of own workgroups"},
    {"Project items", "See project items of projects in charge"},
    {"Project items", "See project items of workgroups in charge (users)"},
    {"Project items", "See project items of workgroups in charge (projects)"},
    {"Documents", "Add documents"},
    {"Documents", "Delete documents"},
    {"Documents", "Edit documents"},
    {"Documents", "View documents"},
    {"Documents", "See all documents"},
    {"Documents", "See documents of own workgroups"},
    {"Documents", "See documents of projects in charge"},
    {"Documents", "See documents of workgroups in charge"},
    {"Notes", "Add notes"},
    {"Notes", "Delete notes"},
    {"Notes", "Edit notes"},
    {"Notes", "View notes"},
    {"Notes", "Add note categories"},
    {"Notes", "Edit note categories"},
    {"Notes", "Delete note categories"},
    {"Notes", "See notes of all users"},
    {"Notes", "Notes: further right 1"},
    {"Notes", "See notes of projects in charge"},
    {"Notes", "Notes: further right 2"},
    {"Further rights", "Further rights: further right 12"},
};
static_assert(std::size(kKnownRightCaptions) == UserrightGuids.size(), "one caption for every known right");

struct RightName {
  const char* guid;  // braced
  const char* group;
  const char* name;
};

// Checked by services, not in the table of known rights.
constexpr RightName kFurtherRights[] = {
    {"{97454784-78A0-45E1-9337-8AB95575CBEE}", "History", "View history"},
    {"{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}", "History", "Edit history"},
    {"{6FB29001-9BFA-49FD-ADF8-83964DCA798F}", "History", "Add history"},
    {"{01BCA05A-2B01-4998-BF96-44F617B6FE07}", "History", "Delete history"},
    {"{64875EBD-35A3-4C8E-9ADA-0E2EAE9D9D6D}", "Activities", "Edit activities"},
    {"{5B099DBC-F45B-4588-BF83-3D49B1C02009}", "Activities", "Add activities"},
    {"{65AC0B20-B43C-4BDD-983A-AFB21F727D40}", "Activities", "Delete activities"},
    {"{05C5B2A7-36DC-487A-A1AE-4D1B597F8A2E}", "Price groups", "Edit price groups"},
    {"{28B661E6-7753-4D42-9955-C8D99543B59A}", "Price groups", "Add price groups"},
    {"{9FA03EB6-5C0A-44C8-AB29-67F02C888D1C}", "Price groups", "Delete price groups"},
    {"{A3357743-FB09-4C23-9AE3-2BDCB95985C8}", "Workgroups", "Edit workgroups"},
    {"{29F29149-E094-42A7-8780-AAF06D842F35}", "Workgroups", "Delete workgroups"},
    {"{1BA654B7-1691-48B0-85A5-EEA8C6064298}", "Workgroups", "See all workgroups"},
    {"{E4E46CBF-D592-4A42-B63B-16E5C79C1722}", "User groups", "Edit user groups"},
    {"{CA2BD12C-DD1C-4602-B24A-8D880F3AE631}", "User groups", "Delete user groups"},
    {"{330114F9-51D4-4BBB-98DC-113F6DCEC7D8}", "Catalogue items", "View catalogue items"},
    {"{91E604EF-9766-453D-BD8B-1B091ED9961A}", "Catalogue items", "Edit catalogue items"},
    {"{6BB9538C-5631-48D5-A85B-E62340345F74}", "Catalogue items", "Add catalogue items"},
    {"{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}", "Catalogues", "Add project types"},
    {"{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}", "Catalogues", "Edit project types"},
    {"{A71F6F7C-3F12-4DCF-9F10-9786F312227B}", "Catalogues", "Delete project types"},
    {"{DC2B8B40-AFFB-46CD-82B6-DE6998B6DD81}", "Catalogues", "Edit project states"},
    {"{2C3C4DAB-6163-4A64-86AE-3B1028E1991B}", "Catalogues", "Edit task states"},
    {"{D3CD1C8E-1412-4716-867E-55CB1BFF8D07}", "Catalogues", "Add task categories"},
    {"{C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A}", "Catalogues", "Edit task categories"},
    {"{F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9}", "Catalogues", "Delete task categories"},
    {"{62EDCA4C-24FB-4A36-9B4A-7CE26A926453}", "Catalogues", "Edit user fields"},
};

std::vector<SeedRow> BuildSeedRows() {
  const std::string marker = kEmptyMarkerGuid;
  const SeedValue now = CurrentTime{};
  std::vector<SeedRow> rows;
  auto add = [&](std::string table, std::vector<std::pair<std::string, SeedValue>> values) {
    values.emplace_back("date_created", now);
    values.emplace_back("lastchange", now);
    rows.push_back({std::move(table), std::move(values)});
  };

  rows.push_back({"system",
                  {{"system_nr", std::string("{5E0A6B1C-2F43-4D8E-9A71-0C3B5D7E9F21}")},
                   {"database_nr", std::string("{8B2C4D6E-1A3F-4B5C-8D7E-9F0A1B2C3D4E}")},
                   {"patchlevel", int64_t{kSchemaPatchLevel}},
                   {"workgroupmode", int64_t{0}},
                   {"isdemodb", int64_t{0}},
                   {"dblanguageid", int64_t{0}},
                   {"settings", std::string("[Config]")},
                   {"lastchange", now}}});

  // Marker rows: "no client", "no project", ... so that inner joins keep rows that point at nothing.
  add("users", {{"user_nr", marker},
                {"firstname", std::string()},
                {"lastname", std::string()},
                {"shortcut", std::string()},
                {"active", int64_t{0}},
                {"loginmode", int64_t{0}},
                {"admin", int64_t{0}}});
  add("clients", {{"client_nr", marker}, {"clientname", std::string()}, {"clientid", int64_t{0}}});
  add("projecttypes", {{"projecttype_nr", marker}, {"typename", std::string()}});
  add("projects", {{"project_nr", marker},
                   {"client_nr", marker},
                   {"parent_project_nr", marker},
                   {"projectname", std::string()},
                   {"projecttype_nr", marker},
                   {"timeaccount", int64_t{0}},
                   {"user_nr", marker},
                   {"secondincharge_nr", marker}});
  add("todocategory", {{"todocategory_nr", marker}, {"categoryname", std::string()}});
  add("todo", {{"todo_nr", marker},
               {"project_nr", marker},
               {"user_nr", marker},
               {"todocategory_nr", marker},
               {"text", std::string()},
               {"todonumber", int64_t{0}},
               {"istemplate", int64_t{0}}});
  add("activities", {{"activity_nr", marker}, {"activityname", std::string()}});
  add("pricegroups", {{"pricegroup_nr", marker}, {"pricegroupname", std::string()}});
  add("projectstates",
      {{"projectstate_nr", marker}, {"projectstatename", std::string()}, {"projectstate_id", int64_t{0}}});
  add("taskstates", {{"taskstate_nr", marker}, {"taskstatename", std::string()}, {"taskstate_id", int64_t{0}}});
  add("notecategory", {{"notecategory_nr", marker}, {"categoryname", std::string()}});
  add("documentfolders", {{"documentfolder_nr", marker}, {"foldername", std::string()}});
  add("itemunits", {{"itemunit_nr", marker}, {"itemunitname", std::string()}});
  add("itemcategory", {{"itemcategory_nr", marker}, {"itemcategoryname", std::string()}});
  add("catalogitems", {{"catalogitem_nr", marker}, {"itemname", std::string()}, {"itemnumber", int64_t{0}}});
  add("workgroups",
      {{"workgroup_nr", marker}, {"groupname", std::string()}, {"incharge_nr", marker}, {"secondincharge_nr", marker}});

  add("usergroups", {{"usergroup_nr", std::string(kAdministratorsGroup)},
                     {"groupname", std::string("Administratoren")},
                     {"description", std::string("Members hold every right")},
                     {"isdefault", int64_t{0}}});
  add("usergroups", {{"usergroup_nr", std::string(kDefaultUserGroup)},
                     {"groupname", std::string("Standard")},
                     {"description", std::string("Every new user joins this group")},
                     {"isdefault", int64_t{1}}});

  auto addRight = [&](std::string_view guid, const char* group, const char* name) {
    add("rights",
        {{"right_nr", std::string(guid)}, {"rightname", std::string(name)}, {"rightgroup", std::string(group)}});
  };
  for (std::size_t i = 0; i < UserrightGuids.size(); ++i)
    addRight(UserrightGuids[i], kKnownRightCaptions[i].group, kKnownRightCaptions[i].name);
  for (const RightName& right : kFurtherRights) addRight(right.guid, right.group, right.name);

  for (const Table& table : Tables()) {
    if (table.name == kChangeCounterTable) continue;
    const SeedValue start = CountsChanges(table) ? SeedValue{int64_t{0}} : SeedValue{nullptr};
    rows.push_back({kChangeCounterTable, {{"tablename", table.name}, {"changecount", start}}});
    for (const std::string& column : table.countedApart)
      rows.push_back({kChangeCounterTable, {{"tablename", table.name + "." + column}, {"changecount", start}}});
    if (table.marksAppends)
      rows.push_back({kChangeCounterTable, {{"tablename", table.name + "+"}, {"changecount", start}}});
  }
  return rows;
}

// "CREATE [UNIQUE] INDEX ix_<table>_<columns> ON <table> (<columns>)", or the clause inside CREATE TABLE.
std::string IndexClause(Dialect dialect, const Table& table, const Index& index, bool statement) {
  std::string name = "ix_" + table.name;
  std::string list;
  for (const std::string& column : index.columns) {
    if (index.name.empty()) name += "_" + column;
    if (!list.empty()) list += ", ";
    list += QuoteIdentifier(dialect, column);
  }
  if (!index.name.empty()) name += "_" + index.name;
  if (!statement)
    return std::string(index.unique ? "UNIQUE " : "") + "KEY " + QuoteIdentifier(dialect, name) + " (" + list + ")";
  return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + QuoteIdentifier(dialect, name) + " ON " +
         QuoteIdentifier(dialect, table.name) + " (" + list + ")";
}

std::string CurrentTimeSql(Dialect dialect) {
  switch (dialect) {
    case Dialect::SQLite: return "(datetime('now','localtime'))";
    case Dialect::MySQL: return "CURRENT_TIMESTAMP";
    case Dialect::MSSQL: return "GETDATE()";
  }
  return {};
}

std::string QuoteText(std::string_view text, Dialect dialect) {
  std::string out = dialect == Dialect::MSSQL ? "N'" : "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

Dialect DialectFromName(std::string_view name) {
  std::string lower = platform::lowerAscii(name);
  if (lower == "sqlite") return Dialect::SQLite;
  if (lower == "mysql" || lower == "mariadb") return Dialect::MySQL;
  if (lower == "mssql") return Dialect::MSSQL;
  throw std::invalid_argument("Unknown database kind: " + std::string(name));
}

std::string_view DialectName(Dialect dialect) {
  switch (dialect) {
    case Dialect::SQLite: return "SQLITE";
    case Dialect::MySQL: return "MYSQL";
    case Dialect::MSSQL: return "MSSQL";
  }
  return {};
}

const Column* Table::column(std::string_view columnName) const {
  for (const Column& c : columns)
    if (platform::equalsNoCase(c.name, columnName)) return &c;
  return nullptr;
}

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = BuildTables();
  return tables;
}

const Table* FindTable(std::string_view name) {
  for (const Table& table : Tables())
    if (platform::equalsNoCase(table.name, name)) return &table;
  return nullptr;
}

const std::vector<SeedRow>& SeedRows() {
  static const std::vector<SeedRow> rows = BuildSeedRows();
  return rows;
}

std::string QuoteIdentifier(Dialect dialect, std::string_view name) {
  switch (dialect) {
    case Dialect::SQLite: return "\"" + std::string(name) + "\"";
    case Dialect::MySQL: return "`" + std::string(name) + "`";
    case Dialect::MSSQL: return "[" + std::string(name) + "]";
  }
  return std::string(name);
}

std::string ColumnTypeSql(Dialect dialect, const Column& column) {
  const bool sqlite = dialect == Dialect::SQLite;
  const bool mssql = dialect == Dialect::MSSQL;
  // SQLite compares text with case unless told otherwise; the servers' collations ignore case, and GUID
  // and short-name comparisons rely on that.
  const std::string nocase = sqlite ? " COLLATE NOCASE" : "";
  switch (column.type) {
    case ColumnType::Guid:
      // Keys are GUID text. On MariaDB `utf8mb4_general_ci` compares them by a simple per-character weight
      // instead of the Unicode rules of the tables' collation, and still ignores case. It takes any value the
      // connection binds, so a key with characters no GUID has simply finds nothing. Every key column has it, so
      // a join of two keys stays an index join.
      if (dialect == Dialect::MySQL) return "VARCHAR(38) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci";
      return "VARCHAR(38)" + nocase;
    case ColumnType::Text:
      return (mssql ? "NVARCHAR(" : "VARCHAR(") + std::to_string(column.size > 0 ? column.size : 255) + ")" + nocase;
    case ColumnType::Memo:
      if (sqlite) return "TEXT" + nocase;
      return mssql ? "NVARCHAR(MAX)" : "LONGTEXT";
    case ColumnType::Integer: return sqlite ? "INTEGER" : "INT";
    case ColumnType::BigInt: return "BIGINT";
    case ColumnType::Flag: return "SMALLINT";
    case ColumnType::Float: return mssql ? "FLOAT" : "DOUBLE";
    case ColumnType::Currency: return "DECIMAL(19,4)";
    case ColumnType::DateTime: return "DATETIME";
    case ColumnType::Blob:
      if (sqlite) return "BLOB";
      return mssql ? "VARBINARY(MAX)" : "LONGBLOB";
  }
  return {};
}

std::string CreateTableSql(Dialect dialect, const Table& table) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(dialect, table.name) + " (\n";
  for (const Column& column : table.columns) {
    sql += "  " + QuoteIdentifier(dialect, column.name) + " " + ColumnTypeSql(dialect, column);
    if (column.notNull || column.name == table.primaryKey) sql += " NOT NULL";
    if (column.defaultKind == DefaultKind::Literal) sql += " DEFAULT " + column.defaultLiteral;
    if (column.defaultKind == DefaultKind::CurrentTime) sql += " DEFAULT " + CurrentTimeSql(dialect);
    sql += ",\n";
  }
  sql += "  PRIMARY KEY (" + QuoteIdentifier(dialect, table.primaryKey) + ")";
  if (dialect == Dialect::MySQL) {
    // Indexes inside the table statement: one DDL round trip per table instead of one per index.
    for (const Index& index : table.indexes) sql += ",\n  " + IndexClause(dialect, table, index, false);
  }
  sql += "\n)";
  if (dialect == Dialect::MySQL) sql += " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
  return sql;
}

std::vector<std::string> CreateIndexSql(Dialect dialect, const Table& table) {
  std::vector<std::string> statements;
  if (dialect == Dialect::MySQL) return statements;  // declared inside CREATE TABLE
  for (const Index& index : table.indexes) statements.push_back(IndexClause(dialect, table, index, true));
  return statements;
}

std::string DropTableSql(Dialect dialect, const Table& table) {
  return "DROP TABLE IF EXISTS " + QuoteIdentifier(dialect, table.name);
}

namespace {

std::string SeedValueSql(Dialect dialect, const SeedValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return "NULL";
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
  if (const auto* s = std::get_if<std::string>(&value)) return QuoteText(*s, dialect);
  return dialect == Dialect::SQLite ? "datetime('now','localtime')" : CurrentTimeSql(dialect);
}

bool SameColumns(const SeedRow& a, const SeedRow& b) {
  if (a.table != b.table || a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (a.values[i].first != b.values[i].first) return false;
  return true;
}

// One INSERT for rows of one table with the same columns (the first row's columns).
std::string SeedInsertSql(Dialect dialect, const SeedRow* rows, std::size_t count) {
  std::string names;
  for (const auto& [column, value] : rows[0].values)
    names += (names.empty() ? "" : ", ") + QuoteIdentifier(dialect, column);
  std::string sql = "INSERT INTO " + QuoteIdentifier(dialect, rows[0].table) + " (" + names + ") VALUES ";
  for (std::size_t r = 0; r < count; ++r) {
    std::string values;
    for (const auto& [column, value] : rows[r].values)
      values += (values.empty() ? "" : ", ") + SeedValueSql(dialect, value);
    sql += (r == 0 ? "(" : ",\n  (") + values + ")";
  }
  return sql;
}

}  // namespace

std::string SeedInsertSql(Dialect dialect, const SeedRow& row) { return SeedInsertSql(dialect, &row, 1); }

bool CountsChanges(const Table& table) { return table.name != kChangeCounterTable && table.name != "restapilog"; }

std::vector<std::string> ChangeTriggerSql(Dialect dialect, const Table& table) {
  // Only SQLite counts changes: its writers are serialised anyway. On a server one counter row per table would
  // serialise every writer of the table until commit, and on a Galera cluster make writes on different nodes
  // fail certification against each other; lists there count every time (the counters stay NULL).
  if (dialect != Dialect::SQLite || !CountsChanges(table)) return {};
  auto bumpOf = [&](const std::string& counter) {
    return "UPDATE " + QuoteIdentifier(dialect, kChangeCounterTable) + " SET " +
           QuoteIdentifier(dialect, "changecount") + " = " + QuoteIdentifier(dialect, "changecount") + " + 1 WHERE " +
           QuoteIdentifier(dialect, "tablename") + " = " + QuoteText(counter, dialect);
  };
  const std::string bump = bumpOf(table.name);
  const std::string on = QuoteIdentifier(dialect, table.name);
  if (dialect == Dialect::MSSQL) {
    // Once per statement; NOCOUNT keeps the trigger's row out of the count the writer sees.
    return {"CREATE TRIGGER " + QuoteIdentifier(dialect, "trg_" + table.name + "_changes") + " ON " + on +
            " AFTER INSERT, UPDATE, DELETE AS SET NOCOUNT ON; " + bump};
  }
  // Whether an update changed a column's value: compared by value, text byte for byte (so that a change of
  // case alone counts too), NULL equal to NULL.
  auto changed = [&](const std::string& column) {
    const std::string quoted = QuoteIdentifier(dialect, column);
    return "OLD." + quoted + " IS NOT NEW." + quoted + " COLLATE BINARY";
  };
  auto apart = [&](const std::string& column) {
    return std::any_of(table.countedApart.begin(), table.countedApart.end(),
                       [&](const std::string& c) { return platform::equalsNoCase(c, column); });
  };
  std::vector<std::string> statements;
  for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
    const std::string name =
        QuoteIdentifier(dialect, "trg_" + table.name + "_" + platform::lowerAscii(event).substr(0, 3));
    std::string sql = "CREATE TRIGGER " + name + " AFTER " + event + " ON " + on + " FOR EACH ROW ";
    const std::string_view what(event);
    const std::string mark = QuoteText(table.name + "+", dialect);
    // Raises the append mark to the row's rowid: no row lies above it.
    const std::string raiseMark = "UPDATE " + QuoteIdentifier(dialect, kChangeCounterTable) + " SET " +
                                  QuoteIdentifier(dialect, "changecount") + " = NEW.rowid WHERE " +
                                  QuoteIdentifier(dialect, "tablename") + " = " + mark + " AND " +
                                  QuoteIdentifier(dialect, "changecount") + " < NEW.rowid";
    if (what == "UPDATE" && !table.countedApart.empty()) {
      // A row whose rowid changes is another row for the append mark.
      std::string when = table.marksAppends ? "OLD.rowid IS NOT NEW.rowid" : "";
      for (const Column& column : table.columns)
        if (!apart(column.name)) when += (when.empty() ? "" : " OR ") + changed(column.name);
      sql += "WHEN " + when + " ";
      if (table.marksAppends) {
        statements.push_back(sql + "BEGIN " + bump + "; " + raiseMark + "; END");
        continue;
      }
    }
    if (what == "INSERT" && table.marksAppends) {
      // A row above the append mark is added after every row the table ever had: it raises the mark. Any other
      // (a rowid given below it, one reused after the table was vacuumed) counts as a change.
      const std::string markValue = "(SELECT " + QuoteIdentifier(dialect, "changecount") + " FROM " +
                                    QuoteIdentifier(dialect, kChangeCounterTable) + " WHERE " +
                                    QuoteIdentifier(dialect, "tablename") + " = " + mark + ")";
      sql += "BEGIN " + bump + " AND NOT coalesce(NEW.rowid > " + markValue + ", 0); " + raiseMark + "; END";
      statements.push_back(std::move(sql));
      // INSERT OR REPLACE removes the row of a key it meets without running the delete triggers, and the
      // row it adds then lies above the mark: a row of the same key met beforehand counts as a change.
      const std::string key = QuoteIdentifier(dialect, table.primaryKey);
      statements.push_back("CREATE TRIGGER " + QuoteIdentifier(dialect, "trg_" + table.name + "_rep") +
                           " BEFORE INSERT ON " + on + " FOR EACH ROW WHEN EXISTS (SELECT 1 FROM " + on + " WHERE " +
                           key + " = NEW." + key + ") BEGIN " + bump + "; END");
      continue;
    }
    // MariaDB's single-statement body needs no BEGIN … END, so the script runs without a changed delimiter.
    sql += dialect == Dialect::SQLite ? "BEGIN " + bump + "; END" : bump;
    statements.push_back(std::move(sql));
  }
  for (const std::string& column : table.countedApart) {
    const std::string quoted = QuoteIdentifier(dialect, column);
    statements.push_back("CREATE TRIGGER " + QuoteIdentifier(dialect, "trg_" + table.name + "_upd_" + column) +
                         " AFTER UPDATE OF " + quoted + " ON " + on + " FOR EACH ROW WHEN " + changed(column) +
                         " BEGIN " + bumpOf(table.name + "." + column) + "; END");
  }
  return statements;
}

std::vector<std::string> SchemaStatements(Dialect dialect) {
  std::vector<std::string> statements;
  for (const Table& table : Tables()) {
    statements.push_back(CreateTableSql(dialect, table));
    for (std::string& index : CreateIndexSql(dialect, table)) statements.push_back(std::move(index));
  }
  // Consecutive rows of one table go in one statement (SQL Server takes at most 1000 rows per VALUES list).
  const std::vector<SeedRow>& rows = SeedRows();
  for (std::size_t first = 0; first < rows.size();) {
    std::size_t end = first + 1;
    while (end < rows.size() && end - first < 1000 && SameColumns(rows[first], rows[end])) ++end;
    statements.push_back(SeedInsertSql(dialect, &rows[first], end - first));
    first = end;
  }
  for (const Table& table : Tables()) {
    // Rows that are there before the triggers lie under the append mark.
    if (dialect == Dialect::SQLite && table.marksAppends && CountsChanges(table))
      statements.push_back("UPDATE " + QuoteIdentifier(dialect, kChangeCounterTable) + " SET " +
                           QuoteIdentifier(dialect, "changecount") + " = (SELECT coalesce(max(rowid), 0) FROM " +
                           QuoteIdentifier(dialect, table.name) + ") WHERE " + QuoteIdentifier(dialect, "tablename") +
                           " = " + QuoteText(table.name + "+", dialect));
    for (std::string& trigger : ChangeTriggerSql(dialect, table)) statements.push_back(std::move(trigger));
  }
  if (dialect != Dialect::SQLite)
    statements.push_back("UPDATE " + QuoteIdentifier(dialect, kChangeCounterTable) + " SET " +
                         QuoteIdentifier(dialect, "changecount") + " = NULL");
  return statements;
}

std::string SchemaScript(Dialect dialect) {
  std::string script = "-- Schema of the time-recording database (" + std::string(DialectName(dialect)) +
                       "), generated by `ovcreatedb --print-schema " + std::string(DialectName(dialect)) +
                       "` from db/Schema.cpp.\n-- Do not edit: change db/Schema.cpp and regenerate.\n\n";
  if (dialect == Dialect::MySQL) script += "SET NAMES utf8mb4;\n\n";
  for (const std::string& statement : SchemaStatements(dialect)) {
    script += statement;
    script += dialect == Dialect::MSSQL ? "\nGO\n\n" : ";\n\n";
  }
  return script;
}

}  // namespace schema
