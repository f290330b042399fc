// Standard input as an administrator types into it: whether it is a terminal, and a line read without showing
// what is typed (passwords).
#pragma once

#include <optional>
#include <string>

namespace platform::os {

// Whether standard input is a terminal (not a pipe or a file).
bool StandardInputIsTerminal();

// Reads one line of standard input; the line break (LF or CR LF) is not part of it. On a terminal the echo is
// off while the line is typed and restored afterwards. Nullopt at the end of the input.
std::optional<std::string> ReadStandardInputLine();

}  // namespace platform::os
