// A catalogue item: an article template that project items are taken from (table `catalogitems`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVCatalogItem : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string catalogitem_nr;
  std::string itemname;
  int itemnumber = 0;  // article number
  std::string comment;
  int quantity = 0;  // default quantity
  double price_payable = 0;
  double price_accountable = 0;
  std::string itemcategory_nr;
  std::string itemunit_nr;
  bool active = false;
  bool accountable = false;
  int CURRENCY_LCID = 0;
  double VATPERCENTAGE = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override;
  // Audit fields; refuses an empty name ("Itemname must not be empty"); decodes the comment.
  void CheckUpdate() override;
};
