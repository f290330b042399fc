#include "server/domain/BusinessObject.Textphrases.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVTextphrase::Properties() const {
  using C = TOVTextphrase;
  static const TOVPropertyList list = OVDescribe<C>({
      {"TEXTPHRASE_NR", &C::TEXTPHRASE_NR},
      {"SHORTCUT", &C::SHORTCUT},
      {"TEXTPHRASE", &C::TEXTPHRASE},
      {"GROUPID", &C::GROUPID},
      {"ACTIVE", &C::ACTIVE},
      {"ISGLOBAL", &C::ISGLOBAL},
  });
  return list;
}

void TOVTextphrase::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  TEXTPHRASE = OVDecodeURLText(TEXTPHRASE);
  if (TEXTPHRASE.empty()) throw EServiceInvalidValue("TEXTPHRASE must not be empty");
}
