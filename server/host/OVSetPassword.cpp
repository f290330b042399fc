#include "server/host/OVSetPassword.h"

#include <exception>
#include <iostream>

#include "platform/os/Terminal.h"
#include "server/host/OVCloudServer.h"
#include "server/core/OVLog.h"
#include "server/domain/Service.Users.h"

std::optional<std::string> OVFindSetPasswordSwitch(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (OVIsCommandWord(arguments[i], "SETPASSWORD")) return i + 1 < arguments.size() ? arguments[i + 1] : "";
  return std::nullopt;
}

namespace {

std::optional<std::string> ReadPassword(const std::string& prompt) {
  const bool terminal = platform::os::StandardInputIsTerminal();
  if (terminal) std::cerr << prompt << std::flush;
  return platform::os::ReadStandardInputLine();
}

int Fail(const std::string& message, int code = 1) {
  std::cerr << "OVCloudService: " << message << "\n";
  return code;
}

}  // namespace

int OVRunSetPassword(const std::string& loginname) {
  if (loginname.empty()) return Fail("SETPASSWORD needs the login name of the user", 2);
  const std::optional<std::string> password = ReadPassword("New password for " + loginname + ": ");
  if (!password) return Fail("no password on standard input");
  if (platform::os::StandardInputIsTerminal()) {
    const std::optional<std::string> again = ReadPassword("The same password again: ");
    if (!again || *again != *password) return Fail("the two passwords differ; nothing was changed");
  }
  OVLog("OVCloudService: SETPASSWORD(\"" + loginname + "\")");
  try {
    TUsersService service;
    service.SetPassword(loginname, *password);
  } catch (const std::exception& e) {
    OVLog(std::string("  ") + e.what());
    return Fail(e.what());
  }
  OVLog("  Password set; the user chooses a new one at the next login");
  std::cerr << "OVCloudService: the password of \"" << loginname
            << "\" was set; the user chooses a new one at the next login.\n";
  return 0;
}
