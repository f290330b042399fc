#include "platform/os/Firewall.h"

#include "platform/base/Text.h"
#include "platform/os/Process.h"

#include <sstream>

namespace platform::os {

namespace {

void CheckRuleName(const std::string& name) {
  if (name.empty()) throw FirewallError("The firewall rule needs a name");
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) throw FirewallError("A control character cannot be part of a firewall rule's name");
}

// Runs the firewall's program; 127 when it cannot be started (not installed).
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* output,
               std::chrono::milliseconds timeout) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  try {
    return RunCommand(argv, output, timeout);
  } catch (const ProcessStartError&) {
    return 127;
  }
}

}  // namespace

UfwFirewall::UfwFirewall(std::string program, std::chrono::milliseconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

int UfwFirewall::Run(const std::vector<std::string>& arguments, std::string* output) const {
  return RunProgram(program_, arguments, output, timeout_);
}

bool UfwFirewall::Installed() const {
  std::string output;
  return Run({"version"}, &output) == 0;
}

bool UfwFirewall::Active() const {
  std::string output;
  if (Run({"status"}, &output) != 0) return false;
  return output.find("Status: active") != std::string::npos;
}

std::vector<std::string> UfwFirewall::AllowArguments(const std::string& name, int port) {
  return {"allow", std::to_string(port) + "/tcp", "comment", name};
}

std::vector<std::string> UfwFirewall::DeleteArguments(int port) {
  return {"--force", "delete", "allow", std::to_string(port) + "/tcp"};
}

void UfwFirewall::AddRule(const std::string& name, const std::vector<int>& ports) const {
  CheckRuleName(name);
  RemoveRule(ports);
  for (int port : ports) {
    std::string output;
    if (Run(AllowArguments(name, port), &output) != 0)
      throw FirewallError("ufw allow " + std::to_string(port) + "/tcp: " + std::string(platform::trimmed(output)));
  }
}

void UfwFirewall::RemoveRule(const std::vector<int>& ports) const {
  for (int port : ports) {
    std::string output;
    Run(DeleteArguments(port), &output);
  }
}

bool UfwFirewall::Allows(const std::vector<int>& ports) const {
  if (!Installed() || !Active()) return true;
  std::string output;
  if (Run({"status"}, &output) != 0) return true;
  for (int port : ports) {
    std::string wanted = std::to_string(port) + "/tcp";
    bool found = false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind(wanted, 0) == 0 && line.find("ALLOW") != std::string::npos) found = true;
    }
    if (!found) return false;
  }
  return true;
}

FirewalldFirewall::FirewalldFirewall(std::string program, std::chrono::milliseconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

int FirewalldFirewall::Run(const std::vector<std::string>& arguments, std::string* output) const {
  return RunProgram(program_, arguments, output, timeout_);
}

bool FirewalldFirewall::Running() const {
  std::string output;
  return Run({"--state"}, &output) == 0 && platform::trimmed(output) == "running";
}

void FirewalldFirewall::AddRule(const std::string& name, const std::vector<int>& ports) const {
  CheckRuleName(name);
  for (int port : ports) {
    const std::string rule = "--add-port=" + std::to_string(port) + "/tcp";
    for (bool permanent : {false, true}) {
      std::vector<std::string> arguments{rule};
      if (permanent) arguments.insert(arguments.begin(), "--permanent");
      std::string output;
      if (Run(arguments, &output) != 0)
        throw FirewallError("firewall-cmd " + rule + ": " + std::string(platform::trimmed(output)));
    }
  }
}

void FirewalldFirewall::RemoveRule(const std::vector<int>& ports) const {
  for (int port : ports) {
    const std::string rule = "--remove-port=" + std::to_string(port) + "/tcp";
    std::string output;
    Run({rule}, &output);
    Run({"--permanent", rule}, &output);
  }
}

bool FirewalldFirewall::Allows(const std::vector<int>& ports) const {
  if (!Running()) return true;
  for (int port : ports) {
    std::string output;
    if (Run({"--query-port=" + std::to_string(port) + "/tcp"}, &output) != 0) return false;
  }
  return true;
}

std::unique_ptr<Firewall> RunningFirewall() {
  auto ufw = std::make_unique<UfwFirewall>();
  if (ufw->Installed() && ufw->Active()) return ufw;
  auto firewalld = std::make_unique<FirewalldFirewall>();
  if (firewalld->Running()) return firewalld;
  return nullptr;
}

}  // namespace platform::os
