// The history service: lists, reads, adds, updates and soft-deletes history entries in the common shape of
// TOVEntityService. A caller sees his own entries and the entries of the projects assigned to him (admins
// too), of live, not archived projects, within his security level; reads, updates and deletes by key apply
// the same rule, so an entry the caller may not see answers as a missing one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/domain/BusinessObject.History.h"
#include "server/domain/Service.Entity.h"

// The entity description of history entries.
const TOVEntityInfo& HistoryEntity();

class THistoryService : public TOVEntityService {
 public:
  explicit THistoryService(TdmMain* AdmMain = nullptr);

  // One page of the entries the caller may see; leaves the total count. `search` is looked for in the text,
  // `client_nr` restricts to a client, `project_nr` to a project or every project below that main project;
  // `todo_nr` is not used. Ordered only by a plain sort field.
  std::vector<std::unique_ptr<TOVHistory>> GetAll(const TOVPagingParams& paging, const std::string& search,
                                                  const std::string& client_nr, const std::string& project_nr,
                                                  const std::string& todo_nr);
  // An entry the caller may see, with its date, task and time record; EServiceException "History not found".
  std::unique_ptr<TOVHistory> GetByNR(const std::string& history_nr);
  // Soft-deletes an entry the caller may see; a plain exception "History not found" otherwise.
  void Delete(TOVHistory& AHistory);
  // Stores a new entry; its key is written back. Neither a new entry nor a change takes an archived project
  // (RequireUnarchivedProject).
  void Add(TOVHistory& AHistory);
  // Changes an entry the caller may see, and brings a deleted one that he would see back; columns the object
  // does not carry keep their values. The entry names another user than the caller only where Add would let it,
  // or where it named him already.
  void Update(TOVHistory& AHistory);
  // Whether the caller would see the entry were it not deleted.
  bool IsChangeable(const std::string& history_nr) override;
  // After the base step: a zero date is written as NULL, an empty task or time record as the empty marker.
  void CheckNullParams(platform::db::Params& Cmd) override;

  // The list statement and its parameters (exposed for tests).
  std::string BuildHistorySQL(platform::db::Params& params, const std::string& SortField,
                              const std::string& SortDirection, const std::string& search, const std::string& client_nr,
                              const std::string& project_nr);

 private:
  // The entries the caller may see (the list's restriction without its filters); `deletedToo`: with the
  // deleted entries he would see.
  std::string VisibleHistorySQL(bool deletedToo = false);
  // The one entry of :HISTORY_NR, when the caller may see it.
  std::string VisibleEntrySQL(bool deletedToo = false);
  void RequireVisible(const std::string& history_nr);
};
