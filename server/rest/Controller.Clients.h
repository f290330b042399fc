// TClientsController: "/api/clients" (list with pagination hints, PDF list on outputmode 1, "/print").
#pragma once

#include "server/domain/Service.Clients.h"
#include "server/rest/Controller.Resource.h"

struct TClientsResource {
  using Object = TOVClient;
  using ServiceType = TClientsService;
  static std::string& Key(TOVClient& client) { return client.CLIENT_NR; }
  static constexpr TOVResourceTexts texts{"/api/clients",   "client_nr",      nullptr,
                                          "Client Updated", "Client Deleted", 404};
};

class TClientsController : public TOVResourceController<TClientsResource> {
 public:
  void GetClients();
  void GetClientsPDF() { GetClients(); }
};
