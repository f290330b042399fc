// What the update check of the running service last found, as the request threads read it. The status
// layer publishes its source at service start; the domain reads it without knowing the status layer. Until
// a source is published (and in programs without one) nothing was found.
#pragma once

#include <memory>
#include <mutex>
#include <string>

struct TOVUpdateCheckValues {
  std::string Version;     // "major.minor.release.build"; empty while none was found
  double VersionDate = 0;  // days since 1899-12-30, local time; 0 while none was found
};

class IOVUpdateCheckSource {
 public:
  virtual ~IOVUpdateCheckSource() = default;
  // A consistent copy of the latest values; safe from any thread.
  virtual TOVUpdateCheckValues UpdateCheckValues() const = 0;
};

namespace ovupdatecheck_detail {
inline std::mutex mutex;
inline std::shared_ptr<const IOVUpdateCheckSource> source;
}  // namespace ovupdatecheck_detail

inline void OVSetUpdateCheckSource(std::shared_ptr<const IOVUpdateCheckSource> source) {
  std::lock_guard lock(ovupdatecheck_detail::mutex);
  ovupdatecheck_detail::source = std::move(source);
}

inline TOVUpdateCheckValues OVUpdateCheckValues() {
  std::shared_ptr<const IOVUpdateCheckSource> source;
  {
    std::lock_guard lock(ovupdatecheck_detail::mutex);
    source = ovupdatecheck_detail::source;
  }
  return source ? source->UpdateCheckValues() : TOVUpdateCheckValues{};
}
