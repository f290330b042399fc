#include "server/domain/Service.Users.h"

#include <algorithm>
#include <cctype>

#include "platform/db/SqlText.h"
#include "server/core/OVLoginPermit.h"
#include "common/vxString.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVLoginLockout.h"
#include "server/core/OVParameters.h"
#include "server/core/OVPasswordCheck.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVTextLimits.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.Keys.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Pricegroups.h"
#include "server/domain/Service.Workgroups.h"
#include "platform/base/Text.h"

namespace {

// Every read of users names its columns: the password column never leaves the database.
constexpr std::string_view kUserColumns =
    "user_nr, shortcut as loginname, lastname, firstname, persnr, active, admin, hoursday, daysweek, lastlogin,"
    " changepwonlogin,  DATE_CREATED, LASTCHANGE, CREATOR_NR, LASTCHANGEBY_NR, ";
constexpr std::string_view kUserColumnsTail = " pricegroup_nr,nickname,title, costcenter, securitylevel, email ";

}  // namespace

const TOVEntityInfo& UsersEntity() {
  // The login name is stored as shortcut. The password is the hash the service sets (the object carries
  // none); an update leaves it, the login settings, the main workgroup and the creation audit as they are.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVUser>,
      .insertOnly = {"user_nr", "password", "changepwonlogin", "loginmode", "mainworkgroup_nr", "date_created",
                     "creator_nr", "lastchange"},
      .modifyOnly = {"daysweek", "hoursday"},
      .notWritten = {"lastlogin", "lastchangeby_nr"},
      .sources = {{"shortcut", "loginname"}},
      .withoutProperty = {"password"}};
  static const TOVEntityInfo info{
      "updUsers",
      "users",
      "USER_NR",
      &statements,
      "User not found",
      {Userright::UsersView, Userright::UsersEdit, Userright::UsersAdd, Userright::UsersDelete, true},
      /*listKey=*/"u.user_nr"};
  return info;
}

TUsersService::TUsersService(TdmMain* AdmMain) : TOVEntityService(AdmMain, UsersEntity()) {}

void TUsersService::CheckNullParams(platform::db::Params& Cmd) {
  TServiceBase::CheckNullParams(Cmd);
  if (platform::db::Value* persnr = Cmd.find("NEW_PERSNR"); persnr && !persnr->isNull() && persnr->asInt() == 0)
    *persnr = platform::db::Value::null(platform::db::FieldType::Integer);
}

void TUsersService::CheckLoginnameFree(const TOVUser& user) {
  // Logins look the name up without regard to case, so two live users may not share it in any case.
  const bool taken = OVDBOpenSqlCheckCount(
      GetConnection(), Context(),
      "select count(*) from users where storniert is null and {fn ucase(shortcut)} = {fn ucase(:LOGINNAME)}"
      " and user_nr <> :USER_NR",
      {{"LOGINNAME", user.loginname}, {"USER_NR", user.USER_NR}});
  if (taken) throw EServiceRefused("The login name \"" + user.loginname + "\" is already in use");
}

