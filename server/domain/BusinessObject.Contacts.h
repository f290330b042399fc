// A contact person of a client (table `contacts`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVContact : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string contact_nr;
  std::string client_nr;
  int contacttype = 0;
  std::string name;  // last name
  std::string firstname;
  std::string comment;
  std::string description;
  bool Active = false;
  std::string email1, email2, website;
  std::string phone1, phone2, fax, mobile;
  std::string address1, address2, zip, city, state, country;
  std::string clientnameaddress;
  std::string textualaddress;
  int salutation = 0;
  std::string title;
  TDateTime birthday;  // the zero date: none
  std::string userdefined1, userdefined2, userdefined3, userdefined4, userdefined5;
  std::string userdefined6, userdefined7, userdefined8, userdefined9, userdefined10;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields and the decoded description; refuses a contact without any name ("Either lastname or
  // firstname must not be empty").
  void CheckUpdate() override;
};
