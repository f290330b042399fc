#include "config/OVWebAddresses.h"

#include "common/vxSettings.h"
#include "common/vxString.h"

namespace {

std::string Setting(const char* key, const char* fallback) {
  const std::string value = Trim(ReadProgramIniValue("Links", key, TVariant(fallback)).AsString());
  return value.empty() ? fallback : value;
}

}  // namespace

std::string TOVWebAddresses::ManualPage(const std::string& page) const {
  std::string base = Manual;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + page;
}

std::string TOVWebAddresses::ContactAddress() const {
  return Contact.rfind("mailto:", 0) == 0 ? Contact : "mailto:" + Contact;
}

TOVWebAddresses OVWebAddresses() {
  TOVWebAddresses a;
  a.Manual = Setting("ManualUrl", "https://www.orvella.de/hilfe/");
  a.Website = Setting("WebsiteUrl", "https://www.orvella.de/");
  a.Update = Setting("UpdateUrl", "https://www.orvella.de/download/");
  a.Contact = Setting("ContactMail", "support@orvella.de");
  return a;
}
