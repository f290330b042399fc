// The steps of an install, each with what takes it back: when one fails, those done before it are undone, latest
// first, so that a failed install leaves the machine as it found it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class TOVInstallSteps {
 public:
  TOVInstallSteps() = default;
  TOVInstallSteps(const TOVInstallSteps&) = delete;
  TOVInstallSteps& operator=(const TOVInstallSteps&) = delete;
  // Undoes what is still to be undone: an install left by an exception is taken back.
  ~TOVInstallSteps();

  // Runs `step`, named by `what` ("move the database …"); `undo` (may be empty) takes it back later. When the step
  // throws, every step done before it is undone and a platform::os::ServiceError is thrown that names the step,
  // its reason and what could not be undone.
  void Run(const std::string& what, const std::function<void()>& step, std::function<void()> undo = {});
  // Registers what takes back a change made outside Run (it is undone with the others).
  void OnUndo(std::function<void()> undo) { undo_.emplace_back(std::string(), std::move(undo)); }
  // Undoes every step done, latest first; returns what could not be undone ("; " between), empty when all was.
  std::string Undo() noexcept;
  // The install is complete: nothing is undone any more.
  void Keep() { undo_.clear(); }

 private:
  std::vector<std::pair<std::string, std::function<void()>>> undo_;
};
