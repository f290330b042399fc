#include "server/core/OVController.h"

#include <atomic>
#include <string>

namespace {

std::atomic<std::int64_t> gDataModulesMade{0};

}  // namespace

TOVController::~TOVController() {
  // The services before the data module they use; the module gives its connection back to the pool.
  services_.clear();
  dataModule_.reset();
}

TdmMain& TOVController::GetDataModule() {
  if (!dataModule_) {
    dataModule_ = std::make_unique<TdmMain>();
    ++gDataModulesMade;
  }
  return *dataModule_;
}

platform::db::Connection& TOVController::GetConnection() { return GetDataModule().Connection(); }

void TOVController::RunAction(const std::function<void(platform::web::WebController&)>& action) {
  action(*this);
  for (auto& entry : services_)
    if (const std::optional<std::int64_t> count = entry.second->TakeTotalCount())
      Context().response().setHeader("ov-total-count", std::to_string(*count));
}

std::int64_t TOVController::DataModulesMade() { return gDataModulesMade.load(); }
