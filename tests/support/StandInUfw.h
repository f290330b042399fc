// A stand-in for ufw: a script that records each call and keeps its rules in a file (as "status verbose" shows
// them), answering "status" and "status verbose" as ufw does. An application rule takes its ports from the
// application's profile in the folder `profiles`, which must be there while the rule is added or deleted (as ufw
// needs it). No real firewall is changed.
#pragma once

#include "tests/support/TempFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

namespace ovtest {

struct StandInUfw {
  TempFolder folder;
  const std::filesystem::path program = folder / "ufw", profiles = folder / "applications.d", rules = folder / "rules",
                              calls = folder / "calls";

  explicit StandInUfw(bool active = true) {
    std::filesystem::create_directories(profiles);
    TempFolder::WriteFile(rules, "");
    // Without "verbose" an application's rule shows its name, and no rule its direction.
    std::string script = R"sh(#!/bin/sh
echo "$*" >> @CALLS@
ports_of() { sed -n 's/^ports=//p' @PROFILES@/"$1" 2>/dev/null; }
keep_other() { grep -v "$1" @RULES@ > @RULES@.n; mv @RULES@.n @RULES@; }
header() { echo 'Status: @STATE@'; [ -n "$1" ] && echo "$1"; echo
  echo 'To                         Action      From'; echo '--                         ------      ----'; }
case "$*" in
  version) echo 'ufw 0.36.2' ;;
  'status verbose') header 'Logging: on (low)'; cat @RULES@ ;;
  status) header; sed -e 's/^[^ ]* (\([^)]*\))/\1/' -e 's/ALLOW IN/ALLOW   /' @RULES@ ;;
  'allow to any app '*) p=$(ports_of "$5")
    [ -n "$p" ] || { echo "ERROR: Could not find a profile matching '$5'"; exit 1; }
    echo "$p ($5)               ALLOW IN    Anywhere                   # $7" >> @RULES@; echo 'Rule added' ;;
  'allow '*) echo "$2                   ALLOW IN    Anywhere                   # $4" >> @RULES@; echo 'Rule added' ;;
  '--force delete allow to any app '*) p=$(ports_of "$7")
    [ -n "$p" ] || { echo "ERROR: Could not find a profile matching '$7'"; exit 1; }
    keep_other " ($7) " ;;
  '--force delete allow '*) keep_other "^$4 " ;;
  *) exit 1 ;;
esac
)sh";
    const std::pair<std::string, std::string> fills[] = {{"@CALLS@", "'" + calls.string() + "'"},
                                                         {"@PROFILES@", "'" + profiles.string() + "'"},
                                                         {"@RULES@", "'" + rules.string() + "'"},
                                                         {"@STATE@", active ? "active" : "inactive"}};
    for (const auto& [mark, value] : fills)
      for (std::size_t at = script.find(mark); at != std::string::npos; at = script.find(mark, at + value.size()))
        script.replace(at, mark.size(), value);
    TempFolder::WriteFile(program, script);
    ::chmod(program.c_str(), 0755);
  }

  std::string Calls() const { return TempFolder::ReadFile(calls); }
  std::string Rules() const { return TempFolder::ReadFile(rules); }
};

}  // namespace ovtest
