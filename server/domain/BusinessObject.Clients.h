// A client (customer) of the team: table `clients`.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVClient : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string CLIENT_NR;
  std::string Clientname;
  std::string Info;
  std::string Clientreference;
  int ClientID = 0;
  bool Active = false;
  bool hasvat = false;
  int relationstate = 0;
  TDateTime relationstatedate;
  std::string relationcomment;
  std::string keywords;
  int billingunit = 0;
  float priceperbillingunit = 0;
  std::string userdefined1, userdefined2, userdefined3, userdefined4, userdefined5;
  std::string userdefined6, userdefined7, userdefined8, userdefined9, userdefined10;
  int securitylevel = 0;
  float discountpercentage = 0;
  std::string created_workgroup_nr;
  int color = 0;
  std::string vatid;
  int currency_lcid = 0;
  std::string maincontact_nr;
  std::string paymentterms;
  std::string pricetable_id_nr;

  const TOVPropertyList& Properties() const override;

  // Active, and a new key when none is given; then CheckUpdate.
  void CheckInsert() override;
  // Audit fields, the decoded info text, the marker in empty references; refuses an empty name
  // ("Clientname must not be empty").
  void CheckUpdate() override;
};
