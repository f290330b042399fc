// TTextphrasesController: /api/textphrases (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Textphrases.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TTextphrasesResource, TOVTextphrase, TTextphrasesService, TEXTPHRASE_NR, "/api/textphrases",
                 "textphrase_nr", "Textphrase Created", "Textphrase Updated", nullptr, 404);

class TTextphrasesController : public TOVResourceController<TTextphrasesResource> {
 public:
  void GetTextphrases();
};
