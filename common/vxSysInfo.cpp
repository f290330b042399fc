/*
 * Answers questions about the user, host, privileges, session, locale, program images and command
 * line from POSIX calls, environment variables and files under /etc and /proc. Most functions
 * query the system afresh on each call. The command line is the one piece of shared state:
 * SetProgramArguments stores it under a mutex, and ProgramArguments reads it, or the process's own
 * cmdline when it was never stored. GetSystemLanguageCode and GetSystemLanguageName both start
 * from SystemLocaleName.
 */
#include "common/vxSysInfo.h"

#include "common/vxFiles.h"
#include "common/vxString.h"

#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>

namespace {

std::mutex argumentsLock;
// Empty until SetProgramArguments runs; it is guarded by argumentsLock.
std::optional<std::vector<std::string>> programArguments;

// Strips quotes only when the text both starts and ends with one, so a lone '"' is kept.
std::string WithoutQuotes(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// Little-endian 16-bit read at `at`; the caller must guarantee two readable bytes.
std::uint16_t Word(std::string_view bytes, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t DWord(std::string_view bytes, size_t at) {
  return Word(bytes, at) | (static_cast<std::uint32_t>(Word(bytes, at + 2)) << 16);
}

// Native names of the languages a locale may name; others show their code.
struct LanguageName {
  const char* code;
  const char* name;
};
constexpr LanguageName languageNames[] = {
    {"de", "Deutsch"},    {"en", "English"}, {"fr", "Français"},  {"it", "Italiano"}, {"es", "Español"},
    {"nl", "Nederlands"}, {"pl", "Polski"},  {"pt", "Português"}, {"cs", "Čeština"},  {"da", "Dansk"},
};
struct CountryName {
  const char* code;
  const char* name;
};
constexpr CountryName countryNames[] = {
    {"de_DE", "Deutschland"},   {"de_AT", "Österreich"},     {"de_CH", "Schweiz"},
    {"en_US", "United States"}, {"en_GB", "United Kingdom"}, {"fr_FR", "France"},
    {"it_IT", "Italia"},        {"es_ES", "España"},         {"nl_NL", "Nederland"},
};

// The first non-empty value of LC_ALL, LC_MESSAGES, then LANG; "C" when none is set.
std::string SystemLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "C";
}

}  // namespace

std::string GetWindowsUserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it gives no limit; 16384 bytes is then used as the buffer size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "GetWindowsUserName");
  // rc 0 with no entry means the user id has no password entry, reported as ENOENT.
  if (!found) throw std::system_error(ENOENT, std::generic_category(), "GetWindowsUserName");
  return entry.pw_name;
}

std::string GetComputer() {
  char name[256] = {};
  // Passing 255 into the zeroed 256-byte array keeps the last byte 0, so the name is terminated
  // even when truncated.
  if (::gethostname(name, 255) != 0) {
    std::cerr << "Error in function \"GetComputer\": Can not get Local Name !\n";
    return {};
  }
  return name;
}

bool IsWindowsXPOrLater() { return true; }

bool IsWow64() {
  // Only a 32-bit build can run under a 64-bit kernel, so 64-bit builds stop here.
  if (sizeof(void*) != 4) return false;
  utsname info{};
  if (::uname(&info) != 0) return false;
  std::string machine = info.machine;
  return machine == "x86_64" || machine == "aarch64";
}

bool IsExecutable32BitImage(std::string_view bytes) {
  if (bytes.size() >= 5 && bytes.substr(0, 4) ==
                               "\x7f"
                               "ELF")
    return bytes[4] == 1;  // ELFCLASS32
  // 64 bytes cover the MZ header, whose offset 60 holds the position of the PE signature.
  if (bytes.size() < 64 || bytes.substr(0, 2) != "MZ") return false;
  std::uint32_t offset = DWord(bytes, 60);
  // Ensures the 4-byte signature and the following 2-byte field both lie within the read bytes.
  if (offset > bytes.size() || bytes.size() - offset < 6) return false;
  if (bytes.substr(offset, 4) != std::string_view("PE\0\0", 4)) return false;
  return (Word(bytes, offset + 4) & 0x100) != 0;
}

