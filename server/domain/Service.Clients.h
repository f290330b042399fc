// The clients service: lists, reads, adds, updates and soft-deletes clients (with everything that hangs on
// a client), following the common shape of TOVEntityService.
#pragma once

#include <memory>
#include <string>

#include "platform/db/Query.h"
#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Clients.h"
#include "server/domain/Service.Entity.h"

// What a clients list asks for (filled from the query string by the clients controller).
struct TClientsServiceFilterParams {
  TOVOutputMode output = opmJson;
  TOVVisibilityMode visibility = ovvmOwn;
  std::string user_nr;     // clients of this user; own visibility: the session user
  std::string username;    // print title only
  std::string clientname;  // search text for the name, or the client id when it is a whole number
  int state = -1;          // -1 any, 0 inactive, 1 active, 2 active with open projects of the user
  bool favoritesonly = false;
  std::string workgroup_nr;  // carried; the clients list applies no condition of its own for it
  std::string columns;
  std::string columnnames;
  int orientation = 0;
  std::string title;
  bool showheader = false;
};

// The entity description of clients (statements, rights, not-found text).
const TOVEntityInfo& ClientsEntity();

class TClientsService : public TOVEntityService {
 public:
  explicit TClientsService(TdmMain* AdmMain = nullptr);

  // The open, paged list; leaves the total count.
  platform::db::Query GetAll(const TOVPagingParams& paging, const TClientsServiceFilterParams& filter);
  // A new client read by key; EServiceException "Client not found" for a missing or deleted one.
  // The list under `mode` without request filters: what the caller may read, change or delete by key.
  std::string VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) override;
  std::unique_ptr<TOVClient> GetByNR(const std::string& ACLIENT_NR);
  // Soft-deletes the client, its projects with their tasks and time records, its notes, documents and
  // document links. The system client cannot be deleted.
  void Delete(TOVClient& AClient);
  // Stores a new client; its key (new when empty) and client id are written back into the object.
  void Add(TOVClient& AClient);
  void Update(TOVClient& AClient);

  // The list statement and its parameters (exposed for the print path and tests).
  std::string BuildClientsSQL(const TClientsServiceFilterParams& filter, platform::db::Params& params,
                              const std::string& sortField, const std::string& sortDirection);

 private:
  // The price table, the main contact and the creating workgroup a client names: unset, or live rows
  // (RequireLookupKey); an update passes the client's key as `kept`, so that the ones it names already may
  // stay.
  void RequireLookupKeys(const TOVClient& AClient, const std::string& kept);
};
