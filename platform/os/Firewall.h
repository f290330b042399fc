// The firewall rule of the service through ufw or, where ufw does not run, firewalld. Linux firewalls filter ports,
// not programs: the rule allows TCP to the service's ports (ufw: with the service's title as its comment). Where no
// firewall runs nothing blocks, so the service counts as allowed.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::os {

class FirewallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the configuration program asks of a firewall.
class Firewall {
 public:
  virtual ~Firewall() = default;
  virtual void AddRule(const std::string& name, const std::vector<int>& ports) const = 0;
  virtual void RemoveRule(const std::vector<int>& ports) const = 0;
  virtual bool Allows(const std::vector<int>& ports) const = 0;
};

class UfwFirewall : public Firewall {
 public:
  // The ufw program: an absolute path, or a name searched in PATH.
  explicit UfwFirewall(std::string program = "ufw", std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // ufw can be run at all.
  bool Installed() const;
  // "Status: active".
  bool Active() const;
  // Allows TCP to each port with the name as comment; an earlier rule of the port goes first, so installing twice
  // leaves one rule. Throws FirewallError with ufw's output when a call fails, or for a name with control characters.
  void AddRule(const std::string& name, const std::vector<int>& ports) const override;
  // Removes the allow rules of the ports; missing rules are no error.
  void RemoveRule(const std::vector<int>& ports) const override;
  // True when nothing blocks: ufw missing or inactive, or every port has an allow rule.
  bool Allows(const std::vector<int>& ports) const override;

  // The argument lists the calls use (after the program).
  static std::vector<std::string> AllowArguments(const std::string& name, int port);
  static std::vector<std::string> DeleteArguments(int port);

 private:
  int Run(const std::vector<std::string>& arguments, std::string* output) const;
  std::string program_;
  std::chrono::milliseconds timeout_;
};

// firewalld through firewall-cmd: each port is opened in the default zone now and permanently (it has no comments,
// so the name only has to be valid).
class FirewalldFirewall : public Firewall {
 public:
  explicit FirewalldFirewall(std::string program = "firewall-cmd",
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // "firewall-cmd --state" says "running".
  bool Running() const;
  void AddRule(const std::string& name, const std::vector<int>& ports) const override;
  void RemoveRule(const std::vector<int>& ports) const override;
  // True when firewalld does not run or every port is open.
  bool Allows(const std::vector<int>& ports) const override;

 private:
  int Run(const std::vector<std::string>& arguments, std::string* output) const;
  std::string program_;
  std::chrono::milliseconds timeout_;
};

// The firewall that filters here: ufw when it is installed and active, else firewalld when it runs, else none.
std::unique_ptr<Firewall> RunningFirewall();

}  // namespace platform::os