std::string TUsersService::VisibleUsersCondition(TOVVisibilityMode requested, const std::string& workgroupNr) {
  platform::db::Connection& connection = GetConnection();
  const platform::web::WebContext* context = Context();
  const TOVVisibilityMode visibility =
      ResolveVisibilityMode(connection, context, requested, Userright::UsersSeeAll, Userright::UsersSeeOwnWorkgroups,
                            Userright::UsersSeeProjectsInCharge, Userright::UsersSeeWorkgroupsInCharge, {});
  const std::string sessionUser = OVGetUserNr(context);
  const std::string self = "u.user_nr = :ovuser_nr";
  std::string condition;
  const auto add = [&condition](const std::string& part) {
    if (part.empty()) return;
    condition += (condition.empty() ? "(" : " and (") + part + ")";
  };
  const int workgroupMode = OVGetWorkgroupMode(context);
  if (workgroupMode != ovwmOff) {
    if (visibility == ovvmWorkgroup && HasUserrights(connection, context, {Userright::UsersSeeOwnWorkgroups})) {
      if (workgroupMode == ovwmMultiWorkgroup) {
        // Widened by the workgroups in charge only for holders of that right.
        add(WorkgroupRecordsFilter(connection, context, "u", "", sessionUser, workgroupNr,
                                   Userright::UsersSeeWorkgroupsInCharge, {}));
      } else if (OVIsGuidSet(OVGetMainWorkgroupNr(context))) {
        add(WorkgroupUsersFilter(context, "u", sessionUser));
      } else {
        add(self);
      }
    } else if (workgroupMode == ovwmMultiWorkgroup && visibility == ovvmInChargeOfWorkgroup &&
               HasUserrights(connection, context, {Userright::UsersSeeWorkgroupsInCharge})) {
      add(InChargeUsersFilter(context, "u", sessionUser, workgroupNr));
    } else if (!(visibility == ovvmInChargeOfProject &&
                 HasUserrights(connection, context, {Userright::UsersSeeProjectsInCharge})) &&
               !(visibility == ovvmAll && HasUserrights(connection, context, {Userright::UsersSeeAll}))) {
      add(self);
    }
  } else if (visibility == ovvmOwn || !HasUsersVisibilityRight(connection, context)) {
    add(self);
  }
  if (visibility == ovvmInChargeOfProject &&
      HasUserrights(connection, context, {Userright::UsersSeeProjectsInCharge})) {
    add("u.user_nr in (select distinct up.user_nr from userprojects up, projects p, projects pp "
        " where p.project_nr = up.project_nr and pp.project_nr = p.parent_project_nr and "
        " (((" +
        OVSQLProjectInCharge() + ") and p.storniert is null) )  and up.storniert is null)");
  }
  return condition;
}

std::string TUsersService::BuildUsersSQL(const TUsersServiceFilterParams& filter, platform::db::Params& params,
                                         const std::string& sortField, const std::string& sortDirection,
                                         bool activeOnly) {
  const platform::web::WebContext* context = Context();
  const std::string projectNr = OVFilterKey(filter.project_nr);
  const std::string notInProjectNr = OVFilterKey(filter.not_in_project_nr);
  const std::string workgroupNr = OVFilterWorkgroupKey(filter.workgroup_nr);
  std::string sql =
      "SELECT user_nr, shortcut as loginname, lastname, firstname, persnr, active, admin, hoursday,"
      " daysweek, lastlogin, changepwonlogin,  date_created, lastchange, creator_nr, lastchangeby_nr,"
      " mainworkgroup_nr,  pricegroup_nr, nickname, title, costcenter, securitylevel, email "
      " FROM users u WHERE storniert is null and user_nr <> " +
      OVSQLGuidLiteral(kOVEmptyGuid) + (activeOnly ? " and active = 1" : "");
  if (platform::isWholeNumber(filter.username, 9)) {
    sql = OVSQLAddWhere(sql, "persnr = :persnr");
    params.set("persnr", platform::db::Value(std::stoi(filter.username)));
  } else if (!filter.username.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"lastname", "firstname"}, "username"));
    params.set("username", OVSQLSearchPattern(filter.username));
  }
  if (!projectNr.empty()) {
    sql = OVSQLAddWhere(sql,
                        "u.user_nr in (select up.user_nr from userprojects up where up.storniert is null and"
                        " up.project_nr = :project_nr)");
    params.set("project_nr", projectNr);
  }
  if (!notInProjectNr.empty()) {
    sql = OVSQLAddWhere(sql,
                        "u.user_nr not in (select up.user_nr from userprojects up where up.storniert is null and"
                        " up.project_nr = :not_in_project_nr)");
    params.set("not_in_project_nr", notInProjectNr);
  }
  if (!filter.showovadmin) sql = OVSQLAddWhere(sql, "user_nr <> " + OVSQLGuidLiteral(kOVAdminUserNr));
  if (!workgroupNr.empty()) {
    sql = OVSQLAddWhere(sql,
                        "u.user_nr in (select wgu.user_nr from workgroupusers wgu where wgu.storniert is null and"
                        " wgu.workgroup_nr = :workgroup_nr)");
    params.set("workgroup_nr", workgroupNr);
  }

  sql = OVSQLAddWhere(sql, VisibleUsersCondition(filter.visibility, workgroupNr));
  std::string field;
  if (!sortField.empty() && !platform::equalsNoCase(sortField, "username") &&
      !platform::equalsNoCase(sortField, "name"))
    field = OVListSortExpression(sql, sortField);
  if (field.empty()) field = "lastname,firstname";
  if (OVIsSortDirection(sortDirection)) field += " " + platform::lowerAscii(sortDirection);
  sql = OVSQLSetOrderBy(sql, field);
  return OVExpandSQLMacros(sql, context);
}

