// A document: table `documents` (its content lives in the same row and is handled by the document store
// only), with the client, project and task of its live `documentprojects` link as display values.
#pragma once

#include <cstdint>
#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVDocument : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  // Stored.
  std::string DOCUMENT_NR;
  std::string originaldocument_nr;
  std::string title;
  std::string filename;
  std::string version;
  std::string keywords;
  std::int64_t filesize = 0;
  TDateTime filedate;
  std::string password;  // written when sent; no read returns it
  int state = 0;
  int filetype = 0;  // column TYPE: 0, 1, 4 content in the row; other values a file link
  int documentnumber = 0;
  int securitylevel = 0;
  std::string DOCUMENTFOLDER_NR;
  std::string comment;
  // From the link and the joined rows (not stored by this object).
  std::string client_nr, Parent_Project_Nr, project_nr, todo_nr;
  std::string clientname, mainprojectname, mainprojectnumber, projectname, projectnumber, Taskname;
  std::string lastname, firstname, Documentfoldername;
  int clientid = 0;
  int Tasknumber = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override;
  // Audit fields and the decoded comment; refuses an empty file name ("Filename must not be empty") and an
  // empty title ("Title must not be empty").
  void CheckUpdate() override;
};
