// TNotesController: /api/notes (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Notes.h"
#include "server/rest/Controller.Resource.h"

struct TNotesResource : TOVResource<TOVNote, TNotesService, &TOVNote::NOTE_NR> {
  static constexpr TOVResourceTexts texts{
      .classPath = "/api/notes", .keyParam = "note_nr", .created = "Note Created", .updated = "Note Updated"};
};

class TNotesController : public TOVResourceController<TNotesResource> {
 public:
  void GetNotes();
};
