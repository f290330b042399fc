// TNotesController: /api/notes (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Notes.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TNotesResource, TOVNote, TNotesService, NOTE_NR, "/api/notes", "note_nr", "Note Created",
                 "Note Updated", nullptr, 404);

class TNotesController : public TOVResourceController<TNotesResource> {
 public:
  void GetNotes();
};
