// The base of the REST and JSON-RPC controllers. One controller object serves one request: its data module is
// made on first use, and each domain service it hands out is made once, on that data module, serving the
// current request. A list's total row count, which a service leaves with the list, becomes the response
// header "ov-total-count" when the action ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/web/WebController.h"
#include "server/core/OVDataModule.h"
#include "server/core/Service.Base.h"

class TOVController : public platform::web::WebController {
 public:
  TOVController() = default;
  ~TOVController() override;

  TdmMain& GetDataModule();
  platform::db::Connection& GetConnection();

  // The controller's service of type S, made on first use; its context is the current request's.
  template <class S>
  S& Service() {
    const std::type_index type(typeid(S));
    for (auto& [made, service] : services_)
      if (made == type) {
        service->SetContext(&Context());
        return static_cast<S&>(*service);
      }
    auto service = std::make_unique<S>(&GetDataModule());
    service->SetContext(&Context());
    S& result = *service;
    services_.emplace_back(type, std::move(service));
    return result;
  }

  // Runs the action, then writes the total count a service's list left.
  void RunAction(const std::function<void(platform::web::WebController&)>& action) override;

  // How many data modules the controllers of this process have made (tests check the lazy creation).
  static std::int64_t DataModulesMade();

 private:
  std::unique_ptr<TdmMain> dataModule_;
  // Freed before the data module they use.
  std::vector<std::pair<std::type_index, std::unique_ptr<TServiceBase>>> services_;
};
