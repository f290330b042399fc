// The settings document of one user (table `usersettings`): a JSON text the client chooses and the server
// stores and returns unread. Type 1 is the only type the service reads.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

namespace platform::web {
class WebContext;
}

class TOVUsersetting : public TOVDescribedObject {
 public:
  std::string USERSETTING_NR;
  std::string USER_NR;
  int SETTINGSTYPE = 0;  // column "TYPE", JSON "type"
  std::string SETTINGS;
  TDateTime LastChange;

  // The request whose caller owns the settings; not a property.
  const platform::web::WebContext* Context = nullptr;

  const TOVPropertyList& Properties() const override;

  // The caller becomes the owner whatever the client sent; the change time is now.
  void CheckUpdate();
  void CheckInsert() { CheckUpdate(); }
  void CheckDelete() {}
};

// The document a user without stored settings gets: one line, 42 members in a fixed order.
extern const char* const kOVDefaultUsersettings;
