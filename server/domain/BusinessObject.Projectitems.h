// A project item: goods or a service booked on a project besides working time (table `projectitems`), with
// the display values of its client, project, user, unit, category and catalogue article that reads join in.
// Prices are stored with four decimals (DECIMAL(19,4)); they travel as doubles, which hold those exactly for
// every amount below 10^11.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVProjectitem : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string PROJECTITEM_NR;
  std::string PROJECTITEMNAME;
  std::string COMMENT;
  std::string LOCATION;
  std::string CATALOGITEM_NR;
  std::string ITEMUNIT_NR;
  std::string ITEMCATEGORY_NR;
  std::string PROJECT_NR;
  std::string USER_NR;
  TDateTime ITEMDATE;  // zero: none (stored as NULL)
  bool ACCOUNTABLE = false;
  double QUANTITY = 0;
  double PRICE_ACCOUNTABLE = 0;
  double PRICE_PAYABLE = 0;
  TDateTime DATE_ACCOUNTED;  // zero: not invoiced (stored as NULL)
  int CURRENCY_LCID = 0;
  double VATPERCENTAGE = 0;
  std::string USERDEFINED1, USERDEFINED2, USERDEFINED3, USERDEFINED4, USERDEFINED5;
  // Display values (joined, never written).
  std::string CLIENT_NR;
  std::string Parent_Project_Nr;
  std::string clientname;
  int clientid = 0;
  std::string mainprojectname;
  std::string mainprojectnumber;
  std::string projectname;
  std::string projectnumber;
  std::string lastname;
  std::string firstname;
  std::string itemcategoryname;
  std::string itemunitname;
  int catalogitemnumber = 0;
  std::string catalogitemname;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override;
  // Audit fields and the decoded comment and location; then refuses, in this order, an empty name,
  // catalogue article, unit, category or project ("<PROPERTY> must not be empty").
  void CheckUpdate() override;
};
