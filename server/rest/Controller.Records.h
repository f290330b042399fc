// The paged record resources: contacts, notes, history, activities, price groups and text phrases. Each list renders a
// page of business objects with pagination hints.
#pragma once

#include "server/domain/Service.Activities.h"
#include "server/domain/Service.Contacts.h"
#include "server/domain/Service.History.h"
#include "server/domain/Service.Notes.h"
#include "server/domain/Service.Pricegroups.h"
#include "server/domain/Service.Textphrases.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TContactsResource, TOVContact, TContactsService, contact_nr, "/api/contacts", "contact_nr",
                 "Contact Created", "Contact Updated", nullptr, 404);
OV_REST_RESOURCE(TNotesResource, TOVNote, TNotesService, NOTE_NR, "/api/notes", "note_nr", "Note Created",
                 "Note Updated", nullptr, 404);
OV_REST_RESOURCE(THistoryResource, TOVHistory, THistoryService, HISTORY_NR, "/api/history", "history_nr",
                 "History Created", "History Updated", nullptr, 404);
OV_REST_RESOURCE(TActivitiesResource, TOVActivity, TActivitiesService, ACTIVITY_NR, "/api/activities", "activity_nr",
                 "Activity Created", "Activity Updated", nullptr, 404);
OV_REST_RESOURCE(TPricegroupsResource, TOVPricegroup, TPricegroupsService, pricegroup_nr, "/api/pricegroups",
                 "pricegroup_nr", "Pricegroup Created", "Pricegroup Updated", nullptr, 404);
OV_REST_RESOURCE(TTextphrasesResource, TOVTextphrase, TTextphrasesService, TEXTPHRASE_NR, "/api/textphrases",
                 "textphrase_nr", "Textphrase Created", "Textphrase Updated", nullptr, 404);

class TContactsController : public TOVResourceController<TContactsResource> {
 public:
  void GetContacts();
};
class TNotesController : public TOVResourceController<TNotesResource> {
 public:
  void GetNotes();
};
class THistoryController : public TOVResourceController<THistoryResource> {
 public:
  void GetHistory();
};
class TActivitiesController : public TOVResourceController<TActivitiesResource> {
 public:
  void GetActivities();
};
class TPricegroupsController : public TOVResourceController<TPricegroupsResource> {
 public:
  void GetPricegroups();
};
class TTextphrasesController : public TOVResourceController<TTextphrasesResource> {
 public:
  void GetTextphrases();
};