platform::db::Query TUsersService::GetAll(const TOVPagingParams& paging, const TUsersServiceFilterParams& filter) {
  CheckListRights();
  platform::db::Params params;
  const std::string sql = BuildUsersSQL(filter, params, paging.SortField, paging.SortDirection);
  return OpenPagedList(sql, params, paging);
}

std::vector<std::unique_ptr<TOVUser>> TUsersService::GetByName(const std::string& AUsername) {
  CheckListRights();
  const platform::db::Query query =
      OVDBOpenSql(GetConnection(), Context(),
                  std::string("SELECT ") + std::string(kUserColumns) + std::string(kUserColumnsTail) +
                      " FROM users WHERE storniert is null and user_nr <> :ovemptyguid and (" +
                      OVSQLTextSearch({"firstname", "lastname", "shortcut"}, "NAME") + ") ORDER BY lastname, firstname",
                  {{"NAME", OVSQLSearchPattern(AUsername)}});
  return OVQueryToObjects<TOVUser>(query);
}

std::string TUsersService::VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) {
  // Who may see a user by key is a question of rights: an inactive user and the built-in administrative user
  // stay readable, changeable and deletable although the list leaves them out.
  TUsersServiceFilterParams filter;
  filter.visibility = mode;
  filter.showovadmin = true;
  return BuildUsersSQL(filter, params, {}, {}, false);
}

std::unique_ptr<TOVUser> TUsersService::GetByNR(const std::string& AUSER_NR) {
  // Everybody may read himself.
  if (!platform::equalsNoCase(AUSER_NR, OVGetUserNr(Context())) || OVIsGuidEmpty(AUSER_NR)) CheckListRights();
  auto user = ReadObject<TOVUser>("dsUsers",
                                  std::string("SELECT ") + std::string(kUserColumns) + " mainworkgroup_nr, " +
                                      std::string(kUserColumnsTail) +
                                      " FROM users  WHERE USER_NR = :USER_NR and storniert is null",
                                  {{"USER_NR", AUSER_NR}});
  platform::db::Query groups = GetConnection().open(
      "select distinct usergroup_nr from userusergroups where user_nr = :USER_NR and storniert is null"
      " order by usergroup_nr",
      {{"USER_NR", user->USER_NR}});
  for (; !groups.eof(); groups.next()) user->AddUsergroup(groups.value(0).asText());
  return user;
}

void TUsersService::Delete(TOVUser& AUser) {
  CheckDeleteRights();
  if (platform::equalsNoCase(AUser.USER_NR, kOVEmptyGuid))
    throw EServiceRefused("The System User " + std::string(kOVEmptyGuid) + " can not be deleted");
  if (platform::equalsNoCase(AUser.USER_NR, OVGetUserNr(Context())))
    throw EServiceRefused("You can not delete your own user account");
  AUser.CheckDelete();
  if (DeleteObject(AUser) != 1) ThrowNotFound();
  OVForgetLoginPermit(AUser.USER_NR);
}

