#include "server/domain/BusinessObject.DocumentFolders.h"

#include <stdexcept>

const TOVPropertyList& TOVDocumentFolder::Properties() const {
  using C = TOVDocumentFolder;
  static const TOVPropertyList list = OVDescribe<C>({
      {"documentfolder_nr", &C::documentfolder_nr},
      {"foldername", &C::foldername},
  });
  return list;
}

void TOVDocumentFolder::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (foldername.empty()) throw std::runtime_error("Documentfoldername must not be empty");
}