bool IsExecutable32Bit(const std::string& fileName) {
  std::ifstream in(fileName.empty() ? ModuleFileName() : fileName, std::ios::binary);
  if (!in) return false;
  std::string bytes(32768, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Shorter files keep only what was read, so the size checks in IsExecutable32BitImage see the
  // real length.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return IsExecutable32BitImage(bytes);
}

int GetAdminState() {
  if (::geteuid() == 0) return 2;
  // The first call only counts the groups; the second may return fewer if they changed, hence the
  // resize.
  int count = ::getgroups(0, nullptr);
  if (count < 0) return 0;
  std::vector<gid_t> groups(static_cast<size_t>(count) + 1);
  count = ::getgroups(count, groups.data());
  if (count < 0) return 0;
  groups.resize(static_cast<size_t>(count));
  // The effective group is added because getgroups need not list it.
  groups.push_back(::getegid());
  for (const char* name : {"sudo", "wheel", "admin"}) {
    if (const group* g = ::getgrnam(name)) {
      if (std::find(groups.begin(), groups.end(), g->gr_gid) != groups.end()) return 1;
    }
  }
  return 0;
}

bool IsRemoteSession() {
  if (!GetEnvVar("SSH_CONNECTION").empty() || !GetEnvVar("SSH_CLIENT").empty()) return true;
  // "host:0" names a display on another computer; ":0" and "unix:0" are local.
  std::string display = GetEnvVar("DISPLAY");
  auto colon = display.find(':');
  // A missing colon or a colon at position 0 (":0") is a local display.
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = display.substr(0, colon);
  return host != "unix" && host != "localhost" && host != "127.0.0.1";
}

int IsRemoteControlled() { return 0; }

std::string GetSystemLanguageCode() {
  std::string locale = SystemLocaleName();
  // The text before the first '_', '.' or '@', lower-cased: "de_DE.UTF-8" gives "de".
  std::string code = AnsiLowerCase(locale.substr(0, std::min(locale.find_first_of("_.@"), locale.size())));
  if (code.empty() || code == "c" || code == "posix") return "en";
  return code;
}

std::string GetSystemLanguageName() {
  std::string locale = SystemLocaleName();
  std::string code = GetSystemLanguageCode();
  // Keeps language and territory: "de_DE.UTF-8" gives "de_DE" and so "Deutsch (Deutschland)". "C"
  // matches no country and yields "English".
  std::string territory = locale.substr(0, std::min(locale.find_first_of(".@"), locale.size()));
  std::string name = code;
  for (const auto& l : languageNames)
    if (code == l.code) name = l.name;
  for (const auto& c : countryNames)
    if (territory == c.code) return (name + " (" + c.name + ")").substr(0, 255);
  return name.substr(0, 255);
}

std::string GetEnvVar(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

void SetProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // argv[0], the program itself, is skipped, matching ProgramArguments.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  std::lock_guard lock(argumentsLock);
  programArguments = std::move(arguments);
}

std::vector<std::string> ProgramArguments() {
  std::lock_guard lock(argumentsLock);
  // Without stored arguments the file is read again on every call, while the lock is held.
  if (programArguments) return *programArguments;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  std::string argument;
  bool first = true;
  while (std::getline(in, argument, '\0')) {
    // The first NUL-separated entry is the program path and is dropped.
    if (!first) arguments.push_back(argument);
    first = false;
  }
  return arguments;
}

std::string GetParamValue(const std::vector<std::string>& arguments, const std::string& name) {
  if (name.empty()) return {};
  std::string wanted = AnsiLowerCase(name);
  for (const std::string& raw : arguments) {
    std::string argument = WithoutQuotes(raw);
    // The switch character plus the whole name must fit.
    if (argument.size() < 1 + name.size()) continue;
    char switchChar = argument[0];
    if (switchChar != '-' && switchChar != '/' && switchChar != '\\') continue;
    // Matches a prefix without case: name "log" matches "-LOG=x" and also "-logging".
    if (AnsiLowerCase(argument.substr(1, name.size())) != wanted) continue;
    std::string rest = argument.substr(1 + name.size());
    if (rest.empty()) return "TRUE";
    if (rest[0] == '=' || rest[0] == ':') return WithoutQuotes(rest.substr(1, 255));
    // The first switch whose name is only a prefix (rest "ging") ends the search with an empty
    // result; later arguments are not examined.
    return {};
  }
  return {};
}

std::string GetParamValue(const std::string& name) { return GetParamValue(ProgramArguments(), name); }

std::string GetSystemVersionText() {
  std::string pretty;
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    // A later PRETTY_NAME line overrides an earlier one.
    if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = WithoutQuotes(line.substr(12));
  }
  utsname info{};
  std::string kernel = ::uname(&info) == 0 ? std::string(info.sysname) + " " + info.release + " " + info.machine : "";
  if (pretty.empty()) return kernel;
  return kernel.empty() ? pretty : pretty + ", " + kernel;
}

int ScaleToDPI(int value, int dpi) {
  if (dpi <= 0 || dpi == 96) return value;
  // Adding 48 (half of 96) rounds to nearest for non-negative values: 7 at 120 dpi gives
  // (840+48)/96 = 9.
  return static_cast<int>((static_cast<long long>(value) * dpi + 48) / 96);
}

int UnscaleFromDPI(int value, int dpi) {
  if (dpi <= 96) return value;
  // Adding dpi/2 rounds to nearest: 9 at 120 dpi gives (864+60)/120 = 7.
  return static_cast<int>((static_cast<long long>(value) * 96 + dpi / 2) / dpi);
}
