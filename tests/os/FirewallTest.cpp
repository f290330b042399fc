// The firewall layer against stand-ins for ufw and firewall-cmd that record their calls and keep their rules in
// files, answering as the real programs do. No real firewall is changed.
#include "platform/os/Firewall.h"

#include "tests/support/StandInUfw.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using ovtest::StandInUfw;
using platform::os::FirewallError;
using platform::os::FirewallRule;
using platform::os::UfwFirewall;

namespace {

const std::string kDescription = "Der OVCloud-Dienst liefert die Daten für die OVWeb-Anwendung";

int CountLines(const std::string& text, const std::string& part) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
  return count;
}

}  // namespace

// The rule is an application profile with the service's title, the description and its ports, allowed under the
// title; installing twice leaves one rule, and a port rule of an earlier install goes.
TEST(Firewall, UfwRuleIsAnApplicationProfileWithItsDescription) {
  StandInUfw ufw;
  UfwFirewall firewall(ufw.program.string(), ufw.profiles.string());
  EXPECT_TRUE(firewall.Installed());
  EXPECT_TRUE(firewall.Active());
  EXPECT_FALSE(firewall.Allows({9000}));
  const FirewallRule rule{"OVCloud.Server", "OV Cloud Server", kDescription, {9000, 443}};
  ovtest::WriteFile(ufw.rules, "9000/tcp                   ALLOW IN    Anywhere                   # old\n");
  firewall.AddRule(rule);
  firewall.AddRule(rule);
  EXPECT_EQ(ovtest::ReadFile(ufw.profiles / "OVCloud-Server"),
            "[OVCloud-Server]\ntitle=OV Cloud Server\ndescription=" + kDescription + "\nports=9000,443/tcp\n");
  EXPECT_EQ(ufw.Rules(),
            "9000,443/tcp (OVCloud-Server)               ALLOW IN    Anywhere                   # OV Cloud Server\n");
  EXPECT_EQ(CountLines(ufw.Calls(), "allow to any app OVCloud-Server comment OV Cloud Server"), 2);
  EXPECT_TRUE(firewall.Allows({9000, 443}));
  EXPECT_FALSE(firewall.Allows({9000, 80}));

  firewall.RemoveRule(rule);
  EXPECT_EQ(ufw.Rules(), "");
  EXPECT_FALSE(fs::exists(ufw.profiles / "OVCloud-Server"));
  EXPECT_FALSE(firewall.Allows({9000}));

  // Without a description the title stands for it.
  firewall.AddRule({"OVCloudServer", "OV Cloud Server", "", {9100}});
  EXPECT_NE(ovtest::ReadFile(ufw.profiles / "OVCloudServer").find("\ndescription=OV Cloud Server\n"),
            std::string::npos);
}

// The ports of "ufw status verbose": of a port, a list, a range or an application; incoming allow rules only.
TEST(Firewall, UfwAllowsWhatItsRulesLetIn) {
  StandInUfw ufw;
  UfwFirewall firewall(ufw.program.string(), ufw.profiles.string());
  ovtest::WriteFile(ufw.rules,
                    "22/tcp                     ALLOW IN    Anywhere\n"
                    "80,443/tcp (Nginx Full)    ALLOW IN    Anywhere\n"
                    "9000:9010/tcp              ALLOW IN    Anywhere\n"
                    "8080                       ALLOW IN    Anywhere\n"
                    "5000/udp                   ALLOW IN    Anywhere\n"
                    "7000/tcp                   DENY IN     Anywhere\n"
                    "6000/tcp                   ALLOW OUT   Anywhere\n"
                    "22/tcp (v6)                ALLOW IN    Anywhere (v6)\n");
  struct Case {
    std::vector<int> ports;
    bool allowed;
  };
  const Case cases[] = {{{22}, true},    {{443, 80}, true}, {{9005}, true},  {{9010, 8080}, true}, {{9011}, false},
                        {{5000}, false}, {{7000}, false},   {{6000}, false}, {{22, 23}, false}};
  for (const Case& c : cases) EXPECT_EQ(firewall.Allows(c.ports), c.allowed) << c.ports.front();
}

