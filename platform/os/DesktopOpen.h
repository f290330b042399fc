// Handing a target (a web or mail address, a file, a folder) to the desktop's opener, xdg-open, as a shell's "open"
// does, and telling what became of it.
#pragma once

#include <chrono>
#include <string>

namespace platform::os {

enum class DesktopOpenResult {
  Opened,      // the opener took it: it ended successfully, or it still shows the target after the settle time
  Refused,     // the opener ended with a failure (no browser or program for it, no desktop session)
  NotStarted,  // there is no opener on this machine
};

// Starts xdg-open with the target and waits at most `settle` for its answer; the opener and what it starts run on,
// apart from this process (never its children to reap). The caller waits up to `settle`.
DesktopOpenResult OpenWithDesktop(const std::string& target,
                                  std::chrono::milliseconds settle = std::chrono::seconds(3));

}  // namespace platform::os
