/*
 * Maps client columns to members and prepares a client for storage: an insert marks it active and
 * gives it a key when it has none, then both insert and update decode the info text, put the
 * marker GUID into empty references and refuse a client without a name.
 */
#include "server/domain/BusinessObject.Clients.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVClient::Properties() const {
  using C = TOVClient;
  // Built once on first call and shared by every client; some entries carry two names for the same
  // member, such as Clientname and CLIENTNAME.
  static const TOVPropertyList list = OVDescribe<C>({
      {"CLIENT_NR", &C::CLIENT_NR},
      {"Clientname", "CLIENTNAME", &C::Clientname},
      {"Info", "INFO", &C::Info},
      {"Clientreference", "CLIENTREFERENCE", &C::Clientreference},
      {"ClientID", "CLIENTID", &C::ClientID},
      {"Active", "ACTIVE", &C::Active},
      {"hasvat", &C::hasvat},
      {"relationstate", &C::relationstate},
      {"relationstatedate", &C::relationstatedate},
      {"relationcomment", &C::relationcomment},
      {"keywords", &C::keywords},
      {"billingunit", &C::billingunit},
      {"priceperbillingunit", &C::priceperbillingunit},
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
      {"securitylevel", &C::securitylevel},
      {"discountpercentage", &C::discountpercentage},
      {"created_workgroup_nr", &C::created_workgroup_nr},
      {"color", &C::color},
      {"vatid", &C::vatid},
      {"currency_lcid", &C::currency_lcid},
      {"maincontact_nr", &C::maincontact_nr},
      {"paymentterms", &C::paymentterms},
      {"pricetable_id_nr", &C::pricetable_id_nr},
  });
  return list;
}

void TOVClient::CheckInsert() {
  Active = true;
  // Set before CheckUpdate runs, so a client refused for its name still leaves this object active
  // and holding a new key.
  if (OVIsGuidEmpty(CLIENT_NR)) CLIENT_NR = OVNewGuid();
  CheckUpdate();
}

void TOVClient::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  Info = OVDecodeURLText(Info);
  // Each of the three references that OVIsGuidEmpty finds empty gets OVEmptyGuid(1), so it carries
  // the marker instead of an empty key.
  for (std::string* reference : {&created_workgroup_nr, &maincontact_nr, &pricetable_id_nr})
    if (OVIsGuidEmpty(*reference)) *reference = OVEmptyGuid(1);
  if (Clientname.empty()) throw EServiceInvalidValue("Clientname must not be empty");
}
