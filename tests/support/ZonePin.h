// Sets the time zone (TZ) for the lifetime of the object and restores the previous one afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ovtest {

class ZonePin {
 public:
  explicit ZonePin(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZonePin() {
    if (previous_)
      ::setenv("TZ", previous_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ZonePin(const ZonePin&) = delete;
  ZonePin& operator=(const ZonePin&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace ovtest
