#include "server/domain/BusinessObject.Tasks.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVTask::Properties() const {
  using T = TOVTask;
  static const TOVPropertyList list = OVDescribe<T>({
      {"todo_nr", "TODO_NR", &T::todo_nr},
      {"project_nr", "PROJECT_NR", &T::project_nr},
      {"user_nr", "USER_NR", &T::user_nr},
      {"todocategory_nr", "TODOCATEGORY_NR", &T::todocategory_nr},
      {"donedate", "DONEDATE", &T::donedate},
      {"readdate", "READDATE", &T::readdate},
      {"tobedonefrom", "TOBEDONEFROM", &T::tobedonefrom},
      {"tobedonetill", "TOBEDONETILL", &T::tobedonetill},
      {"Subject", "TEXT", &T::Subject},
      {"Body", "Comment", &T::Body},
      {"Priority", "PRIORITY", &T::Priority},
      {"Progress", "PROGRESS", &T::Progress},
      {"TaskNumber", "TODONUMBER", &T::TaskNumber},
      {"Taskstate", "TASKSTATE", &T::Taskstate},
      {"TaskstateComment", "TASKSTATECOMMENT", &T::TaskstateComment},
      {"notecount", "NOTECOUNT", &T::notecount},
      {"attachmentcount", "ATTACHMENTCOUNT", &T::attachmentcount},
      {"MinutesNeeded", "MINUTESNEEDED", &T::MinutesNeeded},
      {"MinutesEstimated", "MINUTESESTIMATED", &T::MinutesEstimated},
      {"userdefined1", "USERDEFINED1", &T::userdefined1},
      {"userdefined2", "USERDEFINED2", &T::userdefined2},
      {"userdefined3", "USERDEFINED3", &T::userdefined3},
      {"userdefined4", "USERDEFINED4", &T::userdefined4},
      {"userdefined5", "USERDEFINED5", &T::userdefined5},
      {"Textformat", "TEXTFORMAT", &T::Textformat},
      {"client_nr", &T::client_nr},
      {"Parent_Project_Nr", &T::Parent_Project_Nr},
      {"clientname", &T::clientname},
      {"clientid", &T::clientid},
      {"mainprojectname", &T::mainprojectname},
      {"mainprojectnumber", &T::mainprojectnumber},
      {"projectname", &T::projectname},
      {"projectnumber", &T::projectnumber},
      {"lastname", &T::lastname},
      {"firstname", &T::firstname},
      {"creatorlastname", &T::creatorlastname},
      {"creatorfirstname", &T::creatorfirstname},
      {"projectstate", "PROJECTSTATE", &T::projectstate},
      {"HasTimeAccount", "HASTIMEACCOUNT", &T::HasTimeAccount},
  });
  return list;
}

void TOVTask::CheckInsert() {
  Textformat = PlainTextFormat;
  CheckUpdate();
}

void TOVTask::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (Textformat == PlainTextFormat) Body = OVDecodeURLText(Body);
  if (OVIsGuidEmpty(todocategory_nr)) todocategory_nr = OVEmptyGuid(1);
  // An empty user is the caller; the marker stays: the task lies in the pool.
  if (user_nr.empty()) user_nr = OVGetUserNr(Context);
  if (OVIsGuidEmpty(project_nr)) throw EServiceInvalidValue("PROJECT_NR must not be empty");
  if (user_nr.empty()) throw EServiceInvalidValue("USER_NR must not be empty");
  if (Taskstate == DoneState) {
    if (donedate.isZero()) donedate = OVNow();
  } else {
    donedate = TDateTime();
  }
}
