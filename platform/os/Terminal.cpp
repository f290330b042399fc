/*
 * Checks standard input with isatty and reads one line through std::getline, with echo switched
 * off around the read on a terminal.
 */
#include "platform/os/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace platform::os {

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadStandardInputLine() {
  termios saved{};
  const bool hide = StandardInputIsTerminal() && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the cursor moves on after the hidden input.
    silent.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (hide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace platform::os
