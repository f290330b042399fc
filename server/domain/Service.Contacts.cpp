/*
 * Implements the contacts service on top of TOVEntityService. The list joins each contact to its
 * client, and only live rows of both appear; the system contact is left out. Add and Update both
 * require the named client to be unset or live before writing. CheckNullParams runs the base step
 * and then also writes a zero birthday as NULL.
 */
#include "server/domain/Service.Contacts.h"

#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"
#include "server/domain/Service.Clients.h"

const TOVEntityInfo& ContactsEntity() {
  // An update changes a deleted contact's row too, and leaves it deleted: the modify names no deletion mark.
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVContact>,
                                              .modified = TOVModifiedRows::LiveAndDeleted};
  static const TOVEntityInfo info{
      "updContacts",
      "contacts",
      "CONTACT_NR",
      &statements,
      "Contact not found",
      {Userright::ContactsView, Userright::ContactsEdit, Userright::ContactsAdd, Userright::ContactsDelete}};
  return info;
}

TContactsService::TContactsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, ContactsEntity()) {}

std::string TContactsService::BuildContactsSQL(platform::db::Params& params, const std::string& SortField,
                                               const std::string& SortDirection, const std::string& contactname,
                                               const std::string& client_nr) const {
  // The comma join drops contacts whose client row is missing. The marker contact is excluded by
  // its key.
  std::string sql =
      "SELECT * FROM contacts ct, clients c WHERE ct.storniert is null and c.storniert is null "
      " and c.client_nr = ct.client_nr  and ct.contact_nr <> '" +
      std::string(kOVEmptyGuid) + "' ";
  if (!contactname.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"ct.name", "ct.firstname"}, "contactname"));
    params.set("contactname", OVSQLSearchPattern(contactname));
  }
  // Only an empty client_nr means all clients; any other value, the marker key included, is
  // matched as given.
  if (!client_nr.empty()) {
    sql = OVSQLAddWhere(sql, "ct.client_nr = :client_nr");
    params.set("client_nr", client_nr);
  }
  // Both tables share many column names (active, userdefined1, ...): the list's "*" resolves a name to the
  // first table that has it, the contact's, qualified so the database never sees an ambiguous ORDER BY.
  return OVSQLSetOrderBy(sql, OVSortClause(sql, SortField, SortDirection, "ct.CLIENT_NR,ct.name,ct.firstname"));
}

std::vector<std::unique_ptr<TOVContact>> TContactsService::GetAll(const TOVPagingParams& paging,
                                                                  const std::string& contactname,
                                                                  const std::string& client_nr) {
  CheckListRights();
  platform::db::Params params;
  const std::string sql = BuildContactsSQL(params, paging.SortField, paging.SortDirection, contactname, client_nr);
  return OVQueryToObjects<TOVContact>(OpenPagedList(sql, params, paging));
}

std::unique_ptr<TOVContact> TContactsService::GetByNR(const std::string& ACONTACT_NR) {
  CheckListRights();
  return ReadObject<TOVContact>("dsContacts",
                                "SELECT * FROM contacts WHERE contact_nr = :contact_nr  and storniert is null",
                                {{"contact_nr", ACONTACT_NR}});
}

// Delete makes no rights call of its own; the whole delete is handed to DeleteObjectChecked.
void TContactsService::Delete(TOVContact& AContact) { DeleteObjectChecked(AContact); }

void TContactsService::Add(TOVContact& AContact) {
  CheckAddRights();
  RequireKeyForms(AContact, TOVWrittenRecord::New);
  // There is no kept key, so the client must be live or unset even when the stored data named
  // another.
  RequireLookupKey(ClientsEntity(), "client_nr", AContact.client_nr);
  AddObject(AContact, AContact.contact_nr);
}

void TContactsService::Update(TOVContact& AContact) {
  CheckEditRights();
  // The contact's key as kept lets a contact stay with the client it already names, even one
  // deleted since.
  RequireLookupKey(ClientsEntity(), "client_nr", AContact.client_nr, AContact.contact_nr);
  UpdateObject(AContact, AContact.contact_nr);
}

void TContactsService::CheckNullParams(platform::db::Params& Cmd) {
  // The base step runs first, and the birthday is cleared after it.
  TOVEntityService::CheckNullParams(Cmd);
  OVClearZeroDateParam(Cmd, "NEW_BIRTHDAY");
}