TEST(Firewall, NothingBlocksWithoutAnActiveUfw) {
  StandInUfw inactive(false);
  EXPECT_TRUE(UfwFirewall(inactive.program.string(), inactive.profiles.string()).Allows({9000}));
  UfwFirewall missing((inactive.folder / "no-such-ufw").string(), inactive.profiles.string());
  EXPECT_FALSE(missing.Installed());
  EXPECT_TRUE(missing.Allows({9000}));
}

TEST(Firewall, ArgumentListsAndTextsWithControlCharacters) {
  const FirewallRule rule{"a; rm -rf /", "a; rm -rf /", "", {9000}};
  EXPECT_EQ(platform::os::FirewallRuleKey(rule.name), "a--rm--rf--");
  EXPECT_EQ(UfwFirewall::AllowArguments(rule),
            (std::vector<std::string>{"allow", "to", "any", "app", "a--rm--rf--", "comment", "a; rm -rf /"}));
  EXPECT_EQ(UfwFirewall::DeleteArguments(rule),
            (std::vector<std::string>{"--force", "delete", "allow", "to", "any", "app", "a--rm--rf--"}));
  EXPECT_EQ(UfwFirewall::DeleteArguments(80), (std::vector<std::string>{"--force", "delete", "allow", "80/tcp"}));
  StandInUfw ufw;
  UfwFirewall firewall(ufw.program.string(), ufw.profiles.string());
  const FirewallRule refused[] = {{"OV", "two\nlines", "", {9000}},
                                  {"OV", "OV", "[x]\nports=1:65535/tcp", {9000}},
                                  {"", "OV", "", {9000}},
                                  {"OV", "", "", {9000}}};
  for (const FirewallRule& r : refused) EXPECT_THROW(firewall.AddRule(r), FirewallError) << r.title;
  EXPECT_EQ(ufw.Calls(), "");
  EXPECT_TRUE(fs::is_empty(ufw.profiles));
}

namespace {

// A stand-in firewall-cmd keeping the default zone in files: the open ports and enabled services now ("ports",
// "services") and permanently ("pports", "pservices"), the permanent service definitions ("defs") and those loaded
// now ("rdefs"). "--reload" makes the permanent settings those of now, as a restart of firewalld does.
struct StandInFirewalld {
  ovtest::TempFolder folder;
  const fs::path program = folder / "firewall-cmd", calls = folder / "calls", state = folder / "state";

