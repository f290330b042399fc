// TContactsController: /api/contacts (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Contacts.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TContactsResource, TOVContact, TContactsService, contact_nr, "/api/contacts", "contact_nr",
                 "Contact Created", "Contact Updated", nullptr, 404);

class TContactsController : public TOVResourceController<TContactsResource> {
 public:
  void GetContacts();
};
