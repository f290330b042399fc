// A history entry: a dated text of a project, optionally of a task or a time record (table `history`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVHistory : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string HISTORY_NR;
  std::string PROJECT_NR;
  std::string TODO_NR, TIMES_NR;  // the empty marker GUID when none
  std::string USER_NR;            // whose entry it is; clients send it, the service does not fill it in
  std::string TEXT;
  TDateTime ITEMDATE;  // the zero date: none (NULL in the row)
  // Display fields; the list and the read by key fill client, main project, project and the user's names.
  std::string client_nr;
  std::string Parent_Project_Nr;
  std::string clientname;
  int clientid = 0;
  std::string mainprojectname, mainprojectnumber, projectname, projectnumber;
  std::string Taskname;
  int Tasknumber = 0;
  std::string lastname, firstname;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields and the decoded text; then refuses, in this order, an entry without project
  // ("Project_nr must not be empty"), without user ("User_nr must not be empty") and without text
  // ("Text must not be empty").
  void CheckUpdate() override;
};
