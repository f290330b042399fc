// The firewall rule of the service through ufw or, where ufw does not run, firewalld. Linux firewalls filter ports,
// not programs: the rule allows TCP to the service's ports. It is kept where the firewall keeps a name and a
// description with ports: a ufw application profile (allowed with the service's title as the rule's comment), a
// firewalld service. Where no firewall runs nothing blocks, so the service counts as allowed.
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

// One service's rule.
struct FirewallRule {
  // What the firewall keys the rule by (the service's name): letters, digits, "_" and "-" stand as they are, any
  // other character becomes "-" (FirewallRuleKey).
  std::string name;
  // What the firewall shows as the rule's name (the service's title) and what the rule is for (empty: the title).
  std::string title;
  std::string description;
  std::vector<int> ports;  // TCP
};

// The name under which ufw and firewalld keep the rule.
std::string FirewallRuleKey(const std::string& name);

// What the configuration program asks of a firewall.
class Firewall {
 public:
  virtual ~Firewall() = default;
  // Adds the rule; a rule of that name (and allow rules of its ports) from an earlier install go first, so
  // installing twice leaves one. Throws FirewallError with the firewall's output when a call fails, or for a name,
  // title or description with control characters.
  virtual void AddRule(const FirewallRule& rule) const = 0;
  // Removes the rule and the allow rules of its ports; a missing rule is no error.
  virtual void RemoveRule(const FirewallRule& rule) const = 0;
  // True when nothing blocks TCP to any of the ports.
  virtual bool Allows(const std::vector<int>& ports) const = 0;
};

class UfwFirewall : public Firewall {
 public:
  // The ufw program (an absolute path, or a name searched in PATH) and the folder of its application profiles
  // (empty: $OV_UFW_PROFILES, for tests, else /etc/ufw/applications.d).
  explicit UfwFirewall(std::string program = "ufw", std::string profiles = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // ufw can be run at all.
  bool Installed() const;
  // "Status: active".
  bool Active() const;
  // Writes the application profile (the key, title, description and ports) and allows it with the title as the
  // rule's comment.
  void AddRule(const FirewallRule& rule) const override;
  // Deletes the application's allow rule, then its profile, and the allow rules of the bare ports.
  void RemoveRule(const FirewallRule& rule) const override;
  // True when ufw is missing or inactive, or every port lies in an incoming allow rule (of a port or of an
  // application) of "ufw status verbose".
  bool Allows(const std::vector<int>& ports) const override;

  // The profile file of a rule, and its text.
  std::string ProfileFile(const FirewallRule& rule) const;
  static std::string ProfileText(const FirewallRule& rule);
  // The argument lists the calls use (after the program).
  static std::vector<std::string> AllowArguments(const FirewallRule& rule);
  static std::vector<std::string> DeleteArguments(const FirewallRule& rule);
  static std::vector<std::string> DeleteArguments(int port);

 private:
  int Run(const std::vector<std::string>& arguments, std::string* output) const;
  std::string program_;
  std::string profiles_;
  std::chrono::milliseconds timeout_;
};

// firewalld through firewall-cmd: the rule is a permanent service of the default zone (short name the title, with
// the description and the ports); its ports are opened at once as well, since a permanent service takes effect
// only when firewalld loads its permanent settings again.
class FirewalldFirewall : public Firewall {
 public:
  explicit FirewalldFirewall(std::string program = "firewall-cmd",
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // "firewall-cmd --state" says "running".
  bool Running() const;
  void AddRule(const FirewallRule& rule) const override;
  // Takes the service out of the zone (now and permanently) and deletes it; closes its ports (now and
  // permanently).
  void RemoveRule(const FirewallRule& rule) const override;
  // True when firewalld does not run, or every port is open in the default zone: by itself or through one of the
  // zone's services.
  bool Allows(const std::vector<int>& ports) const override;

 private:
  int Run(const std::vector<std::string>& arguments, std::string* output) const;
  // The port entries ("9000/tcp", "60000-61000/udp") of the services enabled in the default zone now.
  std::vector<std::string> ServicePorts() const;
  std::string program_;
  std::chrono::milliseconds timeout_;
};

// The firewall that filters here: ufw when it is installed and active, else firewalld when it runs, else none.
std::unique_ptr<Firewall> RunningFirewall();

}  // namespace platform::os
