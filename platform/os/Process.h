// Running a program without a shell and collecting what it writes: the one place the system starts a process
// and reads its output.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::os {

// The program could not be started (not found, not executable, no resources).
class ProcessStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs argv[0] (searched in PATH) with the arguments as they are, in `workingFolder` when one is given, and
// returns its exit code; what it writes to standard output and standard error goes into *output when given.
// A program still running after the time-out is killed (SIGKILL) and the result is 124, as timeout(1) reports
// it; one ended by a signal gives 128 + the signal. Throws ProcessStartError when it cannot be started.
int RunCommand(const std::vector<std::string>& argv, std::string* output,
               std::chrono::milliseconds timeout = std::chrono::seconds(90), const std::string& workingFolder = {});

// True when another process with this id runs and runs the same program as this one (the same program file, or
// the same program name where its file cannot be seen): a process id recorded by a process that has ended, and
// given since to some other program, does not count.
bool IsProcessOfThisProgram(int pid);

// Makes this process, run as root, the account `name` for good: its supplementary groups as the group database
// lists them, its group and its user, in that order. Afterwards the process can take none of root's ids back. An
// account with root's user id leaves the process as it is. HOME, USER and LOGNAME become the account's. Call it
// while no other thread runs.
// Throws std::runtime_error, naming the account, when it does not exist, when a step fails, or when root could
// still be regained.
void BecomeAccount(const std::string& name);

// Whether the account `name` may read `file`, tried by a child process that takes the account's groups, group and
// user as BecomeAccount does and opens the file: the rights of the file and of every folder above it, access
// lists and groups decide as they will for the account. This process keeps its own. 0 when the account may read
// it (and for an account with root's user id), else the error number of the open. Call it as root while no other
// thread runs. Throws std::runtime_error as BecomeAccount does when the account does not exist or cannot be taken.
int AccountReadError(const std::string& name, const std::string& file);

}  // namespace platform::os
