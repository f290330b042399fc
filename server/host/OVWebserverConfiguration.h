// The running service's settings as the start read them; the status record is filled from the published part.
#pragma once

#include <string>

#include "server/status/OVPublishedConfiguration.h"

struct TWebserverConfiguration : TOVPublishedConfiguration {
  int jwtexpiresafter = 60;
  std::string SSLPassword;  // of the TLS key, in memory only
};
