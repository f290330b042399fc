// The temporary files of answers under way (a printed list streamed to its client): registered when they are
// made and removed through here, so that a process that has to end before their answers are done still
// removes every one of them.
#pragma once

#include <cstddef>
#include <string>

namespace platform::os {

// Takes note of a temporary file just made. After RemoveAllTempFiles the file is removed at once instead: the
// process is ending.
void RegisterTempFile(const std::string& path);
// Deletes the file and forgets it; true when it is gone (also when it was gone already).
bool RemoveTempFile(const std::string& path);
// Deletes every registered file; for the end of the process, also from a thread of its own while others still
// work. Files registered afterwards are deleted as they are registered.
void RemoveAllTempFiles();

}  // namespace platform::os
