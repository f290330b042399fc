// TContactsController: /api/contacts (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Contacts.h"
#include "server/rest/Controller.Resource.h"

struct TContactsResource : TOVResource<TOVContact, TContactsService, &TOVContact::contact_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/contacts",
                                          .keyParam = "contact_nr",
                                          .created = "Contact Created",
                                          .updated = "Contact Updated"};
};

class TContactsController : public TOVResourceController<TContactsResource> {
 public:
  void GetContacts();
};
