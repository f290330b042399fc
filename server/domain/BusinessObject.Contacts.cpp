/*
 * Maps contact columns to members and checks a contact before it is written; inserts and updates
 * share one check, which decodes the description and demands at least one name.
 */
#include "server/domain/BusinessObject.Contacts.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVContact::Properties() const {
  using C = TOVContact;
  // Built once on first call and shared by every contact; the member Active is listed under both
  // Active and active.
  static const TOVPropertyList list = OVDescribe<C>({
      {"contact_nr", &C::contact_nr},
      {"client_nr", &C::client_nr},
      {"contacttype", &C::contacttype},
      {"name", &C::name},
      {"firstname", &C::firstname},
      {"comment", &C::comment},
      {"description", &C::description},
      {"Active", "active", &C::Active},
      {"email1", &C::email1},
      {"email2", &C::email2},
      {"website", &C::website},
      {"phone1", &C::phone1},
      {"phone2", &C::phone2},
      {"fax", &C::fax},
      {"mobile", &C::mobile},
      {"address1", &C::address1},
      {"address2", &C::address2},
      {"zip", &C::zip},
      {"city", &C::city},
      {"state", &C::state},
      {"country", &C::country},
      {"clientnameaddress", &C::clientnameaddress},
      {"textualaddress", &C::textualaddress},
      {"salutation", &C::salutation},
      {"title", &C::title},
      {"birthday", &C::birthday},
      {"userdefined1", "USERDEFINED1", &C::userdefined1},
      {"userdefined2", "USERDEFINED2", &C::userdefined2},
      {"userdefined3", "USERDEFINED3", &C::userdefined3},
      {"userdefined4", "USERDEFINED4", &C::userdefined4},
      {"userdefined5", "USERDEFINED5", &C::userdefined5},
      {"userdefined6", "USERDEFINED6", &C::userdefined6},
      {"userdefined7", "USERDEFINED7", &C::userdefined7},
      {"userdefined8", "USERDEFINED8", &C::userdefined8},
      {"userdefined9", "USERDEFINED9", &C::userdefined9},
      {"userdefined10", "USERDEFINED10", &C::userdefined10},
  });
  return list;
}

void TOVContact::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  // Decoded before the name test, so even a refused contact leaves the object holding the decoded
  // description; comment is not passed through the decoder here.
  description = OVDecodeURLText(description);
  // Either name alone suffices: an empty name with firstname "Ann" passes, and only both empty
  // throws.
  if (name.empty() && firstname.empty()) throw EServiceInvalidValue("Either lastname or firstname must not be empty");
}
