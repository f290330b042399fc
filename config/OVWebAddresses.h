// The configuration program's web addresses, in one place: its online manual (whose pages it opens:
// "cloudserver-configuration.htm" with an anchor of the dialog's page, "loginmode.htm", "quick-start.htm"), the
// product's web site, its update page and the contact mail. Each is a setting of section [Links] of the program's
// own ini (ReadProgramIniValue), so that an installation can point them elsewhere; without one the defaults stand.
#pragma once

#include <string>

struct TOVWebAddresses {
  std::string Manual;   // [Links] ManualUrl, default "https://www.orvella.de/hilfe/"
  std::string Website;  // [Links] WebsiteUrl, default "https://www.orvella.de/"
  std::string Update;   // [Links] UpdateUrl, default "https://www.orvella.de/download/"
  std::string Contact;  // [Links] ContactMail, default "support@orvella.de"

  // A page of the manual: its address, one "/", the page (with its anchor).
  std::string ManualPage(const std::string& page) const;
  // The contact mail as an address to open ("mailto:" in front).
  std::string ContactAddress() const;
};

// The addresses as the program's ini sets them, read anew on each call.
TOVWebAddresses OVWebAddresses();
