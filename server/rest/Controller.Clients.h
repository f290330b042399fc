// TClientsController: "/api/clients" (list with pagination hints, PDF list on outputmode 1, "/print").
#pragma once

#include "server/domain/Service.Clients.h"
#include "server/rest/Controller.Resource.h"

struct TClientsResource : TOVResource<TOVClient, TClientsService, &TOVClient::CLIENT_NR> {
  static constexpr TOVResourceTexts texts{
      .classPath = "/api/clients", .keyParam = "client_nr", .updated = "Client Updated", .deleted = "Client Deleted"};
};

class TClientsController : public TOVResourceController<TClientsResource> {
 public:
  void GetClients();
  void GetClientsPDF() { GetClients(); }
};
