// The firewall layer against a stand-in ufw: a small script that records its arguments and keeps its rules in a file,
// answering "status" as ufw does. No real firewall is changed.
#include "platform/os/Firewall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using platform::os::FirewallError;
using platform::os::UfwFirewall;

namespace {

struct FakeUfw {
  fs::path folder, program, calls, rules;
  explicit FakeUfw(bool active) {
    std::random_device random;
    folder = fs::temp_directory_path() / ("ov_ufw_" + std::to_string(random()));
    fs::create_directories(folder);
    program = folder / "ufw";
    calls = folder / "calls.log";
    rules = folder / "rules";
    std::ofstream(rules).close();
    std::ofstream script(program);
    script << "#!/bin/sh\n"
           << "echo \"$*\" >> '" << calls.string() << "'\n"
           << "case \"$1\" in\n"
           << "  version) echo 'ufw 0.36.2'; exit 0 ;;\n"
           << "  status) echo 'Status: " << (active ? "active" : "inactive") << "'; echo;"
           << " cat '" << rules.string() << "'; exit 0 ;;\n"
           << "  allow) echo \"$2                   ALLOW       Anywhere                   # $4\" >> '"
           << rules.string() << "'; echo 'Rule added'; exit 0 ;;\n"
           << "  --force) grep -v \"^$4 \" '" << rules.string() << "' > '" << rules.string() << ".new';"
           << " mv '" << rules.string() << ".new' '" << rules.string() << "'; exit 0 ;;\n"
           << "esac\nexit 1\n";
    script.close();
    ::chmod(program.c_str(), 0755);
  }
  ~FakeUfw() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::vector<std::string> Calls() const {
    std::ifstream in(calls);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

}  // namespace

TEST(Firewall, RuleAddedOnceRemovedAndChecked) {
  FakeUfw ufw(true);
  UfwFirewall firewall(ufw.program.string());
  EXPECT_TRUE(firewall.Installed());
  EXPECT_TRUE(firewall.Active());
  EXPECT_FALSE(firewall.Allows({9000}));
  firewall.AddRule("OV Cloud Server", {9000, 443});
  firewall.AddRule("OV Cloud Server", {9000, 443});  // installing twice leaves one rule per port
  EXPECT_TRUE(firewall.Allows({9000, 443}));
  EXPECT_FALSE(firewall.Allows({9000, 80}));
  std::ifstream rules(ufw.rules);
  int count = 0;
  for (std::string line; std::getline(rules, line);) count += line.rfind("9000/tcp ", 0) == 0;
  EXPECT_EQ(count, 1);
  auto calls = ufw.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "allow 9000/tcp comment OV Cloud Server"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "--force delete allow 443/tcp"), calls.end());
  firewall.RemoveRule({9000, 443});
  EXPECT_FALSE(firewall.Allows({9000}));
}

TEST(Firewall, NothingBlocksWithoutAnActiveUfw) {
  FakeUfw inactive(false);
  EXPECT_TRUE(UfwFirewall(inactive.program.string()).Allows({9000}));
  UfwFirewall missing((inactive.folder / "no-such-ufw").string());
  EXPECT_FALSE(missing.Installed());
  EXPECT_TRUE(missing.Allows({9000}));
}

TEST(Firewall, ArgumentListsAndNamesWithControlCharacters) {
  EXPECT_EQ(UfwFirewall::AllowArguments("a; rm -rf /", 9000),
            (std::vector<std::string>{"allow", "9000/tcp", "comment", "a; rm -rf /"}));
  EXPECT_EQ(UfwFirewall::DeleteArguments(80), (std::vector<std::string>{"--force", "delete", "allow", "80/tcp"}));
  FakeUfw ufw(true);
  UfwFirewall firewall(ufw.program.string());
  EXPECT_THROW(firewall.AddRule("two\nlines", {9000}), FirewallError);
  EXPECT_THROW(firewall.AddRule("", {9000}), FirewallError);
  EXPECT_TRUE(ufw.Calls().empty());
}

// firewalld through a stand-in firewall-cmd that keeps its open ports in a file: a port is opened now and
// permanently, queried, and closed again; a stopped firewalld blocks nothing.
TEST(Firewall, FirewalldOpensQueriesAndClosesPorts) {
  std::random_device random;
  const fs::path folder = fs::temp_directory_path() / ("ov_firewalld_" + std::to_string(random()));
  fs::create_directories(folder);
  const fs::path program = folder / "firewall-cmd", calls = folder / "calls.log", ports = folder / "ports",
                 state = folder / "state";
  std::ofstream(ports).close();
  std::ofstream(state) << "running\n";
  std::ofstream script(program);
  script << "#!/bin/sh\necho \"$*\" >> '" << calls.string() << "'\n"
         << "[ \"$1\" = --permanent ] && shift\n"
         << "case \"$1\" in\n"
         << "  --state) cat '" << state.string() << "'; grep -qx running '" << state.string() << "' ;;\n"
         << "  --add-port=*) echo \"${1#--add-port=}\" >> '" << ports.string() << "'; echo success ;;\n"
         << "  --remove-port=*) grep -vx \"${1#--remove-port=}\" '" << ports.string() << "' > '" << ports.string()
         << ".n'; mv '" << ports.string() << ".n' '" << ports.string() << "'; echo success ;;\n"
         << "  --query-port=*) grep -qx \"${1#--query-port=}\" '" << ports.string() << "' ;;\n"
         << "  *) exit 2 ;;\nesac\n";
  script.close();
  ::chmod(program.c_str(), 0755);

  platform::os::FirewalldFirewall firewalld(program.string());
  EXPECT_TRUE(firewalld.Running());
  EXPECT_FALSE(firewalld.Allows({9123}));
  firewalld.AddRule("OV Test", {9123});
  EXPECT_TRUE(firewalld.Allows({9123}));
  EXPECT_FALSE(firewalld.Allows({9123, 443}));
  std::ifstream in(calls);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("--add-port=9123/tcp\n--permanent --add-port=9123/tcp\n"), std::string::npos) << log;
  firewalld.RemoveRule({9123});
  EXPECT_FALSE(firewalld.Allows({9123}));
  EXPECT_THROW(firewalld.AddRule("a\nb", {9123}), FirewallError);

  std::ofstream(state) << "not running\n";
  EXPECT_FALSE(firewalld.Running());
  EXPECT_TRUE(firewalld.Allows({9123}));
  std::error_code ec;
  fs::remove_all(folder, ec);
}
