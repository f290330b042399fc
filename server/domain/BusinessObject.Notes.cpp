#include "server/domain/BusinessObject.Notes.h"

#include <stdexcept>

#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"

const TOVPropertyList& TOVNote::Properties() const {
  using C = TOVNote;
  static const TOVPropertyList list = OVDescribe<C>({
      {"NOTE_NR", &C::NOTE_NR},
      {"SUBJECT", &C::SUBJECT},
      {"TEXT", &C::TEXT},
      {"CONTACTNAME", &C::CONTACTNAME},
      {"NOTECATEGORY_NR", &C::NOTECATEGORY_NR},
      {"CLIENT_NR", &C::CLIENT_NR},
      {"PROJECT_NR", &C::PROJECT_NR},
      {"TODO_NR", &C::TODO_NR},
      {"TABLENAME", &C::TABLENAME},
      {"OBJECT_NR", &C::OBJECT_NR},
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
      {"notecategoryname", &C::notecategoryname},
  });
  return list;
}

void TOVNote::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  TEXT = OVDecodeURLText(TEXT);
  if (!DM) CreateDatamod();
  platform::db::Connection& connection = DM->Connection();
  const std::string marker(kOVEmptyGuid);
  if (PROJECT_NR.empty() && OVIsGuidSet(TODO_NR)) {
    PROJECT_NR = OVDBOpenSqlGetFieldValue(connection, Context, "select project_nr from todo where todo_nr = :todo_nr",
                                          marker, "project_nr", {{"todo_nr", TODO_NR}});
  }
  if (CLIENT_NR.empty() && OVIsGuidSet(PROJECT_NR)) {
    CLIENT_NR =
        OVDBOpenSqlGetFieldValue(connection, Context, "select client_nr from projects where project_nr = :project_nr",
                                 marker, "client_nr", {{"project_nr", PROJECT_NR}});
  }
  if (OVIsGuidEmpty(CLIENT_NR) && OVIsGuidEmpty(PROJECT_NR) && OVIsGuidEmpty(TODO_NR))
    throw EServiceInvalidValue("Project must not be empty");
  if (OVIsGuidEmpty(Creator_Nr)) throw EServiceInvalidValue("Creator must not be empty");
  if (SUBJECT.empty()) throw EServiceInvalidValue("Subject must not be empty");
  if (NOTECATEGORY_NR.empty()) throw EServiceInvalidValue("NOTECATEGORY_NR must not be empty");
}