void TUsersService::Add(TOVUser& AUser, std::string_view initialPassword) {
  CheckAddRights();
  if (!AUser.Context) AUser.Context = Context();
  AUser.CheckInsert();
  RequireKeyForms(AUser, TOVWrittenRecord::New);
  if (!initialPassword.empty()) CheckPasswordRules(initialPassword);
  RequireLookupKey(PricegroupsEntity(), "pricegroup_nr", AUser.pricegroup_nr);
  RequireLookupKey(WorkgroupsEntity(), "mainworkgroup_nr", AUser.mainworkgroup_nr);
  // The admin flag becomes the session's admin flag at login: only an admin hands it out.
  if (!OVIsAdmin(Context())) AUser.Admin = false;
  // The key is fixed first: it salts the password.
  if (OVIsGuidEmpty(AUser.USER_NR)) AUser.USER_NR = OVNewGuid();
  // Hashed before the transaction, which holds no lock while the hash waits for a slot of the gate.
  const platform::db::Value password = initialPassword.empty()
                                           ? platform::db::Value::null(platform::db::FieldType::Text)
                                           : platform::db::Value(OVHashNewPassword(initialPassword, AUser.USER_NR));
  InTransaction([&] {
    CheckLoginnameFree(AUser);
    InsertObject(AUser, AUser.USER_NR, [&](platform::db::Params& params) { params.set("NEW_PASSWORD", password); });
    OVDBExecuteSQL(
        GetConnection(), Context(),
        "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr, lastchange)"
        " values (:newguid, :USER_NR, :USERGROUP_NR, :utcnow)",
        platform::db::Params{{"USER_NR", AUser.USER_NR}, {"USERGROUP_NR", std::string(kOVDefaultUsergroupNr)}});
  });
}

void TUsersService::Update(TOVUser& AUser) {
  CheckEditRights();
  if (!AUser.Context) AUser.Context = Context();
  AUser.CheckUpdate();
  const bool adminSession = OVIsAdmin(Context());
  if (adminSession)
    for (std::string& group : AUser.usergroups) group = OVKeyOf("usergroups", group);
  InTransaction([&] {
    // The user is looked at before what the body says: an unknown key answers as missing, whatever login
    // name the body carries.
    if (!IsChangeable(AUser.USER_NR)) throw EServiceMissing(std::string(Entity().notFound));
    if (adminSession) RequireLiveUsergroups(AUser.usergroups);
    RequireKeyForms(AUser, TOVWrittenRecord::Changed);
    RequireLookupKey(PricegroupsEntity(), "pricegroup_nr", AUser.pricegroup_nr, AUser.USER_NR);
    if (!adminSession) {
      // Rights that pass every check are an admin's to give: the stored flag stays, and the security level
      // is raised only up to the editor's own.
      platform::db::Query stored =
          GetConnection().open("select admin, securitylevel from users where user_nr = :USER_NR and storniert is null",
                               {{"USER_NR", AUser.USER_NR}});
      if (!stored.eof()) {
        AUser.Admin = stored.value(0).asInt() != 0;
        const int storedLevel = static_cast<int>(stored.value(1).asInt());
        if (AUser.securitylevel > storedLevel && AUser.securitylevel > OVGetSecurityLevel(Context()))
          AUser.securitylevel = storedLevel;
      }
    }
    CheckLoginnameFree(AUser);
    ModifyObject(AUser, AUser.USER_NR);
    if (adminSession && !AUser.usergroups.empty()) UpdateUsergroups(AUser);
  });
  // After the commit: a request that asks sooner would read the old row and keep it for the next seconds.
  OVForgetLoginPermit(AUser.USER_NR);
}

