// The users service: lists, reads, adds, updates and soft-deletes users and keeps their user-group
// memberships in step. Passwords are written only as salted hashes (OVHashPassword) and never read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Query.h"
#include "server/core/OVIncludes.h"
#include "server/core/OVSysConfig.h"
#include "server/domain/BusinessObject.Users.h"
#include "server/domain/Service.Entity.h"

// What a users list asks for. Keys are empty, the empty marker or braced GUIDs; any other key is refused
// ("Invalid ... number").
struct TUsersServiceFilterParams {
  TOVOutputMode output = opmJson;
  TOVVisibilityMode visibility = ovvmOwn;
  std::string user_nr;            // carried; the list does not filter by it
  std::string workgroup_nr;       // members of this workgroup
  std::string project_nr;         // users assigned to this project
  std::string not_in_project_nr;  // users not assigned to this project
  bool showovadmin = false;       // also the built-in administrative user
  std::string username;           // a whole number: the personnel number; other text: first or last name
  std::string columns, columnnames;
  int orientation = 0;
  std::string title;
  bool showheader = false;
};

// The user group every new user joins, and the built-in administrative user.
inline constexpr std::string_view kOVDefaultUsergroupNr = "{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}";
inline constexpr std::string_view kOVAdminUserNr = "{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}";

// Why the password rules of the system record refuse `password` (at least `minimumLength` characters; low
// complexity: letters and digits, medium: lower- and upper-case letters and digits, high: also a character that
// is neither letter nor digit); empty when they accept it. Characters are counted as the UTF-8 text holds them.
std::string OVPasswordRulesRefusal(std::string_view password, int minimumLength, TOVPasswordComplexity complexity);

// The entity description of users.
const TOVEntityInfo& UsersEntity();

class TUsersService : public TOVEntityService {
 public:
  explicit TUsersService(TdmMain* AdmMain = nullptr);

  // The open, paged list of active users; leaves the total count.
  platform::db::Query GetAll(const TOVPagingParams& paging, const TUsersServiceFilterParams& filter);
  // Users whose first, last or login name contains the text, by last and first name.
  std::vector<std::unique_ptr<TOVUser>> GetByName(const std::string& AUsername);
  // Every user may read himself; EServiceException "User not found" for a missing or deleted user.
  // The list under `mode` without request filters: what the caller may read, change or delete by key.
  std::string VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) override;
  std::unique_ptr<TOVUser> GetByNR(const std::string& AUSER_NR);
  // Soft delete; time records, tasks, assignments and memberships stay. The system user and the caller's
  // own account cannot be deleted.
  void Delete(TOVUser& AUser);
  // Stores a new user (active, must change the password, level 2, login mode 3) in the default user group.
  // `initialPassword` must meet the password rules and is stored hashed (OVHashNewPassword) with the new key;
  // without one the account cannot log in until a password is set. Only an admin session may create
  // administrators. A login name in use by a live user is refused. The price group and the main workgroup
  // (which the login token carries) are unset or live rows (RequireLookupKey).
  void Add(TOVUser& AUser, std::string_view initialPassword = {});
  // Never changes the password, the change-password flag, the login mode or the main workgroup. Only an
  // admin session changes the admin flag, raises the security level above its own, and (with a non-empty
  // `usergroups`) changes the memberships: every group named is a live one (its key in any case), or nothing
  // changes. The price group as Add has it, or the one stored already.
  void Update(TOVUser& AUser);
  // The caller's own password, also the change a first login asks for. The new one must not be empty; the
  // old one must match the stored hash, then the new one must meet the password rules. A wrong old password
  // counts toward the login lock-out, and a user locked out there is refused here as well before any check
  // of the old password (TOVPasswordCheck; EOVLoginsBusy when it gets no turn in time). Resets the must-change
  // flag. Returns the caller's key.
  std::string ChangeOwnPassword(const std::string& newPassword, const std::string& oldPassword);
  // An administrator's step outside any request: gives the live user with this login name (compared without
  // regard to case) a new password, which must meet the password rules of the system record, and makes him
  // choose his own at the next login. The tokens issued before end with the old hash. EServiceNotFound "User
  // not found" for an unknown or deleted login name, EServiceRefused for a password the rules refuse. Returns
  // the user's key.
  std::string SetPassword(const std::string& loginname, const std::string& password);
  // Zero personnel numbers are written as NULL.
  void CheckNullParams(platform::db::Params& Cmd) override;

  // The one rule of which users the caller sees: the condition on the users table under the alias "u" for
  // `visibility`, lowered to what his rights allow (empty when he sees every user). `workgroupNr` narrows
  // the workgroup modes to that workgroup. Expects :ovuser_nr expanded as the caller (OVExpandSQLMacros).
  std::string VisibleUsersCondition(TOVVisibilityMode visibility, const std::string& workgroupNr = {});

  // The list statement and its parameters (exposed for the print path and tests).
  std::string BuildUsersSQL(const TUsersServiceFilterParams& filter, platform::db::Params& params,
                            const std::string& sortField, const std::string& sortDirection, bool activeOnly = true);

 private:
  // Every path that sets a password passes it through here: EServiceRefused with the rules' message when
  // the password rules of the system record refuse it.
  void CheckPasswordRules(std::string_view password);
  void CheckLoginnameFree(const TOVUser& user);
  // EServiceInvalidParameter (REST: 400) for a group that is no live user group: a membership of it would
  // count for nothing and cancel the real ones.
  void RequireLiveUsergroups(const std::vector<std::string>& groups);
  void UpdateUsergroups(const TOVUser& user);
};
