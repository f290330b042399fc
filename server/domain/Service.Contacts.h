// The contacts service: lists, reads, adds, updates and soft-deletes the contact persons of clients in the
// common shape of TOVEntityService (any-of rights of the contact rights).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/domain/BusinessObject.Contacts.h"
#include "server/domain/Service.Entity.h"

// The entity description of contacts.
const TOVEntityInfo& ContactsEntity();

class TContactsService : public TOVEntityService {
 public:
  explicit TContactsService(TdmMain* AdmMain = nullptr);

  // One page of the live contacts of live clients (without the system contact), each object carrying the
  // contact's own columns; leaves the total count. `contactname` searches the last or first name,
  // `client_nr` (when not empty) restricts to one client. Without a plain sort field the order is client,
  // last name, first name, and the direction applies to the first name.
  std::vector<std::unique_ptr<TOVContact>> GetAll(const TOVPagingParams& paging, const std::string& contactname,
                                                  const std::string& client_nr);
  // A new contact read by key (also one of a deleted client); EServiceException "Contact not found".
  std::unique_ptr<TOVContact> GetByNR(const std::string& ACONTACT_NR);
  // Soft-deletes the contact.
  void Delete(TOVContact& AContact);
  // Stores a new contact; its key (new when empty) is written back into the object. Its client is unset or a
  // live client (RequireLookupKey, "Client not found"): the lists show only contacts of live clients.
  void Add(TOVContact& AContact);
  // Changes the live contact; a plain exception "Contact not found" otherwise. The client as Add has it, or
  // the one the stored contact names already.
  void Update(TOVContact& AContact);
  // After the base step: a zero birthday is written as NULL.
  void CheckNullParams(platform::db::Params& Cmd) override;

  // The list statement and its parameters (exposed for tests).
  std::string BuildContactsSQL(platform::db::Params& params, const std::string& SortField,
                               const std::string& SortDirection, const std::string& contactname,
                               const std::string& client_nr) const;
};