void TUsersService::RequireLiveUsergroups(const std::vector<std::string>& groups) {
  for (const std::string& group : groups) {
    const platform::db::Query live = GetConnection().open(
        "select usergroup_nr from usergroups where usergroup_nr = :USERGROUP_NR and storniert is null",
        {{"USERGROUP_NR", group}});
    if (live.eof()) throw EServiceInvalidParameter(OVParameterNotValidText("usergroups", group));
  }
}

void TUsersService::UpdateUsergroups(const TOVUser& user) {
  platform::db::Connection& connection = GetConnection();
  std::vector<std::string> wanted = user.usergroups;
  auto take = [&](const std::string& group) {
    const auto before = wanted.size();
    wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                                [&](const std::string& g) { return platform::equalsNoCase(g, group); }),
                 wanted.end());
    return wanted.size() != before;
  };
  platform::db::Query rows = connection.open(
      "select userusergroup_nr, usergroup_nr, storniert from userusergroups where user_nr = :USER_NR"
      " order by userusergroup_nr",
      {{"USER_NR", user.USER_NR}});
  const platform::db::Value now = OVToDBDateTime(OVUTCNow());
  for (; !rows.eof(); rows.next()) {
    const std::string key = rows.value(0).asText();
    const std::string group = rows.value(1).asText();
    const bool live = rows.value(2).isNull();
    // The first stored row of a group asked for stays or is revived; a second row of the same group counts
    // as not asked for, so a group never ends with two live memberships.
    const bool asked = take(group);
    if (asked && !live) {
      connection.execute("update userusergroups set storniert = null, lastchange = :NOW where userusergroup_nr = :KEY",
                         {{"NOW", now}, {"KEY", key}});
    } else if (!asked && live) {
      connection.execute("update userusergroups set storniert = :NOW, lastchange = :NOW where userusergroup_nr = :KEY",
                         {{"NOW", now}, {"KEY", key}});
    }
  }
  std::vector<std::string> added;
  for (const std::string& group : wanted) {
    bool seen = false;
    for (const std::string& g : added) seen = seen || platform::equalsNoCase(g, group);
    if (seen) continue;
    added.push_back(group);
    OVDBExecuteSQL(connection, Context(),
                   "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr, lastchange)"
                   " values (:newguid, :USER_NR, :USERGROUP_NR, :utcnow)",
                   platform::db::Params{{"USER_NR", user.USER_NR}, {"USERGROUP_NR", group}});
  }
}

std::string TUsersService::ChangeOwnPassword(const std::string& newPassword, const std::string& oldPassword) {
  CreateDatamod();
  const std::string me = ovuser_nr();
  OVRequireKeyParameter("user_nr", me);
  // An empty password can never log in (the check refuses it), so storing one would lock the account.
  if (newPassword.empty()) throw EServiceInvalidValue("Parameter \"password_new\" is missing or empty.");
  platform::db::Connection& connection = GetConnection();
  const platform::db::Query row = connection.open(
      "select user_nr, password, changepwonlogin from users where storniert is null"
      " and user_nr = :USER_NR",
      {{"USER_NR", me}});
  if (row.eof()) throw EServiceMissing("User not found. \"" + me + "\"");
  const std::string userNr = row.value("user_nr").asText();
  const std::string stored = row.value("password").asText();
  // The old password is a guess like a login's: it counts towards the same lock-out, and a user locked out
  // is refused before it costs a hash.
  TOVPasswordCheck check(connection, userNr);
  if (check.LockedOut())
    throw EServiceRefused("Too many login failures (" + std::to_string(check.Failures()) + "). Please wait " +
                          std::to_string(kOVLoginLockoutSeconds) + " seconds.");
  if (!check.Matches(oldPassword, stored)) {
    check.RecordWrong([](std::int64_t) { return std::string("Wrong old password."); });
    throw EServiceRefused("Wrong old password.");
  }
  CheckPasswordRules(newPassword);
  const std::string hash = check.Hash(newPassword);
  check.Withdraw([&] {
    OVDBExecuteSQL(connection, Context(),
                   "update users set password = :PASSWORD, lastchange = :utcnow, lastchangeby_nr = :ovuser_nr,"
                   " changepwonlogin = case when changepwonlogin = 1 then 0 else changepwonlogin end"
                   " where user_nr = :USER_NR and storniert is null",
                   platform::db::Params{{"PASSWORD", hash}, {"USER_NR", userNr}});
  });
  // The tokens issued before the change are refused from the next request on.
  OVForgetLoginPermit(userNr);
  return userNr;
}

