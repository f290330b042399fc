// The price-groups service: lists, reads, adds, updates and deletes price groups in the common shape of
// TOVEntityService. A price group is deleted physically, and only while nothing refers to it: the lists and
// reports of time records join their price group, so deleting one that is still used would hide booked
// time everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/domain/BusinessObject.Pricegroups.h"
#include "server/domain/Service.Entity.h"

// The entity description of price groups.
const TOVEntityInfo& PricegroupsEntity();

// The message of a refused delete.
inline constexpr std::string_view kPricegroupInUse =
    "Pricegroup is still used by time records, project assignments or users and can not be deleted";

class TPricegroupsService : public TOVEntityService {
 public:
  explicit TPricegroupsService(TdmMain* AdmMain = nullptr);

  // One page of the active, live price groups without the system row, each object carrying only key,
  // number and name; `search` is looked for in the name. Leaves the total count; ordered only by a plain
  // sort field.
  std::vector<std::unique_ptr<TOVPricegroup>> GetAll(const TOVPagingParams& paging, const std::string& search);
  // Every column of the price group; EServiceException "Pricegroup not found".
  std::unique_ptr<TOVPricegroup> GetByNR(const std::string& pricegroup_nr);
  // Removes the row; a plain exception kPricegroupInUse while a live time record, project assignment or
  // user refers to it (nothing is deleted then).
  void Delete(TOVPricegroup& APricegroup);
  // Stores a new price group; its key is written back.
  void Add(TOVPricegroup& APricegroup);
  // Changes the price group (its workgroup stays as stored); a plain exception "Pricegroup not found".
  void Update(TOVPricegroup& APricegroup);
};
