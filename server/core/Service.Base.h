// The base of every service: the data module whose connection and statements the service uses, the web
// context of the request it currently serves, and what all lists share: transactions, paging and the row
// count of a list, which the controller answers as "ov-total-count".
//
// A service keeps no state of its own: the context changes with every hand-out (the caller sets it before
// each call), so nothing derived from an earlier request may stay in a service.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"

namespace platform::web {
class WebContext;
}
class TdmMain;
class TOVBusinessObjectBase;

// The paging and sorting of a list, as a list request asks for it: `PageSize` rows after `PageNumber` ×
// `PageSize` rows (pages count from 0, a negative page is the first; a page size of 0 or below means every
// row), ordered by `SortField` in `SortDirection` (empty: the list's own order). The services check both sort
// values against the list's columns.
struct TOVPagingParams {
  std::int64_t PageNumber = 0;
  std::int64_t PageSize = 10;
  std::string SortField;
  std::string SortDirection;

  // Every row, in the same order (prints and exports).
  TOVPagingParams AllRows() const { return {0, 0, SortField, SortDirection}; }
};

class TServiceBase {
 public:
  // `AdmMain` stays the caller's; with none, CreateDatamod makes one the service owns.
  explicit TServiceBase(TdmMain* AdmMain = nullptr);
  virtual ~TServiceBase();
  TServiceBase(const TServiceBase&) = delete;
  TServiceBase& operator=(const TServiceBase&) = delete;

  // The request the service works for (none outside a request): the one way its code reaches it.
  platform::web::WebContext* Context() const { return context_; }
  void SetContext(platform::web::WebContext* context) { context_ = context; }
  // The logged-in user of the current request (the empty marker GUID when there is none).
  std::string ovuser_nr() const;

  // Clears "NEW_STORNIERT" when it holds the zero date, so that the column is written as NULL. Services
  // with date or reference columns override this and call it first.
  virtual void CheckNullParams(platform::db::Params& Cmd);

  // Transactions on the data module's connection, for callers that cannot hold a platform::db::Transaction
  // (which the service code uses: it ends the transaction however the scope is left).
  void StartTransaction();
  void Commit();
  void Rollback();
  platform::db::Connection& GetConnection();

  // The total row count the last list left (all its pages), handed over once; none when no list ran since.
  std::optional<std::int64_t> TakeTotalCount() { return std::exchange(totalCount_, std::nullopt); }

 protected:
  void CreateDatamod();

  // Leaves the list's total row count for the controller.
  void SetTotalCount(std::int64_t count) { totalCount_ = count; }
  // The rows of a list's page (the product of page and size is computed in 64 bits).
  static platform::db::Paging PagingOf(const TOVPagingParams& paging);
  // The number of rows the statement yields, whatever its paging (DISTINCT rows and GROUP BY groups count
  // as rows). Macros are expanded as for the list itself.
  std::int64_t GetRecordCount(std::string_view sql, const platform::db::Params& params = {});
  // The number of distinct values of `field` among the statement's rows, without its grouping and order.
  std::int64_t GetDistinctCount(std::string_view sql, std::string_view field, const platform::db::Params& params = {});
  // Opens a list statement with macros expanded and the paging applied.
  platform::db::Query OpenList(std::string_view sql, const platform::db::Params& params,
                               const platform::db::Paging& paging);
  // The same list handed to `visit` row by row as it is read (Connection::forEachRow).
  void ForEachOfList(std::string_view sql, const platform::db::Params& params, const platform::db::Paging& paging,
                     const platform::db::Connection::RowVisitor& visit);

  // Before an update: reads the stored creator and creation time of the row (`keyColumn` = `key` in
  // `table`) into the object, so that an update keeps them whatever the request carried. Table and column
  // are server-made identifiers.
  void KeepCreationAudit(TOVBusinessObjectBase& object, std::string_view table, std::string_view keyColumn,
                         const std::string& key);

  TdmMain* DM = nullptr;

 private:
  platform::web::WebContext* context_ = nullptr;
  std::unique_ptr<TdmMain> ownDatamod_;
  std::optional<std::int64_t> totalCount_;
};
