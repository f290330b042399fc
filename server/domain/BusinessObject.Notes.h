// A note: a free text with subject and category, belonging to a client, a project or a task (the empty
// marker GUID where none), or to any record through a table name and the record's key (table `notes`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVNote : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string NOTE_NR;
  std::string SUBJECT;
  std::string TEXT;
  std::string CONTACTNAME;
  std::string NOTECATEGORY_NR;
  std::string CLIENT_NR, PROJECT_NR, TODO_NR;
  std::string TABLENAME, OBJECT_NR;  // NULL in the row when not used
  // Display fields: the list and the read by key fill all but the main project key and the category name.
  std::string Parent_Project_Nr;
  std::string clientname;
  int clientid = 0;
  std::string mainprojectname, mainprojectnumber, projectname, projectnumber;
  std::string Taskname;
  int Tasknumber = 0;
  std::string lastname, firstname;
  std::string notecategoryname;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields and the decoded text; completes an empty project from the task and an empty client from
  // the project (the marker when the row is not found); then refuses, in this order, a note without client,
  // project and task ("Project must not be empty"), without creator, without subject and without category.
  // Makes a data module of its own when it has none (the completion reads the database).
  void CheckUpdate() override;
};
