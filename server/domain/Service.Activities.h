// The activities service: lists (inactive activities too, never the system activity), reads, adds, updates
// and soft-deletes activities in the common shape of TOVEntityService.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/domain/BusinessObject.Activities.h"
#include "server/domain/Service.Entity.h"

// The entity description of activities.
const TOVEntityInfo& ActivitiesEntity();

class TActivitiesService : public TOVEntityService {
 public:
  explicit TActivitiesService(TdmMain* AdmMain = nullptr);

  // One page of the live activities whose name contains `search` (when not empty); leaves the total count.
  // Ordered only by a plain sort field.
  std::vector<std::unique_ptr<TOVActivity>> GetAll(const TOVPagingParams& paging, const std::string& search);
  // EServiceException "Activity not found" for a missing or deleted activity.
  std::unique_ptr<TOVActivity> GetByNR(const std::string& activity_nr);
  void Delete(TOVActivity& AActivity);
  // Stores a new activity as sent (also inactive); its key is written back.
  void Add(TOVActivity& AActivity);
  // Changes the live activity; a plain exception "Activity not found" otherwise.
  void Update(TOVActivity& AActivity);
};
