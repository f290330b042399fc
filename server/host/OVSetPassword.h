// The administrator's step "SETPASSWORD <login name>" on the service's machine: gives a user a new password
// (an account made without one, a forgotten password). The password comes from standard input, never from the
// command line, where every user of the machine could read it.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The login name after the word "SETPASSWORD" (compared without regard to case, with or without "-" or "/" in
// front); "" when the word is the last argument; nullopt without the word.
std::optional<std::string> OVFindSetPasswordSwitch(const std::vector<std::string>& arguments);

// Reads the new password from standard input (on a terminal without echo, twice) and stores it for the user
// through the users service, on the database of the registered connection definition. Returns the process exit
// code: 0 when it was set; 1 for an unknown or deleted login name, a password the rules refuse, two entries that
// differ, no input or a database failure; 2 without a login name. Messages go to standard error.
int OVRunSetPassword(const std::string& loginname);
