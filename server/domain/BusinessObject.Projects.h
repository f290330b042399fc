// A project of a client: table `projects`. A main project carries its own key as parent; a subproject the
// key of its main project.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVProject : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string PROJECT_NR;
  std::string Client_Nr;
  std::string Parent_Project_Nr;
  std::string Projectname, Projectnumber, Comment;
  std::string ProjectType_Nr;
  int SubprojectOrder = 0;
  int MinutesNeeded = 0;  // kept by the minute bookkeeping of the time records; 0 for a new project
  int MinutesEstimated = 0, State = 0, Progress = 0, Priority = 0;
  bool TimeAccount = false;
  int AccountMode = 0;
  bool teamproject = false;
  int roundmode = 0, getpricefrom = 0;
  std::string userdefined1, userdefined2, userdefined3, userdefined4, userdefined5;
  std::string userdefined6, userdefined7, userdefined8, userdefined9, userdefined10;
  int securitylevel = 0, color = 0;
  TDateTime startdate, enddate, datestarted, datefinished;
  double flatrateprice = 0, priceperbillingunit = 0;
  int billingunit = 0, fulltimestampmode = 0, fulltimestampthreshold = 0, escalationstate = 0, addtimestampmode = 0;
  std::string escalationstate_comment;
  std::string addtimestamptext;  // read only
  std::string created_workgroup_nr, maincontact_nr, user_nr, secondincharge_nr, pricetable_id_nr;
  // Display values of the reads.
  std::string clientname, mainprojectname, mainprojectnumber;
  int clientid = 0;

  const TOVPropertyList& Properties() const override;

  // The person in charge defaults to the caller, the second person in charge to the marker; a subproject
  // without order gets the next one of its parent; then CheckUpdate. Needs DM for the subproject order.
  void CheckInsert() override;
  // Audit fields, the decoded comment, the client of the parent for a subproject without client (needs DM),
  // the own key as parent of a main project, markers in empty references; refuses an empty person in charge
  // ("Incharge must not be empty") and an empty name ("Projectname must not be empty").
  void CheckUpdate() override;

  bool IsMainProject() const;
};
