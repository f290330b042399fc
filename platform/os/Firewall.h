// The firewall rule of the service through ufw, where it is installed. Linux firewalls filter ports, not programs: the
// rule allows TCP to the service's ports and carries the service's title as its comment. Where ufw is missing or not
// active nothing blocks, so the service counts as allowed.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::os {

class FirewallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UfwFirewall {
public:
    // The ufw program: an absolute path, or a name searched in PATH.
    explicit UfwFirewall(std::string program = "ufw", std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // ufw can be run at all.
    bool Installed() const;
    // "Status: active".
    bool Active() const;
    // Allows TCP to each port with the name as comment; an earlier rule of the port goes first, so installing twice
    // leaves one rule. Throws FirewallError with ufw's output when a call fails, or for a name with control characters.
    void AddRule(const std::string& name, const std::vector<int>& ports) const;
    // Removes the allow rules of the ports; missing rules are no error.
    void RemoveRule(const std::vector<int>& ports) const;
    // True when nothing blocks: ufw missing or inactive, or every port has an allow rule.
    bool Allows(const std::vector<int>& ports) const;

    // The argument lists the calls use (after the program).
    static std::vector<std::string> AllowArguments(const std::string& name, int port);
    static std::vector<std::string> DeleteArguments(int port);

private:
    int Run(const std::vector<std::string>& arguments, std::string* output) const;
    std::string program_;
    std::chrono::milliseconds timeout_;
};

}  // namespace platform::os
