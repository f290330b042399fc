// The user-settings service: one settings document of type 1 per user, handed out as a built-in default
// while the user has none. Every operation acts on the caller's own row only: a key of another user's row
// is never overwritten, taken over or deleted.
#pragma once

#include <memory>

#include "server/core/Service.Base.h"
#include "server/domain/BusinessObject.Usersettings.h"

class TUsersettingsService : public TServiceBase {
 public:
  explicit TUsersettingsService(TdmMain* AdmMain = nullptr);

  // The caller's stored settings, or a new unsaved object (fresh key, type 1, the default document).
  std::unique_ptr<TOVUsersetting> Get();
  // Stores the settings for the caller. When the caller already has a row of that type, that row takes the
  // document (no second row); its key is written back either way. Type 0 (none sent) counts as type 1.
  void Add(TOVUsersetting& AUsersetting);
  // Changes the caller's row of that key; when the caller has no row of that key, stores as Add does (with a
  // new key when the key is another user's). Database errors are raised, never turned into an insert.
  void Update(TOVUsersetting& AUsersetting);
  // Removes the caller's row of that key (physically); nothing when there is none.
  void Delete(TOVUsersetting& AUsersetting);
  // Reads the caller's row and removes it, in one transaction.
  void DeleteOwn();
};
