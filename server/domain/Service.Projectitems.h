// The project-items service: lists project items with the visibility model of time records and tasks (own,
// workgroup, all, projects in charge, workgroups in charge), reads, adds, updates and soft-deletes them.
// Reads, updates and deletes by key see exactly what the caller's list can show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/Query.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Projectitems.h"
#include "server/domain/Service.Entity.h"

namespace platform::web {
class WebContext;
}

// What a project-item list asks for. Keys are empty, the empty marker or braced GUIDs; any other key is
// refused ("Invalid ... number"). Fields the list does not read (output, report title and columns) travel
// for the print path.
struct TProjectItemsServiceFilterParams {
  TOVOutputMode output = opmJson;
  TOVVisibilityMode visibility = ovvmOwn;  // lowered to the caller's rights
  std::string user_nr;                     // that user's items on projects assigned to him
  std::string workgroup_nr;                // only items of projects of this workgroup
  std::string search;                      // item name; a whole number also matches the article number
  std::string client_nr, project_nr, itemcategory_nr, itemunit_nr;  // project_nr: the project or main project
  TOVDaterangeFilter daterange = ovfdDateAll;
  TDateTime daterangefrom, daterangetill;  // item days, both included; zero: open
  bool favoritesonly = false;
  std::string clientname, projectname, username, columns, columnnames;
  int orientation = 0;
  std::string title;
  bool showheader = false;
};

// The list statement of the filter on `query` (SQL and the bound parameters it uses), not opened or paged.
// Count-only: the select list is count(*) and there is no order; otherwise the order of the sort field.
void PrepareProjectitemsQuery(platform::db::Connection& connection, const platform::web::WebContext* context,
                              TOVDataset& query, const std::string& sortDirection, const std::string& sortField,
                              bool countOnly, const TProjectItemsServiceFilterParams& filter);
// The statement of the filter, with its visibility lowered to the caller's rights in `filter` and the user
// decided; `params` receives every value the statement may bind.
void BuildProjectitemsSQL(platform::db::Connection& connection, const platform::web::WebContext* context,
                          TProjectItemsServiceFilterParams& filter, std::string& sql, bool countOnly,
                          platform::db::Params& params);
// No ORDER BY without a plain sort field; "username" orders by first and last name, both in the direction.
std::string AddProjectitemsOrderBy(const std::string& sql, const std::string& sortField,
                                   const std::string& sortDirection);

// The entity description of project items.
const TOVEntityInfo& ProjectitemsEntity();

class TProjectitemsService : public TOVEntityService {
 public:
  explicit TProjectitemsService(TdmMain* AdmMain = nullptr);

  // The open, paged list; leaves the total count.
  platform::db::Query GetAll(const TOVPagingParams& paging, const TProjectItemsServiceFilterParams& filter);
  // EServiceException "Projectitem not found" for a missing, deleted or invisible item, or one of an
  // archived project.
  std::unique_ptr<TOVProjectitem> GetByNR(const std::string& projectitem_nr);
  void Delete(TOVProjectitem& AProjectitem);
  // Stores a new item; its key (new when empty) is written back. Neither a new item nor a change takes an
  // archived project (RequireUnarchivedProject).
  void Add(TOVProjectitem& AProjectitem);
  // Creation date and creator stay as stored. The item names another user than the caller only where Add
  // would let it, or where it named him already.
  void Update(TOVProjectitem& AProjectitem);

  // Zero item and invoicing dates become NULL; an empty article, unit or category the marker; an empty
  // user the marker (an item without a user).
  void CheckNullParams(platform::db::Params& Cmd) override;
  // An item is changed by whoever's list can show it.
  bool IsChangeable(const std::string& projectitem_nr) override;

  // Single values set from the clients' list views: one live item the caller's list can show (else the
  // not-found message), stamped with the caller and the UTC time. Each asks first for the items' edit or add
  // right, then for well-formed keys (and a finite quantity). A unit or category must name a live row
  // (RequireLookupKey: a value that is no key is not valid, a key of no live row "Itemunit not found").
  void SetQuantity(const std::string& projectitem_nr, double quantity);
  void SetItemunit(const std::string& projectitem_nr, const std::string& itemunit_nr);
  void SetItemcategory(const std::string& projectitem_nr, const std::string& itemcategory_nr);

 private:
  // The rights and the key form every single-value setter asks for first; the key in the stored spelling.
  std::string CheckValueCall(const std::string& projectitem_nr);
  // Raises the not-found message unless the caller's list can show the item.
  void RequireVisible(const std::string& projectitem_nr);
  // The catalogue item, unit and category the item names (RequireLookupKey); an update passes the item's key
  // as `kept`.
  void RequireLookupKeys(const TOVProjectitem& AProjectitem, const std::string& kept);
  // `check` runs after the visibility check, inside the change's transaction.
  void ChangeItem(const std::string& projectitem_nr, std::string_view column, const platform::db::Value& value,
                  const std::function<void()>& check = {});
};
