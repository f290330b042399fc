// A location the logged-in user recorded on his time records: its text, last use and GPS position.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVLocation : public TOVDescribedObject {
 public:
  std::string locationname;
  double lat = 0;
  double lng = 0;
  TDateTime lastused;

  const TOVPropertyList& Properties() const override;
};
