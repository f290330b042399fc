#include "server/domain/BusinessObject.Locations.h"

const TOVPropertyList& TOVLocation::Properties() const {
  using L = TOVLocation;
  static const TOVPropertyList list = OVDescribe<L>({
      {"locationname", &L::locationname},
      {"lat", &L::lat},
      {"lng", &L::lng},
      {"lastused", &L::lastused},
  });
  return list;
}
