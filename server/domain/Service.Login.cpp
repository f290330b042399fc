#include "server/domain/Service.Login.h"

#include <cstdint>
#include <string_view>

#include "platform/base/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVLoginLockout.h"

std::int64_t OVLoginStaffNumberOf(const std::string& name) {
  // Up to nine digits, with a "+" or (giving no staff number) a "-" before them.
  std::string_view digits = name;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (!platform::isWholeNumber(digits, 9)) return -1;
  const std::int64_t number = platform::parseWholeNumber(digits).value_or(0);
  return number > 0 ? number : -1;
}

std::optional<TOVLoginUser> TLoginService::FindUser(const std::string& name) {
  platform::db::Query query = db_.open(
      "select user_nr, firstname, lastname, password, securitylevel, admin, loginmode, active, shortcut,"
      " mainworkgroup_nr from users where storniert is null"
      " and (({fn ucase(shortcut)} = {fn ucase(:USERNAME)} and shortcut <> '') or (persnr = :PERSNR and persnr > 0))"
      " order by case when {fn ucase(shortcut)} = {fn ucase(:USERNAME)} and shortcut <> '' then 0 else 1 end,"
      " user_nr",
      {{"USERNAME", name}, {"PERSNR", OVLoginStaffNumberOf(name)}});
  if (query.eof()) return std::nullopt;
  TOVLoginUser user;
  auto text = [&](const char* field) { return query.value(field).asText(); };
  auto number = [&](const char* field) { return query.value(field).asInt(); };
  user.user_nr = text("user_nr");
  user.firstname = text("firstname");
  user.lastname = text("lastname");
  user.password = text("password");
  user.shortcut = text("shortcut");
  user.mainworkgroup_nr = text("mainworkgroup_nr");
  user.securitylevel = number("securitylevel");
  user.admin = number("admin");
  user.loginmode = number("loginmode");
  user.active = number("active");
  return user;
}

std::int64_t TLoginService::WorkgroupMode() {
  platform::db::Query query = db_.open("select workgroupmode from {id system}  ");
  return query.eof() ? 0 : query.value(0).asInt();
}

// The login's writes run as one transaction, run again whole when the server rolled it back (on a cluster, a
// commit that lost certification against another instance's write of the same row).
void TLoginService::RecordRefusal(int code, const std::string& message) {
  OVInRetriedTransaction(db_, [&] { OVJournalLogin(db_, std::nullopt, message, code); });
}

void TLoginService::RecordSuccess(const std::string& userNr) {
  OVInRetriedTransaction(db_, [&] {
    db_.execute("delete from restapilog where date_created < :CUTOFF",
                {{"CUTOFF", OVToDBDateTime(OVToday().addDays(-30))}});
    db_.execute("update users set lastlogin = :LOGINTIME, LoginComputer = 'Webbrowser' where user_nr = :USER_NR",
                {{"LOGINTIME", OVToDBDateTime(OVNow())}, {"USER_NR", userNr}});
    OVJournalLogin(db_, userNr, std::nullopt, std::nullopt);
  });
}
