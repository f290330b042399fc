// A task on a project: table `todo`. A task without user (the empty marker) lies in the task pool.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVTask : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  // The done state: it sets the done date, every other state clears it.
  static constexpr int DoneState = 6;
  // A body in plain text, which the service writes; any other format is never overwritten.
  static constexpr int PlainTextFormat = 2;

  std::string todo_nr, project_nr, user_nr, todocategory_nr;
  TDateTime donedate, readdate, tobedonefrom, tobedonetill;
  std::string Subject;  // column TEXT
  std::string Body;     // column Comment
  int Priority = 0, Progress = 0;
  int TaskNumber = 0;  // numbered by the service
  int Taskstate = 0;
  std::string TaskstateComment;
  int notecount = 0, attachmentcount = 0;  // kept by the note and document services
  int MinutesNeeded = 0;                   // kept by the minute bookkeeping of the time records
  int MinutesEstimated = 0;
  std::string userdefined1, userdefined2, userdefined3, userdefined4, userdefined5;
  int Textformat = 0;
  // Display values of the reads.
  std::string client_nr, Parent_Project_Nr, clientname, mainprojectname, mainprojectnumber, projectname, projectnumber,
      lastname, firstname, creatorlastname, creatorfirstname;
  int clientid = 0;
  int projectstate = 0;
  bool HasTimeAccount = false;

  const TOVPropertyList& Properties() const override;

  // Plain-text format, then CheckUpdate.
  void CheckInsert() override;
  // Audit fields, the decoded plain-text body, the marker category, the caller as user of a task without
  // one; refuses a task without project ("PROJECT_NR must not be empty") or user ("USER_NR must not be
  // empty"); the done date follows the state.
  void CheckUpdate() override;
};
