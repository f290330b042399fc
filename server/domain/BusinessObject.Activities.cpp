/*
 * Maps activity column names to the activity's members and validates the object before it is
 * written; inserts reuse the update check, so both paths refuse an empty name.
 */
#include "server/domain/BusinessObject.Activities.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVActivity::Properties() const {
  using C = TOVActivity;
  static const TOVPropertyList list = OVDescribe<C>({
      {"ACTIVITY_NR", &C::ACTIVITY_NR},
      {"ACTIVITYNAME", &C::ACTIVITYNAME},
      {"SHORTCUT", &C::SHORTCUT},
      {"COLOR", &C::COLOR},
      {"ACTIVE", &C::ACTIVE},
  });
  return list;
}

void TOVActivity::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (ACTIVITYNAME.empty()) throw EServiceInvalidValue("ACTIVITYNAME must not be empty");
}
