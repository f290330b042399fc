#include "db/Schema.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace schema {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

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
  return {DefaultNow(Time("date_created")), Guid("creator_nr"), Time("lastchange"), Guid("lastchangeby_nr"),
          Time("storniert"), Guid("storniertvon_nr")};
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

Index On(std::vector<std::string> columns) { return Index{std::move(columns), false}; }

std::vector<Table> BuildTables() {
  std::vector<Table> t;

  // -- Installation --
  t.push_back(MakeTable("system", {Guid("system_nr"), Guid("database_nr"), Int("patchlevel"),
                                   Default(Int("workgroupmode"), "0"), Default(Flag("isdemodb"), "0"),
                                   Default(Int("dblanguageid"), "0"), Memo("settings"), Time("lastchange")}));

  // -- Users, rights and groups --
  {
    Columns c = {Guid("user_nr"), Text("firstname", 200), Text("lastname", 200), Text("shortcut", 100),
                 Text("password", 255), Text("email"), Int("persnr"), Default(Flag("admin"), "0"),
                 Default(Flag("active"), "1"), Default(Int("securitylevel"), "0"), Default(Flag("changepwonlogin"), "0"),
                 Default(Int("loginmode"), "0"), MarkerRef("mainworkgroup_nr"), Text("title", 100),
                 Text("nickname", 200), MarkerRef("pricegroup_nr"), Text("costcenter", 100), Real("hoursday"),
                 Real("daysweek"), Time("lastlogin"), Text("logincomputer")};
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
    Columns c = {Guid("workgroup_nr"), Text("groupname", 200), Text("description"), Default(Int("isdefault"), "0"),
                 Guid("incharge_nr"), Guid("secondincharge_nr"), Text("shortcut", 100), Text("costcenter", 100),
                 Default(Int("secondinchargeactive"), "0"), Time("date_secondinchargeactive_from"),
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
    Columns c = {Guid(w + "state_nr"), Text(w + "statename", 200), Int(w + "state_id"), Text("comment"),
                 Int("readonly"), Default(Flag("active"), "1"), Default(Int("icon"), "0"), Default(Int("orderpos"), "0")};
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
                 Memo("comment"), Guid("workgroup_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("pricegroups", c));
  }
  {
    Columns c = {Guid("textphrase_nr"), Text("shortcut", 100), Memo("textphrase"), Default(Int("groupid"), "0"),
                 Default(Flag("active"), "1"), Default(Flag("isglobal"), "0")};
    Append(c, Audit());
    t.push_back(MakeTable("textphrases", c));
  }

  // -- Clients, projects, tasks, time records --
  {
    Columns c = {Guid("client_nr"), Text("clientname", 200), Memo("info"), Text("clientreference"), Int("clientid"),
                 Default(Flag("active"), "1"), Default(Flag("hasvat"), "1"), Int("relationstate"),
                 Time("relationstatedate"), Memo("relationcomment"), Text("keywords"), Int("billingunit"),
                 Real("priceperbillingunit")};
    Append(c, UserDefined(10));
    Append(c, {Int("securitylevel"), Real("discountpercentage"), Guid("created_workgroup_nr"),
               Default(Int("color"), "0"), Text("vatid", 50), Int("currency_lcid"), Guid("maincontact_nr"),
               Memo("paymentterms"), Guid("pricetable_id_nr"), Int("syncmode"), Default(Flag("cti_incoming_active"), "0"),
               Default(Flag("cti_outgoing_active"), "0"), Guid("cti_incoming_project_nr"),
               Guid("cti_outgoing_project_nr")});
    Append(c, Audit());
    t.push_back(MakeTable("clients", c, {On({"clientname"}), On({"clientid"})}));
  }
  {
    Columns c = {Guid("project_nr"), MarkerRef("client_nr"), Guid("parent_project_nr"), Text("projectname", 200),
                 Text("projectnumber", 100), Memo("comment"), MarkerRef("projecttype_nr"),
                 Default(Int("subprojectorder"), "0"), Minutes("minutesneeded"), Default(Int("minutesestimated"), "0"),
                 Default(Int("state"), "0"), Default(Int("progress"), "0"), Default(Int("priority"), "0"),
                 Default(Flag("timeaccount"), "1"), Default(Int("accountmode"), "0"), Default(Flag("teamproject"), "0"),
                 Int("roundmode"), Int("getpricefrom")};
    Append(c, UserDefined(10));
    Append(c, {Int("securitylevel"), Default(Int("color"), "0"), Time("startdate"), Time("enddate"),
               Time("datestarted"), Time("datefinished"), Money("flatrateprice"), Money("priceperbillingunit"),
               Int("billingunit"), Int("fulltimestampmode"), Int("fulltimestampthreshold"), Int("escalationstate"),
               Int("addtimestampmode"), Memo("escalationstate_comment"), Memo("addtimestamptext"),
               Guid("created_workgroup_nr"), Guid("maincontact_nr"), MarkerRef("user_nr"),
               MarkerRef("secondincharge_nr"), Guid("pricetable_id_nr"), Time("archived")});
    Append(c, Audit());
    t.push_back(MakeTable("projects", c,
                          {On({"client_nr"}), On({"parent_project_nr"}), On({"user_nr"}), On({"projectnumber"})}));
  }
  {
    Columns c = {Guid("userproject_nr"), Guid("user_nr"), Guid("project_nr"), Default(Int("menuitem"), "0"),
                 Minutes("minutesneeded"), Default(Int("progress"), "0"), Default(Int("submenu"), "0"),
                 MarkerRef("pricegroup_nr"), Default(Int("favouritecounter"), "0"), Time("timeactivated")};
    Append(c, Audit());
    t.push_back(MakeTable("userprojects", c, {On({"user_nr", "project_nr"}), On({"project_nr"})}));
  }
  {
    Columns c = {Guid("todo_nr"), Guid("project_nr"), MarkerRef("user_nr"), MarkerRef("todocategory_nr"),
                 Time("donedate"), Time("readdate"), Time("tobedonefrom"), Time("tobedonetill"), Text("text", 255),
                 Memo("comment"), Default(Int("priority"), "0"), Default(Int("progress"), "0"),
                 Default(Int("todonumber"), "0"), Default(Int("taskstate"), "0"), Text("taskstatecomment"),
                 Default(Int("notecount"), "0"), Default(Int("attachmentcount"), "0"), Minutes("minutesneeded"),
                 Default(Int("minutesestimated"), "0")};
    Append(c, UserDefined(5));
    // Numbering skips templates with "istemplate <> 1": a NULL would make a task invisible to it.
    Append(c, {Default(Int("textformat"), "2"), Time("itemdate"), NotNull(Default(Flag("istemplate"), "0")),
               Default(Int("todotype"), "0"), Default(Int("color"), "0")});
    Append(c, Audit());
    t.push_back(MakeTable("todo", c, {On({"project_nr"}), On({"user_nr"}), On({"todonumber"})}));
  }
  {
    Columns c = {Guid("times_nr"), Guid("project_nr"), Guid("client_nr"), Guid("user_nr"), MarkerRef("todo_nr"),
                 Time("itemdate"), Time("fromtime"), Time("tilltime"), Time("pausedsince"),
                 Default(Int("minutesneeded"), "0"), Default(Int("minutespause"), "0"), Default(Flag("manualentry"), "0"),
                 Default(Int("state"), "0"), Text("timezonename", 100), Int("fulltimestampmode"),
                 Time("tilltimebeforerounding"), Memo("comment"), Text("location"), Real("gps_latitude_start"),
                 Real("gps_longitude_start"), Real("gps_latitude_stop"), Real("gps_longitude_stop"),
                 MarkerRef("activity_nr"), MarkerRef("pricegroup_nr"), Guid("bookingarchive_nr"),
                 Guid("projectitem_nr"), Guid("invoiceitem_nr"), Guid("ctilog_nr"), Money("ba_totalprice_extern"),
                 Money("ba_totalprice_intern"), Int("ba_currency_lcid_extern"), Money("ba_priceperunit_intern"),
                 Money("ba_priceperunit_extern"), Int("ba_billingunit_extern"), Int("ba_billingunit_intern"),
                 Int("pausetime")};
    Append(c, Audit());
    t.push_back(MakeTable("times", c,
                          {On({"user_nr", "fromtime"}), On({"project_nr"}), On({"todo_nr"}), On({"fromtime"}),
                           On({"client_nr"})}));
  }

  // -- Contacts, notes, history --
  {
    Columns c = {Guid("contact_nr"), Guid("client_nr"), Default(Int("contacttype"), "0"), Text("name", 200),
                 Text("firstname", 200), Memo("comment"), Memo("description"), Default(Flag("active"), "1"),
                 Text("email1"), Text("email2"), Text("website"), Text("phone1", 100), Text("phone2", 100),
                 Text("fax", 100), Text("mobile", 100), Text("address1"), Text("address2"), Text("zip", 20),
                 Text("city", 100), Text("state", 100), Text("country", 100), Text("clientnameaddress"),
                 Memo("textualaddress"), Int("salutation"), Text("title", 100), Time("birthday")};
    Append(c, UserDefined(10));
    Append(c, Audit());
    t.push_back(MakeTable("contacts", c, {On({"client_nr"})}));
  }
  {
    Columns c = {Guid("note_nr"), Text("subject"), Memo("text"), Text("contactname", 200), MarkerRef("notecategory_nr"),
                 MarkerRef("client_nr"), MarkerRef("project_nr"), MarkerRef("todo_nr"), Text("tablename", 100),
                 Text("object_nr", 38)};
    Append(c, Audit());
    t.push_back(MakeTable("notes", c, {On({"client_nr"}), On({"project_nr"}), On({"todo_nr"})}));
  }
  {
    Columns c = {Guid("history_nr"), Guid("project_nr"), Guid("user_nr"), Time("itemdate"), Memo("text"),
                 MarkerRef("todo_nr"), MarkerRef("times_nr"), Int("system"), Text("location")};
    Append(c, Audit());
    t.push_back(MakeTable("history", c, {On({"project_nr"}), On({"user_nr"})}));
  }

  // -- Project items and their catalogue --
  {
    Columns c = {Guid("catalogitem_nr"), Text("itemname", 200), Int("itemnumber"), Memo("comment"),
                 Default(Int("quantity"), "1"), Money("price_payable"), Money("price_accountable"),
                 MarkerRef("itemcategory_nr"), MarkerRef("itemunit_nr"), Default(Flag("active"), "1"),
                 Default(Flag("accountable"), "1"), Int("currency_lcid"), Real("vatpercentage"),
                 Guid("created_workgroup_nr")};
    Append(c, Audit());
    t.push_back(MakeTable("catalogitems", c));
  }
  {
    Columns c = {Guid("projectitem_nr"), Guid("project_nr"), Guid("client_nr"), Guid("user_nr"),
                 MarkerRef("catalogitem_nr"), Time("itemdate"), Text("projectitemname", 200), Memo("comment"),
                 Text("location"), Default(Flag("accountable"), "1"), Real("quantity"), Money("price_accountable"),
                 Money("price_payable"), MarkerRef("itemunit_nr"), MarkerRef("itemcategory_nr"), Time("date_accounted"),
                 Int("currency_lcid"), Real("vatpercentage")};
    Append(c, UserDefined(5));
    Append(c, Audit());
    t.push_back(MakeTable("projectitems", c, {On({"project_nr"}), On({"user_nr"})}));
  }

  // -- Documents --
  {
    Columns c = {Guid("document_nr"), Guid("originaldocument_nr"), Text("title"), Text("filename", 1024),
                 Time("filedate"), Big("filesize"), Text("version", 50), Text("keywords"), Text("password", 255),
                 Default(Int("state"), "0"), Default(Int("type"), "0"), MarkerRef("documentfolder_nr"),
                 Int("documentnumber"), Memo("comment"), Default(Int("securitylevel"), "0"), Text("parameter"),
                 Default(Flag("projectglobal"), "0"), Default(Flag("showintimepanel"), "0"), Time("checkedoutdate"),
                 Guid("checkedoutby_nr"), Bytes("filecontent")};
    Append(c, Audit());
    t.push_back(MakeTable("documents", c, {On({"documentnumber"})}));
  }
  {
    Columns c = {Guid("documentproject_nr"), Guid("document_nr"), MarkerRef("client_nr"), MarkerRef("parent_project_nr"),
                 MarkerRef("project_nr"), MarkerRef("todo_nr")};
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
  return t;
}

// ---- Seed rows ----

struct RightName {
  const char* guid;
  const char* group;
  const char* name;
};

// The rights the system knows, in the order of its table of known rights, followed by the rights that
// only the catalogue, group and history services check. The names are what the rights list shows.
constexpr RightName kRights[] = {
    {"A894C07D-2741-4709-9FBE-A256DFC8F11E", "Clients", "Add clients"},
    {"6454AEBD-656C-4E3E-A230-A1E41D594112", "Clients", "Delete clients"},
    {"5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7", "Clients", "Edit clients"},
    {"8E8B55ED-2E21-4C03-923D-ADF737765737", "Clients", "View clients"},
    {"7295AB51-6E7F-4475-9530-99D830C8A10F", "Clients", "See all clients"},
    {"D623E27E-5BA6-47FD-9F90-BAB956B26858", "Clients", "See clients of own workgroups"},
    {"F58285A4-BA16-475F-AB83-10CE1E652536", "Clients", "See clients of projects in charge"},
    {"3C6B063F-DBB3-47B4-A92A-21BCD1980743", "Clients", "See clients of workgroups in charge (users)"},
    {"708CF960-F7DD-45EF-BD7F-861090A912F0", "Clients", "See clients of workgroups in charge (projects)"},
    {"6D541D32-938C-448D-BB48-2DD2D7C67B47", "Contacts", "Add contacts"},
    {"54EE44FC-3093-47D4-9E89-374D2523223A", "Contacts", "Delete contacts"},
    {"6F1D8B94-3D5B-46C1-9944-C18D6EB9EAC9", "Contacts", "Edit contacts"},
    {"57D6299B-A147-4192-ACDC-4BDCA7DA8BD7", "Contacts", "View contacts"},
    {"2DCD7453-58BA-4440-83E8-3CA08B366BBE", "Projects", "View projects"},
    {"B77A54E9-9DA5-48BD-B264-9E20497FEEBA", "Projects", "Add projects"},
    {"33F1480F-C719-4B2E-B0BA-D236B5F18099", "Projects", "Delete projects"},
    {"529C4168-02E3-416A-A780-1DFD32E205EF", "Projects", "Edit projects"},
    {"49D76834-FEAC-4C90-96CB-2367EE07DAEA", "Projects", "Add projects (third right)"},
    {"1C2713CF-49D7-47DD-9640-107BC475D322", "Projects", "Add projects (second right)"},
    {"DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4", "Projects", "Projects: further right 1"},
    {"E4481336-5FDE-4E8C-A639-63B3DB66643F", "Projects", "Projects: further right 2"},
    {"B3190A36-63C7-4138-82E4-71CA5A22DB75", "Projects", "Projects: further right 3"},
    {"B7408842-1B9D-4E3D-B95F-A0AE60D9201F", "Projects", "Start time records on projects"},
    {"51C5FE95-DDEE-4BA6-AD37-900AC81F00F8", "Projects", "Assign users to projects"},
    {"41A57DF1-F1C4-492D-AE43-32B7F0519150", "Projects", "Projects: further right 4"},
    {"A7668ECE-1613-4022-9A9C-0018AC108697", "Projects", "See all projects"},
    {"725BEECE-DEFB-46E0-B765-1A60898389C9", "Projects", "See projects of own workgroups"},
    {"B7D5D86C-64EE-495B-B3C9-06225AC2C998", "Projects", "See projects in charge"},
    {"3C702241-D40E-49C0-808C-06E535AC7110", "Projects", "See projects of workgroups in charge (users)"},
    {"B3F945EF-B288-410B-97D6-41E850E7185B", "Projects", "See projects of workgroups in charge (projects)"},
    {"E5573A42-083E-4E4E-9ACA-2C1F97982384", "Tasks", "View tasks"},
    {"60A5D410-F7BA-45B9-92F8-344FCA6B6F11", "Tasks", "Add tasks"},
    {"AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29", "Tasks", "Delete tasks"},
    {"A4567FFD-A97F-45D0-BECC-D43F41DA884F", "Tasks", "Edit tasks"},
    {"D4CC0818-C202-4946-B8BD-FCF4AF17DE0D", "Tasks", "Tasks: further right 1"},
    {"503FA8A4-3F72-4405-8B7E-94D843537C08", "Tasks", "Start time records on tasks"},
    {"052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9", "Tasks", "See the task pool"},
    {"F6A37531-4358-47B8-A39D-5016D23046C8", "Tasks", "Tasks: further right 2"},
    {"2B0A3D2E-C8D3-4779-87E4-97DED5D02907", "Tasks", "Tasks: further right 3"},
    {"FF458781-83B3-48EB-9E93-B6057BE6A808", "Tasks", "See all tasks"},
    {"BAFA82ED-4258-4C37-98C3-DB6AE3ED77B3", "Tasks", "See tasks of own workgroups"},
    {"CF9D0FC8-2AB6-40F1-806D-2EE29AF2C02D", "Tasks", "See tasks of projects in charge"},
    {"95DEC90E-D490-43FF-885A-68C0E677E6B4", "Tasks", "See tasks of workgroups in charge (projects)"},
    {"6EF89218-D098-47B6-8271-E4C0ADCC9F53", "Tasks", "See tasks of workgroups in charge (users)"},
    {"CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187", "Time records", "Add time records"},
    {"D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E", "Time records", "View time records"},
    {"C0065FAC-336C-4BC3-B332-0142E7CA2825", "Time records", "Edit time records"},
    {"68EBCEC7-E92B-4BAF-9730-D43FBB64E437", "Time records", "Delete time records"},
    {"D2F41ADE-2EB6-43DD-98CD-6C33819B192D", "Time records", "Time records: further right 1"},
    {"B2494F86-DA10-4332-8075-4BDAE0FB89C0", "Time records", "Time records: further right 2"},
    {"EC8B5999-0B3F-4977-A0D3-775F32B126EF", "Time records", "Split time records of other users"},
    {"C5BB8406-C60C-47AE-98AB-19E35C372FB3", "Time records", "Time records: further right 3"},
    {"8CAB763A-5496-4AD5-AAFA-71188D9AD6FF", "Time records", "Time records: further right 4"},
    {"2B9A3674-79DB-4292-8AB6-E76B36D0FF5B", "Time records", "See all time records"},
    {"1DB4BDCD-AD9A-4736-9F10-390AD11443B9", "Time records", "See time records of own workgroups"},
    {"530BA599-4406-4B51-9CBB-F9B3BEAEC79E", "Time records", "See time records of projects in charge"},
    {"67EC9708-9AFC-4851-B348-FE2F0A55D85F", "Time records", "See time records of workgroups in charge (users)"},
    {"A923689F-87B6-4985-B0B4-4E4AA9055239", "Time records", "See time records of workgroups in charge (projects)"},
    {"6C7E6063-1121-4B96-8FA7-A18B8718C12B", "Text phrases", "Add text phrases"},
    {"88725461-0E70-4731-AC24-B32F16A3B8BA", "Text phrases", "Delete text phrases"},
    {"C9A59C70-9906-4D8C-8653-B0F24A935693", "Text phrases", "Edit text phrases"},
    {"4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A", "Text phrases", "View text phrases"},
    {"ABC06B2B-D45E-420B-9919-D3029262D38E", "Activities", "View activities"},
    {"E84BD909-669E-4A9C-9B26-3638EFC531FC", "Price groups", "View price groups"},
    {"6CEE49C1-32DE-4987-86F8-4A8E74B1EE38", "Price groups", "Price groups: further right 1"},
    {"8E71043A-90D4-441F-861F-88914BFCF9DC", "Users", "Add users"},
    {"68EBD255-2ED0-470B-BB2E-AA52AF2237EB", "Users", "View users"},
    {"9B669BA4-AFD5-4ED9-A6D7-319C777D4D72", "Users", "Edit users"},
    {"8A8496EC-D645-4C02-961E-9C3615C4435E", "Users", "Delete users"},
    {"54741AD2-6B8C-436F-A4E8-F4AF2F344CFC", "Users", "See all users"},
    {"85A43101-D60E-4B08-A996-ABC35DB9455E", "Users", "See users of own workgroups"},
    {"0CE26B79-C09D-4AD6-ABF3-45B8D33A41A8", "Users", "See users of projects in charge"},
    {"B1BBCAB7-B373-453E-BB8B-E89444225E91", "Users", "See users of workgroups in charge"},
    {"F7B986BC-D895-4AE2-8263-BE474081947A", "Users", "Users: further right 1"},
    {"509E215F-CE3B-40BE-9A21-9C5433B56F6C", "Reports", "Reports"},
    {"BB731869-571D-4903-879C-A4F3EB2E60EE", "Reports", "Reports: further right 1"},
    {"AE95E823-5F1F-4A3F-AADF-62BC43CC3109", "Reports", "Reports: further right 2"},
    {"B45A119F-5F08-4DB7-B0AD-E6F78BE2889E", "Further rights", "Further rights: further right 1"},
    {"EF923F0B-7B81-4639-89AE-182FC2354071", "Further rights", "Further rights: further right 2"},
    {"860D9E51-AB62-4645-9143-F85780FE2761", "Further rights", "Further rights: further right 3"},
    {"D196094B-6174-4D60-A298-2E65EFECFC51", "Further rights", "Further rights: further right 4"},
    {"C4745CB9-2539-4847-BDB0-518F444C3A2E", "Further rights", "Further rights: further right 5"},
    {"A02E7A1D-7590-4A87-9337-46B4EB130E87", "Further rights", "Further rights: further right 6"},
    {"5C12D380-E4BA-4354-8DB3-C527E5FD8308", "Further rights", "Further rights: further right 7"},
    {"BF5EF980-405D-4E80-82E0-ADA560CF4588", "Further rights", "Further rights: further right 8"},
    {"20F6C897-65CC-4265-A635-2D0944D37EAA", "Further rights", "Further rights: further right 9"},
    {"0E136049-3DE1-4A55-9620-85F382C630C5", "Further rights", "Further rights: further right 10"},
    {"92432E24-A7C0-494E-A4FC-0BEBC02BD9A2", "Further rights", "Further rights: further right 11"},
    {"CA50A37B-8946-4501-B5F5-CCE8D06ECF8C", "Project items", "Project items: further right 1"},
    {"8EE421EE-4802-4445-A4BF-BA4AD059E068", "Project items", "Add project items"},
    {"4524B3F9-7BFF-4561-BA16-77F889E7A2D4", "Project items", "Delete project items"},
    {"7129F5DD-7EC1-413C-9DC9-DF0931B70AEF", "Project items", "Edit project items"},
    {"6F4CDD8E-3620-445A-8F89-E5582A75B693", "Project items", "View project items"},
    {"50969E0C-304E-42B1-B635-7643D6DD6F9F", "Project items", "See project items of all users"},
    {"2D23FECF-1345-4F3F-9921-D66C5CF60220", "Project items", "See project items of own workgroups"},
    {"B42D400D-6B7E-43B3-B488-7CFBE65EE5D8", "Project items", "See project items of projects in charge"},
    {"0E0FE194-04F6-4A7D-BDE9-33703B3FF5A9", "Project items", "See project items of workgroups in charge (users)"},
    {"6FAF8738-B309-454B-BE1C-039F4EEA467C", "Project items", "See project items of workgroups in charge (projects)"},
    {"79DD45DE-D874-42AB-A79B-6DBAC60FBFCA", "Documents", "Add documents"},
    {"E616F2CA-8141-45A1-A831-E1F1A3368A8F", "Documents", "Delete documents"},
    {"D40E1CB3-EF39-447C-AC39-C57903E91F0C", "Documents", "Edit documents"},
    {"A9629BF8-3AEA-477A-A5A3-9D155CEA5080", "Documents", "View documents"},
    {"6F77FC85-5A21-4110-BBB5-EF58806FC355", "Documents", "See all documents"},
    {"0194DF1F-BA97-4C01-9722-DB2376273490", "Documents", "See documents of own workgroups"},
    {"78CF49B5-64D7-4E94-8746-E5F1F3D02887", "Documents", "See documents of projects in charge"},
    {"BD9B8905-D35D-415D-B82A-E4BA1CE8ADBB", "Documents", "See documents of workgroups in charge"},
    {"87007CB1-302F-4505-9241-C16A685F6058", "Notes", "Add notes"},
    {"071339B4-EE19-4C70-9A8B-DF280B0F4571", "Notes", "Delete notes"},
    {"AFA8E00F-D449-4F42-A8B0-4B9592173460", "Notes", "Edit notes"},
    {"16B24BD3-6ED8-4CD0-9506-3814899C834E", "Notes", "View notes"},
    {"12910D94-E70E-4CB8-91A9-455B41E808B1", "Notes", "Add note categories"},
    {"9C3D976B-16C5-4BF6-A190-B1CB4EB862BA", "Notes", "Edit note categories"},
    {"473EE15F-CA44-4C7F-A0F4-D51AADE1100F", "Notes", "Delete note categories"},
    {"30B35779-E7FF-4E6E-AE42-F893521E2511", "Notes", "See notes of all users"},
    {"0905586A-E968-49CE-96F7-BD97DC6E3C44", "Notes", "Notes: further right 1"},
    {"C98899B0-FE74-486D-865A-23335F62A311", "Notes", "See notes of projects in charge"},
    {"9A3B3767-D8EA-4B72-9D47-6BD4C9EF18BE", "Notes", "Notes: further right 2"},
    {"D9970138-EB61-4684-88FF-DB4A877A4411", "Further rights", "Further rights: further right 12"},
    // Checked by services, not in the table of known rights.
    {"97454784-78A0-45E1-9337-8AB95575CBEE", "History", "View history"},
    {"0D4AAD32-8D8A-44E6-8573-A77F61AF54DF", "History", "Edit history"},
    {"6FB29001-9BFA-49FD-ADF8-83964DCA798F", "History", "Add history"},
    {"01BCA05A-2B01-4998-BF96-44F617B6FE07", "History", "Delete history"},
    {"64875EBD-35A3-4C8E-9ADA-0E2EAE9D9D6D", "Activities", "Edit activities"},
    {"5B099DBC-F45B-4588-BF83-3D49B1C02009", "Activities", "Add activities"},
    {"65AC0B20-B43C-4BDD-983A-AFB21F727D40", "Activities", "Delete activities"},
    {"05C5B2A7-36DC-487A-A1AE-4D1B597F8A2E", "Price groups", "Edit price groups"},
    {"28B661E6-7753-4D42-9955-C8D99543B59A", "Price groups", "Add price groups"},
    {"9FA03EB6-5C0A-44C8-AB29-67F02C888D1C", "Price groups", "Delete price groups"},
    {"A3357743-FB09-4C23-9AE3-2BDCB95985C8", "Workgroups", "Edit workgroups"},
    {"29F29149-E094-42A7-8780-AAF06D842F35", "Workgroups", "Delete workgroups"},
    {"1BA654B7-1691-48B0-85A5-EEA8C6064298", "Workgroups", "See all workgroups"},
    {"E4E46CBF-D592-4A42-B63B-16E5C79C1722", "User groups", "Edit user groups"},
    {"CA2BD12C-DD1C-4602-B24A-8D880F3AE631", "User groups", "Delete user groups"},
    {"330114F9-51D4-4BBB-98DC-113F6DCEC7D8", "Catalogue items", "View catalogue items"},
    {"91E604EF-9766-453D-BD8B-1B091ED9961A", "Catalogue items", "Edit catalogue items"},
    {"6BB9538C-5631-48D5-A85B-E62340345F74", "Catalogue items", "Add catalogue items"},
    {"DC8902D0-F5AF-4BF1-A755-B6DEC2177576", "Catalogues", "Add project types"},
    {"5A9016EF-F93B-4CBF-BDB2-36E1A87509D3", "Catalogues", "Edit project types"},
    {"A71F6F7C-3F12-4DCF-9F10-9786F312227B", "Catalogues", "Delete project types"},
    {"DC2B8B40-AFFB-46CD-82B6-DE6998B6DD81", "Catalogues", "Edit project states"},
    {"2C3C4DAB-6163-4A64-86AE-3B1028E1991B", "Catalogues", "Edit task states"},
    {"D3CD1C8E-1412-4716-867E-55CB1BFF8D07", "Catalogues", "Add task categories"},
    {"C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A", "Catalogues", "Edit task categories"},
    {"F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9", "Catalogues", "Delete task categories"},
    {"62EDCA4C-24FB-4A36-9B4A-7CE26A926453", "Catalogues", "Edit user fields"},
};

std::string Braced(const char* guid) { return std::string("{") + guid + "}"; }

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
  add("users", {{"user_nr", marker}, {"firstname", std::string()}, {"lastname", std::string()},
                {"shortcut", std::string()}, {"active", int64_t{0}}, {"loginmode", int64_t{0}}, {"admin", int64_t{0}}});
  add("clients", {{"client_nr", marker}, {"clientname", std::string()}, {"clientid", int64_t{0}}});
  add("projecttypes", {{"projecttype_nr", marker}, {"typename", std::string()}});
  add("projects", {{"project_nr", marker}, {"client_nr", marker}, {"parent_project_nr", marker},
                   {"projectname", std::string()}, {"projecttype_nr", marker}, {"timeaccount", int64_t{0}},
                   {"user_nr", marker}, {"secondincharge_nr", marker}});
  add("todocategory", {{"todocategory_nr", marker}, {"categoryname", std::string()}});
  add("todo", {{"todo_nr", marker}, {"project_nr", marker}, {"user_nr", marker}, {"todocategory_nr", marker},
               {"text", std::string()}, {"todonumber", int64_t{0}}, {"istemplate", int64_t{0}}});
  add("activities", {{"activity_nr", marker}, {"activityname", std::string()}});
  add("pricegroups", {{"pricegroup_nr", marker}, {"pricegroupname", std::string()}});
  add("projectstates", {{"projectstate_nr", marker}, {"projectstatename", std::string()}, {"projectstate_id", int64_t{0}}});
  add("taskstates", {{"taskstate_nr", marker}, {"taskstatename", std::string()}, {"taskstate_id", int64_t{0}}});
  add("notecategory", {{"notecategory_nr", marker}, {"categoryname", std::string()}});
  add("documentfolders", {{"documentfolder_nr", marker}, {"foldername", std::string()}});
  add("itemunits", {{"itemunit_nr", marker}, {"itemunitname", std::string()}});
  add("itemcategory", {{"itemcategory_nr", marker}, {"itemcategoryname", std::string()}});
  add("catalogitems", {{"catalogitem_nr", marker}, {"itemname", std::string()}, {"itemnumber", int64_t{0}}});
  add("workgroups", {{"workgroup_nr", marker}, {"groupname", std::string()}, {"incharge_nr", marker},
                     {"secondincharge_nr", marker}});

  add("usergroups", {{"usergroup_nr", std::string(kAdministratorsGroup)}, {"groupname", std::string("Administratoren")},
                     {"description", std::string("Members hold every right")}, {"isdefault", int64_t{0}}});
  add("usergroups", {{"usergroup_nr", std::string(kDefaultUserGroup)}, {"groupname", std::string("Standard")},
                     {"description", std::string("Every new user joins this group")}, {"isdefault", int64_t{1}}});

  for (const RightName& right : kRights) {
    add("rights", {{"right_nr", Braced(right.guid)}, {"rightname", std::string(right.name)},
                   {"rightgroup", std::string(right.group)}});
  }
  return rows;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "CREATE [UNIQUE] INDEX ix_<table>_<columns> ON <table> (<columns>)", or the clause inside CREATE TABLE.
std::string IndexClause(Dialect dialect, const Table& table, const Index& index, bool statement) {
  std::string name = "ix_" + table.name;
  std::string list;
  for (const std::string& column : index.columns) {
    name += "_" + column;
    if (!list.empty()) list += ", ";
    list += QuoteIdentifier(dialect, column);
  }
  if (!statement) return std::string(index.unique ? "UNIQUE " : "") + "KEY " + QuoteIdentifier(dialect, name) + " (" + list + ")";
  return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + QuoteIdentifier(dialect, name) +
         " ON " + QuoteIdentifier(dialect, table.name) + " (" + list + ")";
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
  std::string lower = Lower(name);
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
    if (EqualsNoCase(c.name, columnName)) return &c;
  return nullptr;
}

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = BuildTables();
  return tables;
}

const Table* FindTable(std::string_view name) {
  for (const Table& table : Tables())
    if (EqualsNoCase(table.name, name)) return &table;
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
    case ColumnType::Guid: return "VARCHAR(38)" + nocase;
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
  for (const auto& [column, value] : rows[0].values) names += (names.empty() ? "" : ", ") + QuoteIdentifier(dialect, column);
  std::string sql = "INSERT INTO " + QuoteIdentifier(dialect, rows[0].table) + " (" + names + ") VALUES ";
  for (std::size_t r = 0; r < count; ++r) {
    std::string values;
    for (const auto& [column, value] : rows[r].values) values += (values.empty() ? "" : ", ") + SeedValueSql(dialect, value);
    sql += (r == 0 ? "(" : ",\n  (") + values + ")";
  }
  return sql;
}

}  // namespace

std::string SeedInsertSql(Dialect dialect, const SeedRow& row) { return SeedInsertSql(dialect, &row, 1); }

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
