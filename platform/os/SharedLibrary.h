// Whether shared libraries can be loaded into this process, as a program that needs them would load them.
#pragma once

#include <string>
#include <vector>

namespace platform::os {

// Loads each library by its name (the dynamic loader's search) with all its symbols bound, and unloads it again;
// returns the names that could not be loaded, in their order.
std::vector<std::string> UnloadableLibraries(const std::vector<std::string>& names);

}  // namespace platform::os
