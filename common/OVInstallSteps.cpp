#include "common/OVInstallSteps.h"

#include "platform/os/ServiceManager.h"

TOVInstallSteps::~TOVInstallSteps() { Undo(); }

void TOVInstallSteps::Run(const std::string& what, const std::function<void()>& step, std::function<void()> undo) {
  try {
    step();
  } catch (const std::exception& e) {
    const std::string failed = Undo();
    throw platform::os::ServiceError("The install failed to " + what + ": " + e.what() +
                                     (failed.empty() ? "; everything it had done was undone"
                                                     : "; it could not undo: " + failed));
  }
  if (undo) undo_.emplace_back(what, std::move(undo));
}

std::string TOVInstallSteps::Undo() noexcept {
  std::string failed;
  while (!undo_.empty()) {
    auto [what, undo] = std::move(undo_.back());
    undo_.pop_back();
    try {
      undo();
    } catch (const std::exception& e) {
      failed += (failed.empty() ? "" : "; ") + (what.empty() ? std::string("a step") : what) + " (" + e.what() + ")";
    }
  }
  return failed;
}