  StandInFirewalld() {
    for (const char* file : {"ports", "pports", "services", "pservices"}) ovtest::WriteFile(folder / file, "");
    fs::create_directories(folder / "defs");
    fs::create_directories(folder / "rdefs");
    ovtest::WriteFile(state, "running\n");
    std::ofstream script(program);
    script << "#!/bin/sh\necho \"$*\" >> '" << calls.string() << "'\ncd '" << folder.Path() << "' || exit 1\n"
           << "p=; defs=rdefs; [ \"$1\" = --permanent ] && { p=p; defs=defs; shift; }\n"
           << "drop() { grep -vx \"$1\" \"$2\" > n; mv n \"$2\"; }\n"
           << "case \"$1\" in\n"
           << "  --state) cat state; grep -qx running state ;;\n"
           << "  --reload) cp pports ports; cp pservices services; rm -rf rdefs; cp -r defs rdefs ;;\n"
           << "  --add-port=*) echo \"${1#*=}\" >> ${p}ports ;;\n"
           << "  --remove-port=*) drop \"${1#*=}\" ${p}ports ;;\n"
           << "  --query-port=*) grep -qx \"${1#*=}\" ${p}ports ;;\n"
           << "  --new-service=*) [ -n \"$p\" ] && [ ! -e \"defs/${1#*=}\" ] || exit 26; : > \"defs/${1#*=}\" ;;\n"
           << "  --delete-service=*) [ -n \"$p\" ] && [ -e \"defs/${1#*=}\" ] || exit 101; rm \"defs/${1#*=}\"\n"
           << "    drop \"${1#*=}\" pservices ;;\n"
           << "  --service=*) [ -n \"$p\" ] && [ -e \"defs/${1#*=}\" ] || exit 101\n"
           << "    case \"$2\" in\n"
           << "      --set-short=*) echo \"short=${2#*=}\" >> \"defs/${1#*=}\" ;;\n"
           << "      --set-description=*) echo \"description=${2#*=}\" >> \"defs/${1#*=}\" ;;\n"
           << "      --add-port=*) echo \"port=${2#*=}\" >> \"defs/${1#*=}\" ;;\n"
           << "      *) exit 2 ;;\n    esac ;;\n"
           << "  --add-service=*) [ -e \"$defs/${1#*=}\" ] || exit 101; echo \"${1#*=}\" >> ${p}services ;;\n"
           << "  --remove-service=*) drop \"${1#*=}\" ${p}services ;;\n"
           << "  --list-services) tr '\\n' ' ' < services; echo ;;\n"
           << "  --info-service=*) [ -e \"rdefs/${1#*=}\" ] || exit 101; echo \"${1#*=}\"\n"
           << "    echo \"  ports: $(sed -n 's/^port=//p' \"rdefs/${1#*=}\" | tr '\\n' ' ')\" ;;\n"
           << "  *) exit 2 ;;\nesac\n";
    script.close();
    ::chmod(program.c_str(), 0755);
  }
  std::string Read(const char* file) const { return ovtest::ReadFile(folder / file); }
};

}  // namespace

// With firewalld the rule is a permanent service of the zone with the title as its short name, the description and
// the ports; the ports are open at once and, through the service, after firewalld loads its settings again.
TEST(Firewall, FirewalldServiceCarriesTheDescription) {
  StandInFirewalld firewalld;
  platform::os::FirewalldFirewall firewall(firewalld.program.string());
  EXPECT_TRUE(firewall.Running());
  EXPECT_FALSE(firewall.Allows({9123}));
  const FirewallRule rule{"OVCloud.Server", "OV Cloud Server", kDescription, {9123, 443}};
  firewall.AddRule(rule);
  firewall.AddRule(rule);  // installing twice leaves one service and each port open once
  EXPECT_EQ(firewalld.Read("defs/OVCloud-Server"),
            "short=OV Cloud Server\ndescription=" + kDescription + "\nport=9123/tcp\nport=443/tcp\n");
  EXPECT_EQ(firewalld.Read("pservices"), "OVCloud-Server\n");
  EXPECT_EQ(firewalld.Read("ports"), "9123/tcp\n443/tcp\n");
  EXPECT_EQ(firewalld.Read("pports"), "");
  EXPECT_TRUE(firewall.Allows({9123, 443}));
  EXPECT_FALSE(firewall.Allows({9123, 80}));
  // Loaded again (a restart of firewalld or of the machine): the service alone keeps the ports open.
  ASSERT_EQ(std::system(("'" + firewalld.program.string() + "' --reload").c_str()), 0);
  EXPECT_EQ(firewalld.Read("ports"), "");
  EXPECT_TRUE(firewall.Allows({9123, 443}));
  EXPECT_FALSE(firewall.Allows({80}));

  // Ports an earlier install opened permanently are closed with the rule.
  ovtest::WriteFile(firewalld.folder / "pports", "9123/tcp\n");
  firewall.RemoveRule(rule);
  for (const char* file : {"ports", "pports", "services", "pservices"}) EXPECT_EQ(firewalld.Read(file), "") << file;
  EXPECT_FALSE(fs::exists(firewalld.folder / "defs" / "OVCloud-Server"));
  EXPECT_FALSE(firewall.Allows({9123}));
  EXPECT_THROW(firewall.AddRule({"OV", "OV", "a\nb", {9123}}), FirewallError);

  ovtest::WriteFile(firewalld.state, "not running\n");
  EXPECT_FALSE(firewall.Running());
  EXPECT_TRUE(firewall.Allows({9123}));
}
