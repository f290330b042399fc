// The locations list: the places the logged-in user recorded on his own time records, with their last use
// and GPS position. Without a name filter only the last 30 days count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/core/Service.Base.h"
#include "server/domain/BusinessObject.Locations.h"

class TLocationsService : public TServiceBase {
 public:
  explicit TLocationsService(TdmMain* AdmMain = nullptr);

  // Sort: empty, "locationname" and "locationame" by location (always ascending); "lastused" by the last use
  // in the given direction; any other plain column name with the direction. Leaves the number of
  // locations as the total count.
  std::vector<std::unique_ptr<TOVLocation>> GetAll(const TOVPagingParams& paging, const std::string& locationname);
};
