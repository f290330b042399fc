// The time-record service: lists, reads, adds, updates and soft-deletes time records and keeps the recorded
// minutes of the user's project assignment, the project and the task in step with every change (minute
// bookkeeping). A record change and its bookkeeping happen in one transaction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/db/Query.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Times.h"
#include "server/domain/OVTimeRecordFilter.h"
#include "server/domain/Service.Entity.h"

namespace platform::web {
class WebContext;
}

// What a time-record list asks for beyond the filter every time-record read shares.
struct TTimesServiceFilterParams : TOVTimeRecordFilter {
  std::string search;  // LIKE search in the comment
  bool haslocation = false;
  // Also the records of archived projects, which every list leaves out: what the caller's access reaches.
  bool closedtoo = false;
  TOVDaterangeFilter daterange = ovfdDateAll;
  std::string columns, columnnames;
};

// The entity description of time records.
const TOVEntityInfo& TimesEntity();

// Builds the list statement of the filter into `query` (SQL and bound parameters) without opening or paging
// it, and returns the order it set. Count-only: the select list is count(*) and no order is set ("").
std::string PrepareTimesQuery(platform::db::Connection& connection, const platform::web::WebContext* context,
                              TOVDataset& query, const TTimesServiceFilterParams& filter, bool countOnly,
                              const std::string& sortField = {}, const std::string& sortDirection = {});

class TTimesService : public TOVEntityService {
 public:
  explicit TTimesService(TdmMain* AdmMain = nullptr);

  // The open, paged list; leaves the total count.
  platform::db::Query GetAll(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter);
  // The same page handed to `visit` row by row as it is read; leaves the total count.
  void ForEachOfAll(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter,
                    const platform::db::Connection::RowVisitor& visit);
  // After the base step: zero start, end, pause start and unrounded end, and an empty booking archive, are
  // written as NULL.
  void CheckNullParams(platform::db::Params& Cmd) override;
  // A new record read by key; EServiceException "Timestamp not found" for a missing or deleted one.
  // The list under `mode` with the records of archived projects and no other request filter: what the caller
  // may read, change or delete by key.
  std::string VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) override;
  std::unique_ptr<TOVTimestamp> GetByNR(const std::string& ATIMES_NR);
  void Delete(TOVTimestamp& ATimestamp);
  // Neither a new record nor a change takes an archived project (RequireUnarchivedProject); a record stored on
  // one keeps it.
  void Add(TOVTimestamp& ATimestamp);
  void Update(TOVTimestamp& ATimestamp);

  // Adds `minutes` (signed) to the user's assignment to the project, to the project and, when the task is
  // set, to the task. Rows that do not exist are no error; a database error stops the rest (and, inside the
  // caller's transaction, undoes the change that booked).
  static void BookMinutes(platform::db::Connection& connection, const platform::web::WebContext* context,
                          const std::string& projectNr, const std::string& todoNr, std::int64_t minutes,
                          const std::string& userNr);

  // What a record books: its targets and minutes; `live` false for no row or a deleted one (books nothing).
  struct TBookedRecord {
    bool live = false;
    std::string project_nr, todo_nr, user_nr;
    std::int64_t minutes = 0;
  };
  // The record's booked state, read with a lock held to the end of the running transaction.
  TBookedRecord LockBooked(const std::string& key);
  // The one booking of the minute totals: books exactly the change from `before` to `after` of one record
  // (both read inside the transaction that changed it). Inside a transaction of the service's own the
  // changes are summed per total and written as the transaction's last statements, each total once, in
  // one order: the totals are the rows every booking writes, on a cluster of database servers the rows
  // its commit collides on, so they are held as briefly as can be and never taken in opposite orders.
  void BookChange(const TBookedRecord& before, const TBookedRecord& after);

  // Acting on another user's running record (or on a record without a user) in the live recording needs the
  // right to handle other users' records: RequireOwnUser with that right.
  void CheckOtherUserRight(const std::string& user_nr);
  // Whose records the caller writes with the rights to edit, add and delete time records: his own, and those
  // of the users whose records some list of his shows. Before a write in the name of `user_nr`: a caller
  // whose lists show only his own records gets the rights message.
  void CheckWriteForUser(const std::string& user_nr);
  // Inside the write's transaction, after it: the record `key` as written in the name of `user_nr` is one some
  // list of the caller shows, else the rights message (and the transaction writes nothing). A record is
  // never added for, or moved to, a user whose records the caller does not see on that project.
  void CheckWrittenForUser(const std::string& key, const std::string& user_nr);
  // A record on a task: some list of the caller shows the task (else "task not found: <key>", as for a
  // missing one) and it is a task of the record's project, whoever it is assigned to (a colleague, the
  // pool). A task of another project is refused by name: the record would count its minutes on a project
  // it does not book.
  void CheckTaskOfProject(const std::string& todo_nr, const std::string& project_nr);

 protected:
  // The caller's own user, or any user in an administrator's session (whose lists show every record).
  bool IsOwnOrAdmin(const std::string& user_nr) const;
  // Locks the user's row for the rest of the transaction: the one gate every change of a user's running
  // record passes (starts, stops, and REST writes of records without an end), across service instances.
  void LockUser(const std::string& user_nr);
  // Inside the user's lock: refuses a running record beside another running record of the user.
  void CheckNoOtherRunning(const std::string& user_nr, const std::string& times_nr);
  // The activity and the price group a record names (RequireLookupKey): unset, or live rows; an update passes
  // the record's key as `kept`, so that the ones it names already may stay.
  void RequireCatalogueKeys(const std::string& activity_nr, const std::string& pricegroup_nr,
                            const std::string& kept = {});

  struct StoredRecord : TBookedRecord {
    std::string bookingarchive_nr, creator_nr;
    TDateTime date_created;
  };
  // The live row of the key, locked for the rest of the transaction where the server needs a lock for it.
  StoredRecord ReadStored(const std::string& key);

  void BeginTransactionWork() override;
  void FinishTransactionWork() override;

  // The list's statement with its page and count forms.
  struct ListStatements {
    TOVDataset query;
    std::string pageSql, countSql;
  };
  void PrepareList(ListStatements& list, const TOVPagingParams& paging, const TTimesServiceFilterParams& filter);

 private:
  // Minutes booked by the running transaction and not written yet, per project, task and user.
  std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> pendingMinutes_;
};
