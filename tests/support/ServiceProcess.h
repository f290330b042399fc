// The real OVCloudService program run directly, as an operator starts it in the foreground: a program folder
// of its own (a hard link or copy of the built program, its settings file and "www" beside it), started,
// killed with SIGKILL or stopped with SIGTERM, started again on the same folder. LeakSanitizer (in the sanitizer
// build) leaves out what the libraries keep for the whole process, so that the exit code is the program's own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace ovtest {

class ServiceProcess {
 public:
  // The program folder `folder` (made if missing) with this settings text; `port` is the one the settings
  // name, watched to tell when the program serves.
  ServiceProcess(std::filesystem::path folder, const std::string& settings, unsigned short port);
  ~ServiceProcess();  // kills a program still running
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts the program and waits until it listens on its port (on 127.0.0.1); false (the program killed) when it
  // ended or did not serve within a minute.
  bool Start();
  // SIGKILL, and waits for the end; removes the status record the program published and could not remove
  // itself, so that no test run leaves records of its killed programs behind. A record of another instance of
  // the same service name (one that names another program file) stays.
  void Kill();
  // SIGTERM; the exit code, or 128 + signal.
  int Stop();
  bool Running() const { return pid_ > 0; }
  unsigned short port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  int Wait();
  std::filesystem::path folder_;
  std::filesystem::path program_;
  std::string serviceName_;  // as the settings name it: the name of the program's status record
  unsigned short port_;
  pid_t pid_ = -1;
};

}  // namespace ovtest
