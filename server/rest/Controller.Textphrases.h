// TTextphrasesController: /api/textphrases (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Textphrases.h"
#include "server/rest/Controller.Resource.h"

// The key member is TEXTPHRASE_NR while the path parameter is textphrase_nr. No deleted text is
// declared, so a delete answers with an empty body.
struct TTextphrasesResource : TOVResource<TOVTextphrase, TTextphrasesService, &TOVTextphrase::TEXTPHRASE_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/textphrases",
                                          .keyParam = "textphrase_nr",
                                          .created = "Textphrase Created",
                                          .updated = "Textphrase Updated"};
};

class TTextphrasesController : public TOVResourceController<TTextphrasesResource> {
 public:
  // Registered as the list route GET /api/textphrases; builds on RenderPage.
  void GetTextphrases();
};
