// A user who records time: table `users`, with the keys of the user groups he belongs to. The object has
// no password: the password column is written only as a salted hash and never read into an answer.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/core/BusinessObject.Base.h"

namespace platform::web {
class TypeSerializers;
}

class TOVUser : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string USER_NR;
  std::string firstname, lastname;
  std::string loginname;  // column `shortcut`
  int persnr = 0;
  std::string email, title, nickname, costcenter;
  bool Active = false, Admin = false, changepwonlogin = false;
  int securitylevel = 0, loginmode = 0;
  std::string pricegroup_nr, mainworkgroup_nr;
  float hoursday = 0, daysweek = 0;
  TDateTime lastlogin;
  // User-group keys (JSON "usergroups"; no column).
  std::vector<std::string> usergroups;

  const TOVPropertyList& Properties() const override;

  void AddUsergroup(const std::string& usergroupNr) { usergroups.push_back(usergroupNr); }

  // CheckUpdate, then active, must change the password at the first login, security level 2, login mode 3,
  // whatever was sent; markers in the empty price group and main workgroup.
  void CheckInsert() override;
  // Audit fields; refuses empty names ("Firtsname must not be empty", "Lastname must not be empty",
  // "Loginname must not be empty").
  void CheckUpdate() override;
};

// The user as JSON: the described properties and "usergroups" (an array of keys). Never a password. The list
// goes through the serializer of lists of strings registered among `serializers` (the request's engine's), else
// through OVStringListSerializer's own.
nlohmann::ordered_json OVUserToJson(const TOVUser& user, const platform::web::TypeSerializers* serializers = nullptr);
// Reads a request body into the user: the described properties and "usergroups" (an array of texts, read through
// the same serializer). Raises std::invalid_argument (the described properties) or EServiceInvalidParameter
// ("usergroups") for a value of the wrong kind; REST answers both with 400.
void OVUserFromJson(TOVUser& user, const nlohmann::ordered_json& json,
                    const platform::web::TypeSerializers* serializers = nullptr);
// The write-only initial password of a create request (member "password"); empty when none is sent.
// Raises EServiceInvalidParameter when it is no text.
std::string OVInitialPasswordFromJson(const nlohmann::ordered_json& json);
