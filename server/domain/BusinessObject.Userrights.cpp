#include "server/domain/BusinessObject.Userrights.h"

const TOVPropertyList& TOVUserright::Properties() const {
  static const TOVPropertyList list = OVDescribe<TOVUserright>({{"RIGHT_NR", &TOVUserright::RIGHT_NR}});
  return list;
}
