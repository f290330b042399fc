// The system information: the database's system row, the server's patch and API levels, the active users,
// the time zone and server time, the program version and what the update check found, and the module
// switches and options of the system configuration stored in the database. Acts for any logged-in caller.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/core/Service.Base.h"
#include "server/domain/BusinessObject.System.h"

// The patch level of this server program and the level of its REST API.
inline constexpr int kOVPatchlevelServer = 89;
inline constexpr int kOVRestApiLevel = 1;

class TSystemService : public TServiceBase {
 public:
  explicit TSystemService(TdmMain* AdmMain = nullptr);

  // Every failure raises EServiceException "Database access error - " followed by its message ("System entry
  // not found" without a system row; `Database field "SETTINGS" not found in table "SYSTEM"`); for a caller who
  // is not logged in "Database access error" alone, the message going to the log.
  std::unique_ptr<TOVSystem> Get();

  // An update is available when the check found a version and it is newer than ours in any of its four parts.
  static bool UpdateAvailable(std::string_view available, std::string_view current);
  // Date-times of the answer's texts: "dd.mm.yyyy hh:nn:ss"; empty for the zero date.
  static std::string DateTimeText(double days);
};
