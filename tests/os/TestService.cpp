// A minimal service for the supervisor tests. Its first argument says how it behaves:
//   ready      report READY=1, run until SIGTERM, exit 0
//   fail <n> [why]  write "why" to standard error and exit with code n without reporting readiness
//   silent     never report readiness, run until SIGTERM
//   stubborn   report readiness and ignore SIGTERM
// It writes "<cwd>/env.txt" with NOTIFY_SOCKET and OV_TEST_VALUE so tests can check what it was given.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/os/ServiceNotify.h"

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "ready";
  {
    std::ofstream env("env.txt");
    const char* socket = std::getenv("NOTIFY_SOCKET");
    const char* value = std::getenv("OV_TEST_VALUE");
    env << (socket ? socket : "") << '\n' << (value ? value : "") << '\n';
  }
  if (mode == "fail") {
    if (argc > 3) std::fprintf(stderr, "%s\n", argv[3]);
    return argc > 2 ? std::atoi(argv[2]) : 1;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (mode == "stubborn") {
    signal(SIGTERM, SIG_IGN);
    platform::os::NotifyReady();
    for (;;) pause();
  }
  sigprocmask(SIG_BLOCK, &set, nullptr);
  if (mode == "ready") platform::os::NotifyReady();
  int signal = 0;
  sigwait(&set, &signal);
  return 0;
}
