/*
 * Maps the two folder columns to members and refuses a folder without a name; inserts reuse this
 * update check.
 */
#include "server/domain/BusinessObject.DocumentFolders.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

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
  if (foldername.empty()) throw EServiceInvalidValue("Documentfoldername must not be empty");
}
