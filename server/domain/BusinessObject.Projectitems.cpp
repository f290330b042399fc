#include "server/domain/BusinessObject.Projectitems.h"

#include <stdexcept>
#include <utility>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVProjectitem::Properties() const {
  using P = TOVProjectitem;
  static const TOVPropertyList list = OVDescribe<P>({
      {"PROJECTITEM_NR", &P::PROJECTITEM_NR},
      {"PROJECTITEMNAME", &P::PROJECTITEMNAME},
      {"COMMENT", &P::COMMENT},
      {"LOCATION", &P::LOCATION},
      {"CATALOGITEM_NR", &P::CATALOGITEM_NR},
      {"ITEMUNIT_NR", &P::ITEMUNIT_NR},
      {"ITEMCATEGORY_NR", &P::ITEMCATEGORY_NR},
      {"PROJECT_NR", &P::PROJECT_NR},
      {"USER_NR", &P::USER_NR},
      {"ITEMDATE", &P::ITEMDATE},
      {"ACCOUNTABLE", &P::ACCOUNTABLE},
      {"QUANTITY", &P::QUANTITY},
      {"PRICE_ACCOUNTABLE", &P::PRICE_ACCOUNTABLE},
      {"PRICE_PAYABLE", &P::PRICE_PAYABLE},
      {"DATE_ACCOUNTED", &P::DATE_ACCOUNTED},
      {"CURRENCY_LCID", &P::CURRENCY_LCID},
      {"VATPERCENTAGE", &P::VATPERCENTAGE},
      {"USERDEFINED1", &P::USERDEFINED1},
      {"USERDEFINED2", &P::USERDEFINED2},
      {"USERDEFINED3", &P::USERDEFINED3},
      {"USERDEFINED4", &P::USERDEFINED4},
      {"USERDEFINED5", &P::USERDEFINED5},
      {"CLIENT_NR", &P::CLIENT_NR},
      {"Parent_Project_Nr", &P::Parent_Project_Nr},
      {"clientname", &P::clientname},
      {"clientid", &P::clientid},
      {"mainprojectname", &P::mainprojectname},
      {"mainprojectnumber", &P::mainprojectnumber},
      {"projectname", &P::projectname},
      {"projectnumber", &P::projectnumber},
      {"lastname", &P::lastname},
      {"firstname", &P::firstname},
      {"itemcategoryname", &P::itemcategoryname},
      {"itemunitname", &P::itemunitname},
      {"catalogitemnumber", &P::catalogitemnumber},
      {"catalogitemname", &P::catalogitemname},
  });
  return list;
}

void TOVProjectitem::CheckInsert() { CheckUpdate(); }

void TOVProjectitem::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  COMMENT = OVDecodeURLText(COMMENT);
  LOCATION = OVDecodeURLText(LOCATION);
  const std::pair<const std::string*, const char*> required[] = {{&PROJECTITEMNAME, "PROJECTITEMNAME"},
                                                                 {&CATALOGITEM_NR, "CATALOGITEM_NR"},
                                                                 {&ITEMUNIT_NR, "ITEMUNIT_NR"},
                                                                 {&ITEMCATEGORY_NR, "ITEMCATEGORY_NR"},
                                                                 {&PROJECT_NR, "PROJECT_NR"}};
  for (const auto& [value, name] : required)
    if (value->empty()) throw EServiceInvalidValue(std::string(name) + " must not be empty");
}
