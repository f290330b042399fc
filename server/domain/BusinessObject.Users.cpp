#include "server/domain/BusinessObject.Users.h"

#include <stdexcept>

#include "platform/base/Text.h"
#include "server/core/BusinessObject.Json.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVStringListSerializer.h"

const TOVPropertyList& TOVUser::Properties() const {
  using U = TOVUser;
  static const TOVPropertyList list = OVDescribe<U>({
      {"USER_NR", &U::USER_NR},
      {"firstname", "FIRSTNAME", &U::firstname},
      {"lastname", "LASTNAME", &U::lastname},
      {"loginname", "LOGINNAME", &U::loginname},
      {"persnr", "PERSNR", &U::persnr},
      {"email", "EMAIL", &U::email},
      {"title", "TITLE", &U::title},
      {"nickname", "NICKNAME", &U::nickname},
      {"costcenter", "COSTCENTER", &U::costcenter},
      {"Active", "ACTIVE", &U::Active},
      {"Admin", "ADMIN", &U::Admin},
      {"changepwonlogin", "CHANGEPWONLOGIN", &U::changepwonlogin},
      {"securitylevel", "SECURITYLEVEL", &U::securitylevel},
      {"loginmode", "LOGINMODE", &U::loginmode},
      {"pricegroup_nr", "PRICEGROUP_NR", &U::pricegroup_nr},
      {"mainworkgroup_nr", "MAINWORKGROUP_NR", &U::mainworkgroup_nr},
      {"hoursday", "HOURSDAY", &U::hoursday},
      {"daysweek", "DAYSWEEK", &U::daysweek},
      {"lastlogin", "LASTLOGIN", &U::lastlogin},
  });
  return list;
}

void TOVUser::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (firstname.empty()) throw EServiceInvalidValue("Firtsname must not be empty");
  if (lastname.empty()) throw EServiceInvalidValue("Lastname must not be empty");
  if (loginname.empty()) throw EServiceInvalidValue("Loginname must not be empty");
}

void TOVUser::CheckInsert() {
  CheckUpdate();
  Active = true;
  changepwonlogin = true;
  securitylevel = 2;
  loginmode = 3;
  if (OVIsGuidEmpty(pricegroup_nr)) pricegroup_nr = OVEmptyGuid(1);
  if (OVIsGuidEmpty(mainworkgroup_nr)) mainworkgroup_nr = OVEmptyGuid(1);
}

nlohmann::ordered_json OVUserToJson(const TOVUser& user, const platform::web::TypeSerializers* serializers) {
  nlohmann::ordered_json json = OVObjectToJson(user);
  json["usergroups"] = OVStringListSerializer(serializers).Serialize(user.usergroups);
  return json;
}

void OVUserFromJson(TOVUser& user, const nlohmann::ordered_json& json,
                    const platform::web::TypeSerializers* serializers) {
  OVObjectFromJson(user, json);
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (!platform::equalsNoCase(it.key(), "usergroups")) continue;
    user.usergroups.clear();
    if (it->is_null()) continue;
    if (!it->is_array()) throw EServiceInvalidParameter("Invalid value for \"usergroups\": array expected");
    for (const auto& group : *it) {
      if (!group.is_string()) throw EServiceInvalidParameter("Invalid value for \"usergroups\": texts expected");
    }
    OVStringListSerializer(serializers).Deserialize(*it, user.usergroups);
  }
}

std::string OVInitialPasswordFromJson(const nlohmann::ordered_json& json) {
  if (!json.is_object()) return {};
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (!platform::equalsNoCase(it.key(), "password") || it->is_null()) continue;
    if (!it->is_string()) throw EServiceInvalidParameter("Invalid value for \"password\": text expected");
    return it->get<std::string>();
  }
  return {};
}
