#include "platform/os/Firewall.h"

#include "platform/base/Text.h"
#include "platform/os/Process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace platform::os {

namespace {

void CheckRuleText(const std::string& text, const char* what) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f)
      throw FirewallError(std::string("A control character cannot be part of a firewall rule's ") + what);
}

void CheckRule(const FirewallRule& rule) {
  if (rule.name.empty() || rule.title.empty()) throw FirewallError("The firewall rule needs a name");
  CheckRuleText(rule.name, "name");
  CheckRuleText(rule.title, "name");
  CheckRuleText(rule.description, "description");
}

std::string Description(const FirewallRule& rule) { return rule.description.empty() ? rule.title : rule.description; }

std::string TcpPort(int port) { return std::to_string(port) + "/tcp"; }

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

// Whether a firewall's port list ("9000", "80,443", ranges "9000:9010" or "9000-9010") holds the port.
bool PortListHolds(std::string_view list, int port) {
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(',', begin);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view item = list.substr(begin, end - begin);
    const std::size_t dash = item.find_first_of(":-");
    const auto low = parseInteger<int>(item.substr(0, dash));
    const auto high = dash == std::string_view::npos ? low : parseInteger<int>(item.substr(dash + 1));
    if (low && high && *low <= port && port <= *high) return true;
    begin = end + 1;
  }
  return false;
}

// Whether a "ports/protocol" entry ("9000,443/tcp", "9000" for every protocol) lets TCP to the port through.
bool TcpEntryHolds(std::string_view entry, int port) {
  const std::size_t slash = entry.find('/');
  if (slash != std::string_view::npos && entry.substr(slash + 1) != "tcp") return false;
  return PortListHolds(entry.substr(0, slash), port);
}

}  // namespace

std::string FirewallRuleKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!kept) c = '-';
  }
  return key;
}

UfwFirewall::UfwFirewall(std::string program, std::string profiles, std::chrono::milliseconds timeout)
    : program_(std::move(program)), profiles_(std::move(profiles)), timeout_(timeout) {
  if (profiles_.empty()) {
    const char* folder = std::getenv("OV_UFW_PROFILES");
    profiles_ = folder && *folder ? folder : "/etc/ufw/applications.d";
  }
}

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

std::string UfwFirewall::ProfileFile(const FirewallRule& rule) const {
  return (std::filesystem::path(profiles_) / FirewallRuleKey(rule.name)).string();
}

std::string UfwFirewall::ProfileText(const FirewallRule& rule) {
  std::string ports;
  for (int port : rule.ports) ports += (ports.empty() ? "" : ",") + std::to_string(port);
  return "[" + FirewallRuleKey(rule.name) + "]\ntitle=" + rule.title + "\ndescription=" + Description(rule) +
         "\nports=" + ports + "/tcp\n";
}

// "to any app" names the application profile alone: the short form would take a service of /etc/services of that
// name instead.
std::vector<std::string> UfwFirewall::AllowArguments(const FirewallRule& rule) {
  return {"allow", "to", "any", "app", FirewallRuleKey(rule.name), "comment", rule.title};
}

std::vector<std::string> UfwFirewall::DeleteArguments(const FirewallRule& rule) {
  return {"--force", "delete", "allow", "to", "any", "app", FirewallRuleKey(rule.name)};
}

std::vector<std::string> UfwFirewall::DeleteArguments(int port) {
  return {"--force", "delete", "allow", TcpPort(port)};
}