std::string OVPasswordRulesRefusal(std::string_view password, int minimumLength, TOVPasswordComplexity complexity) {
  const std::size_t characters = OVTextLength(password);
  bool lower = false, upper = false, digit = false, other = false, letter = false;
  for (const char c : password) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // Letters beyond ASCII (umlauts) count as letters of no particular case.
      letter = true;
    } else if (std::islower(byte)) {
      lower = letter = true;
    } else if (std::isupper(byte)) {
      upper = letter = true;
    } else if (std::isdigit(byte)) {
      digit = true;
    } else {
      other = true;
    }
  }
  if (password.empty() || characters < static_cast<std::size_t>(std::max(minimumLength, 1)))
    return "The password must have at least " + std::to_string(std::max(minimumLength, 1)) + " characters.";
  switch (complexity) {
    case ovpwcNone: return {};
    case ovpwcLow:
      if (letter && digit) return {};
      return "The password must contain letters and digits.";
    case ovpwcMedium:
      if (lower && upper && digit) return {};
      return "The password must contain lower-case and upper-case letters and digits.";
    case ovpwcHigh:
    default:
      if (lower && upper && digit && other) return {};
      return "The password must contain lower-case and upper-case letters, digits and a character that is neither "
             "letter nor digit.";
  }
}

void TUsersService::CheckPasswordRules(std::string_view password) {
  // Read on every call, as the system service reads them: the record may change while the service runs.
  TSysConfiguration rules;
  const platform::db::Query system = OVDBOpenSql(GetConnection(), Context(), "select settings from {id system} s");
  if (!system.eof()) rules.ReadParamsFromBlobField(system.value(0).asText());
  rules.ReadConfig();
  if (const std::string refusal =
          OVPasswordRulesRefusal(password, rules.PasswordMinimumLength, rules.PasswordComplexity);
      !refusal.empty())
    throw EServiceRefused(refusal);
}

std::string TUsersService::SetPassword(const std::string& loginname, const std::string& password) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckPasswordRules(password);

  // Login names are unique among live users without regard to case (CheckLoginnameFree); the login looks them
  // up the same way.
  const platform::db::Query rows = connection.open(
      "select user_nr from users where storniert is null and shortcut <> ''"
      " and {fn ucase(shortcut)} = {fn ucase(:LOGINNAME)}",
      {{"LOGINNAME", loginname}});
  if (loginname.empty() || rows.eof()) throw EServiceNotFound("User not found. \"" + loginname + "\"");
  if (rows.recordCount() > 1)
    throw EServiceRefused("The login name \"" + loginname + "\" belongs to more than one user");
  const std::string userNr = rows.value(0).asText();
  std::int64_t changed = 0;
  OVDBExecuteSQL(connection, Context(),
                 "update users set password = :PASSWORD, changepwonlogin = 1, lastchange = :utcnow,"
                 " lastchangeby_nr = :ovuser_nr where user_nr = :USER_NR and storniert is null",
                 platform::db::Params{{"PASSWORD", OVHashNewPassword(password, userNr)}, {"USER_NR", userNr}},
                 &changed);
  if (changed != 1) throw EServiceNotFound("User not found. \"" + loginname + "\"");
  // Tokens carry the hash they were issued for: with the new one they are refused from the next request on.
  OVForgetLoginPermit(userNr);
  return userNr;
}
