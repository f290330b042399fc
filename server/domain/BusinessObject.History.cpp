/*
 * Maps history columns and joined display values to members and checks an entry before it is
 * written; inserts use the same check as updates.
 */
#include "server/domain/BusinessObject.History.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVHistory::Properties() const {
  using C = TOVHistory;
  static const TOVPropertyList list = OVDescribe<C>({
      {"HISTORY_NR", &C::HISTORY_NR},
      {"PROJECT_NR", &C::PROJECT_NR},
      {"TODO_NR", &C::TODO_NR},
      {"TIMES_NR", &C::TIMES_NR},
      {"USER_NR", &C::USER_NR},
      {"TEXT", &C::TEXT},
      {"ITEMDATE", &C::ITEMDATE},
      {"client_nr", "CLIENT_NR", &C::client_nr},
      {"Parent_Project_Nr", &C::Parent_Project_Nr},
      {"clientname", &C::clientname},
      {"clientid", &C::clientid},
      {"mainprojectname", &C::mainprojectname},
      {"mainprojectnumber", &C::mainprojectnumber},
      {"projectname", &C::projectname},
      {"projectnumber", &C::projectnumber},
      {"Taskname", &C::Taskname},
      {"Tasknumber", &C::Tasknumber},
      {"lastname", &C::lastname},
      {"firstname", &C::firstname},
  });
  return list;
}

void TOVHistory::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  // Decoded before the checks, so the text test below sees the decoded text, not the text as sent.
  TEXT = OVDecodeURLText(TEXT);
  // Only plain emptiness fails these tests; a filled marker GUID in PROJECT_NR or USER_NR passes
  // both.
  if (PROJECT_NR.empty()) throw EServiceInvalidValue("Project_nr must not be empty");
  if (USER_NR.empty()) throw EServiceInvalidValue("User_nr must not be empty");
  if (TEXT.empty()) throw EServiceInvalidValue("Text must not be empty");
}