void UfwFirewall::AddRule(const FirewallRule& rule) const {
  CheckRule(rule);
  RemoveRule(rule);
  // Written beside (a name ending in "~", which ufw passes over) and renamed into place, readable to all as ufw's
  // own profiles are.
  const std::string file = ProfileFile(rule), written = file + "~";
  std::ofstream out(written, std::ios::binary | std::ios::trunc);
  out << ProfileText(rule);
  out.close();
  if (!out || ::chmod(written.c_str(), 0644) != 0 || std::rename(written.c_str(), file.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(written.c_str());
    throw FirewallError("ufw application profile " + file + ": " + reason);
  }
  std::string output;
  if (Run(AllowArguments(rule), &output) != 0)
    throw FirewallError("ufw allow " + FirewallRuleKey(rule.name) + ": " + std::string(platform::trimmed(output)));
}

void UfwFirewall::RemoveRule(const FirewallRule& rule) const {
  // ufw finds the application's ports in its profile: the rule goes before the profile.
  std::string output;
  Run(DeleteArguments(rule), &output);
  std::remove(ProfileFile(rule).c_str());
  for (int port : rule.ports) Run(DeleteArguments(port), &output);
}

bool UfwFirewall::Allows(const std::vector<int>& ports) const {
  if (!Installed() || !Active()) return true;
  std::string output;
  if (Run({"status", "verbose"}, &output) != 0) return true;
  for (int port : ports) {
    bool found = false;
    std::istringstream lines(output);
    for (std::string line; !found && std::getline(lines, line);)
      found = line.find("ALLOW IN") != std::string::npos && TcpEntryHolds(line.substr(0, line.find(' ')), port);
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

void FirewalldFirewall::AddRule(const FirewallRule& rule) const {
  CheckRule(rule);
  RemoveRule(rule);
  const std::string service = FirewallRuleKey(rule.name);
  std::vector<std::vector<std::string>> calls{
      {"--permanent", "--new-service=" + service},
      {"--permanent", "--service=" + service, "--set-short=" + rule.title},
      {"--permanent", "--service=" + service, "--set-description=" + Description(rule)}};
  for (int port : rule.ports) calls.push_back({"--permanent", "--service=" + service, "--add-port=" + TcpPort(port)});
  calls.push_back({"--permanent", "--add-service=" + service});
  for (int port : rule.ports) calls.push_back({"--add-port=" + TcpPort(port)});
  for (const std::vector<std::string>& arguments : calls) {
    std::string output;
    if (Run(arguments, &output) != 0)
      throw FirewallError("firewall-cmd " + arguments.back() + ": " + std::string(platform::trimmed(output)));
  }
}

void FirewalldFirewall::RemoveRule(const FirewallRule& rule) const {
  const std::string service = FirewallRuleKey(rule.name);
  std::string output;
  Run({"--remove-service=" + service}, &output);
  Run({"--permanent", "--remove-service=" + service}, &output);
  Run({"--permanent", "--delete-service=" + service}, &output);
  for (int port : rule.ports) {
    const std::string close = "--remove-port=" + TcpPort(port);
    Run({close}, &output);
    Run({"--permanent", close}, &output);
  }
}

std::vector<std::string> FirewalldFirewall::ServicePorts() const {
  std::vector<std::string> entries;
  std::string services;
  if (Run({"--list-services"}, &services) != 0) return entries;
  std::istringstream names(services);
  for (std::string name; names >> name;) {
    std::string info;
    if (Run({"--info-service=" + name}, &info) != 0) continue;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
      const std::string_view field = platform::trimmed(line);
      if (field.rfind("ports:", 0) != 0) continue;
      std::istringstream ports{std::string(field.substr(6))};
      for (std::string entry; ports >> entry;) entries.push_back(entry);
    }
  }
  return entries;
}

bool FirewalldFirewall::Allows(const std::vector<int>& ports) const {
  if (!Running()) return true;
  std::optional<std::vector<std::string>> servicePorts;  // read once, when a port is not open by itself
  for (int port : ports) {
    std::string output;
    if (Run({"--query-port=" + TcpPort(port)}, &output) == 0) continue;
    if (!servicePorts) servicePorts = ServicePorts();
    if (std::none_of(servicePorts->begin(), servicePorts->end(),
                     [port](const std::string& entry) { return TcpEntryHolds(entry, port); }))
      return false;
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
