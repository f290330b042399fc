// The text-phrases service: lists, reads, adds, updates and soft-deletes text phrases in the common shape
// of TOVEntityService. Adding a phrase whose decoded text, group and global flag equal a live phrase stores
// nothing and is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/domain/BusinessObject.Textphrases.h"
#include "server/domain/Service.Entity.h"

// The entity description of text phrases.
const TOVEntityInfo& TextphrasesEntity();

class TTextphrasesService : public TOVEntityService {
 public:
  explicit TTextphrasesService(TdmMain* AdmMain = nullptr);

  // One page of the live phrases (active or not, global or not, of every creator); leaves the total count.
  // `search` is looked for in the text; `groupid` above 0 restricts to that group. Ordered only by a plain
  // sort field; "textphrase" orders by the first 50 characters of the text.
  std::vector<std::unique_ptr<TOVTextphrase>> GetAll(const TOVPagingParams& paging, const std::string& search,
                                                     int groupid);
  // EServiceException "Textphrase not found" for a missing or deleted phrase.
  std::unique_ptr<TOVTextphrase> GetByNR(const std::string& textphrase_nr);
  void Delete(TOVTextphrase& Atextphrase);
  // Stores a new, active phrase (the add right itself is needed: single-right check); its key is written
  // back. When a live phrase of the same group and global flag has the same decoded text, nothing is stored
  // and nothing is raised: clients add their phrases again without asking first. The key stays as sent.
  void Add(TOVTextphrase& Atextphrase);
  // Changes the live phrase; a plain exception "Textphrase not found" otherwise.
  void Update(TOVTextphrase& Atextphrase);
};
