/*
 * Installs a program as a service and prepares the account that runs it. Names are checked first.
 * A ServiceDefinition becomes a hardened systemd unit text, which is written to its folder in one
 * rename. CreateServiceManager picks the systemd backend when systemd booted the machine, and a
 * supervisor folder otherwise. The account helpers create or delete a system account through a
 * CommandRunner, hand written files to it, let it read single files, and take write access to a
 * program folder away from it. The systemd backend turns create, start, stop, remove and query
 * into systemctl calls through its runner, and polls query while a start waits for readiness.
 */
#include "platform/os/ServiceManager.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace platform::os {

namespace fs = std::filesystem;

// Names become file names (name.service, .name.service.tmp) and command arguments, so only a
// closed ASCII set passes. Bytes above 127 are read as unsigned and fall outside every range. A
// leading dot is refused, which also rules out "." and "..". For example, "web-1.a" passes and "my
// app" fails at the space.
bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (unsigned char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The throwing form of IsValidServiceName, used before a name reaches a path or a command line;
// its message spells out the same rule the check applies.
void CheckServiceName(const std::string& name) {
  if (!IsValidServiceName(name)) {
    throw ServiceError("Invalid service name \"" + name +
                       "\": use 1 to 64 of the characters A-Z, a-z, 0-9, '_', '.', '-', not starting with '.'");
  }
}

// The final return covers a value outside the listed enumerators, such as one cast from an
// integer.
const char* ServiceStateName(ServiceState state) {
  switch (state) {
    case ServiceState::NotInstalled: return "not installed";
    case ServiceState::Stopped: return "stopped";
    case ServiceState::Starting: return "starting";
    case ServiceState::Running: return "running";
    case ServiceState::Failed: return "failed";
  }
  return "unknown";
}

bool IsSystemdRunning() {
  // The test sd_booted() makes: systemd creates this folder early at boot.
  std::error_code ec;
  return fs::is_directory("/run/systemd/system", ec);
}

// OV_SUPERVISOR_DIR wins, even for root. Otherwise root gets a fixed system folder, and other
// users follow XDG_STATE_HOME, then HOME, then /tmp. An empty variable counts as unset, so a
// non-root user with an empty HOME and no XDG_STATE_HOME gets
// /tmp/.local/state/ovcloud/supervisor.
fs::path DefaultSupervisorFolder() {
  if (const char* dir = std::getenv("OV_SUPERVISOR_DIR"); dir && *dir) return dir;
  if (::geteuid() == 0) return "/var/lib/ovcloud/supervisor";
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return fs::path(state) / "ovcloud/supervisor";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local/state/ovcloud/supervisor";
}

// The backend follows the machine's boot state, not configuration, and is chosen anew on each
// call.
std::unique_ptr<ServiceManager> CreateServiceManager() {
  if (IsSystemdRunning()) return std::make_unique<SystemdServiceManager>();
  return std::make_unique<SupervisorServiceManager>(DefaultSupervisorFolder());
}

// --- systemd unit ----------------------------------------------------------------------------------------

std::string QuoteSystemdWord(const std::string& word) {
  // Control characters are refused rather than escaped, so the word always stays on one unit line.
  // Quote and backslash are escaped for systemd's word splitting, % is doubled so no specifier
  // expands, and $ is doubled so no variable is substituted. For example, 50%$x comes out as the
  // quoted word "50%%$$x".
  for (unsigned char c : word) {
    if (c < 0x20 || c == 0x7f) throw ServiceError("A control character cannot be written into a unit file");
  }
  std::string quoted = "\"";
  for (char c : word) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '%': quoted += "%%"; break;
      case '$': quoted += "$$"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

namespace {

// Values on the right of "Key=" lines: one line, specifiers escaped.
std::string UnitValue(const std::string& value) {
  // Only % is doubled here; quotes and backslashes are left as they are. A CR or LF is refused
  // because it would end the line and let the rest be read as a new setting.
  std::string out;
  for (char c : value) {
    if (c == '\r' || c == '\n') throw ServiceError("A line break cannot be written into a unit file");
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// A path of a list setting (ReadWritePaths=): quoted, with specifiers escaped; no variables are expanded there.
std::string QuotePathWord(const std::string& word) {
  // UnitValue runs first, so line breaks are refused and % is doubled before quote and backslash
  // are escaped. The callers put the '-' inside the quotes, so /srv/a b becomes the word "-/srv/a
  // b".
  std::string quoted = "\"";
  for (char c : UnitValue(word)) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Plain words stay bare (as in ExecStart="/opt/x" -name Second); others are quoted.
std::string ExecWord(const std::string& word) {
  // An empty word is quoted so that it stays an argument. A word is bare only when every byte is
  // alphanumeric or one of - _ . / : = , and anything else, such as a space, a quote, % or $, goes
  // through QuoteSystemdWord. So --port=443 stays bare and "two words" is quoted.
  bool bare = !word.empty();
  for (unsigned char c : word) {
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/' || c == ':' || c == '=' || c == ',')) {
      bare = false;
      break;
    }
  }
  return bare ? word : QuoteSystemdWord(word);
}

}  // namespace

// Builds the whole unit in memory and touches no file. The name and path checks come first, so a
// bad definition throws before any text exists.
std::string BuildSystemdUnit(const ServiceDefinition& definition) {
  CheckServiceName(definition.name);
  if (!definition.executable.is_absolute()) throw ServiceError("The service program needs an absolute path");
  std::ostringstream unit;
  unit << "[Unit]\n";
  unit << "Description=" << UnitValue(definition.description.empty() ? definition.name : definition.description)
       << "\n";
  // The service is ordered after network-online.target and pulls that target in.
  unit << "After=network-online.target\nWants=network-online.target\n\n";
  unit << "[Service]\n";
  // With Type=notify the unit stays activating until the program reports readiness; the timed
  // start below polls for that change.
  unit << "Type=notify\n";
  // The program path is always quoted, even when it is plain; the arguments go through ExecWord.
  unit << "ExecStart=" << QuoteSystemdWord(definition.executable.string());
  for (const auto& argument : definition.arguments) unit << ' ' << ExecWord(argument);
  unit << "\n";
  // Without a working folder the program's own folder is used. The same value becomes the default
  // ReadWritePaths entry below, so both take it from this one variable.
  fs::path workingDirectory =
      definition.workingDirectory.empty() ? definition.executable.parent_path() : definition.workingDirectory;
  unit << "WorkingDirectory=" << UnitValue(workingDirectory.string()) << "\n";
  // With no User= line, systemd runs the service as root.
  if (!definition.user.empty()) unit << "User=" << UnitValue(definition.user) << "\n";
  for (const auto& [key, value] : definition.environment) {
    // The whole key=value pair is one quoted word, so a value with spaces stays one assignment.
    unit << "Environment=" << QuoteSystemdWord(key + "=" + value) << "\n";
  }
  if (definition.bindPrivilegedPorts) unit << "AmbientCapabilities=CAP_NET_BIND_SERVICE\n";
  // Root keeps its capabilities (the administrator chose it); any other account needs none but the port one.
  if (!definition.user.empty() && definition.user != "root") {
    unit << "CapabilityBoundingSet=" << (definition.bindPrivilegedPorts ? "CAP_NET_BIND_SERVICE" : "") << "\n";
  }
  // No automatic restart: a start that failed (busy port, bad certificate) is reported, not retried.
  unit << "KillSignal=SIGTERM\nTimeoutStopSec=30\n";
  // A umask of 0027 takes group write and every bit for others off what the service creates, so a
  // file asked for as 0666 becomes 0640.
  unit << "UMask=0027\n";
  // The folders the service writes (its logs, reports and SQLite files; by default its working folder) stay
  // writable also where ProtectSystem makes the rest read-only ("-": no failure for a folder not there yet).
  unit << "NoNewPrivileges=yes\nPrivateTmp=yes\nProtectSystem=full\n";
  // Each path gets a '-' inside its quotes, and several paths share one line, separated by spaces.
  // Given writablePaths replace the working folder rather than add to it.
  if (definition.writablePaths.empty()) {
    unit << "ReadWritePaths=" << QuotePathWord("-" + workingDirectory.string()) << "\n";
  } else {
    unit << "ReadWritePaths=";
    for (std::size_t i = 0; i < definition.writablePaths.size(); ++i)
      unit << (i ? " " : "") << QuotePathWord("-" + definition.writablePaths[i].string());
    unit << "\n";
  }
  // ProtectProc=invisible hides other users' processes in /proc from the service;
  // RestrictAddressFamilies limits which socket families it may open.
  unit << "PrivateDevices=yes\nProtectKernelTunables=yes\nProtectKernelModules=yes\nProtectKernelLogs=yes\n"
          "ProtectControlGroups=yes\nProtectClock=yes\nProtectHostname=yes\nProtectProc=invisible\n"
          "RestrictSUIDSGID=yes\nRestrictRealtime=yes\nRestrictNamespaces=yes\nLockPersonality=yes\n"
          "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\nSystemCallArchitectures=native\n"
          // A call outside the set fails with an error the service reports instead of killing it.
          "SystemCallFilter=@system-service\nSystemCallErrorNumber=EPERM\n\n";
  // WantedBy is what systemctl enable links to, so an enabled service starts at boot.
  unit << "[Install]\nWantedBy=multi-user.target\n";
  return unit.str();
}

namespace {

// Writes a unit's text next to its place and renames it over the old one: a reader never sees half a unit.
fs::path ReplaceUnitFile(const fs::path& unitFolder, const std::string& name, const std::string& text) {
  // The temporary file sits in the target's own folder, so the rename stays on one file system and
  // replaces the target in one step.
  fs::create_directories(unitFolder);
  fs::path target = unitFolder / (name + ".service");
  fs::path temporary = unitFolder / ("." + name + ".service.tmp");
  {
    // The stream is scoped so the file is closed before the chmod and the rename; a failed flush
    // reports a write that did not complete.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw ServiceError("Cannot write " + temporary.string());
  }
  ::chmod(temporary.c_str(), 0644);
  std::error_code ec;
  // On failure the temporary file is removed, and the old unit, if there is one, is left as it
  // was.
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw ServiceError("Cannot write " + target.string() + ": " + ec.message());
  }
  return target;
}

}  // namespace

fs::path WriteSystemdUnit(const fs::path& unitFolder, const ServiceDefinition& definition) {
  return ReplaceUnitFile(unitFolder, definition.name, BuildSystemdUnit(definition));
}

// Returns false when the unit cannot be opened. Only the first Description= line is replaced and
// every other line is written back as read. getline drops each '\n' and one is appended to every
// line, so a last line without a newline gains one. A unit with no such line throws rather than
// gaining one.
bool SetSystemdUnitDescription(const fs::path& unitFolder, const std::string& name, const std::string& description) {
  CheckServiceName(name);
  std::ifstream in(unitFolder / (name + ".service"), std::ios::binary);
  if (!in) return false;
  const std::string value = UnitValue(description.empty() ? name : description);
  std::string text, line;
  bool replaced = false;
  while (std::getline(in, line)) {
    if (!replaced && line.rfind("Description=", 0) == 0) {
      line = "Description=" + value;
      replaced = true;
    }
    text += line + "\n";
  }
  if (!replaced) throw ServiceError("The unit of " + name + " has no description line");
  ReplaceUnitFile(unitFolder, name, text);
  return true;
}

// Returns false when the file was already gone; any other failure throws.
bool RemoveSystemdUnit(const fs::path& unitFolder, const std::string& name) {
  CheckServiceName(name);
  std::error_code ec;
  bool removed = fs::remove(unitFolder / (name + ".service"), ec);
  if (ec) throw ServiceError("Cannot remove the unit of " + name + ": " + ec.message());
  return removed;
}

// Binds RunCommand with its default time-out and no working folder.
CommandRunner DefaultCommandRunner() {
  return [](const std::vector<std::string>& argv, std::string* output) { return RunCommand(argv, output); };
}

// Binds a throwaway socket for IPv4, then for dual-stack IPv6, on the wildcard address. The port
// counts as in use only when bind fails with EADDRINUSE. Any other failure, such as EACCES for a
// port below 1024 without the right, or a socket that cannot be made, answers false.
bool TcpPortInUse(unsigned short port) {
  // A socket on the wildcard address overlaps every listener on the port; SO_REUSEADDR lets it past the
  // connections of an earlier listener that are still closing, never past a listener.
  auto refused = [](int family, const sockaddr* address, socklen_t size) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1, off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // With V6ONLY off, the IPv6 socket covers IPv4 as well, so an IPv4 listener also refuses it.
    if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // errno is read before close, which could change it.
    const bool inUse = ::bind(fd, address, size) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return inUse;
  };
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_ANY);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_addr = in6addr_any;
  return refused(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4) ||
         refused(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
}

// --- accounts --------------------------------------------------------------------------------------------

namespace {

struct AccountIds {
  uid_t uid = 0;
  gid_t gid = 0;
};

// A lookup error counts the same as no account. The buffer is fixed at 16 KiB, so a larger entry,
// for which getpwnam_r fails with ERANGE, also reads as missing.
std::optional<AccountIds> FindAccount(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return AccountIds{found->pw_uid, found->pw_gid};
}

// Throws with errno when rc is non-zero, so it must wrap the system call's result directly, before
// anything else can change errno.
void Change(const fs::path& path, int rc, const char* what) {
  if (rc != 0) throw ServiceError(std::string("Cannot ") + what + " of " + path.string() + ": " + std::strerror(errno));
}

// One file or folder to the account; the mode narrowed, never widened. Links are changed, not followed.
void OwnPath(const fs::path& path, const AccountIds& account) {
  // A path that has vanished is skipped. The mode is ANDed with 0750 for folders or 0640 for
  // files, so bits are only cleared: 0755 becomes 0750, a 0666 file becomes 0640, 0600 stays as it
  // is, and setuid, setgid and sticky bits are dropped.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISLNK(info.st_mode)) return;
  Change(path, ::lchown(path.c_str(), account.uid, account.gid), "change the owner");
  const mode_t narrow = S_ISDIR(info.st_mode) ? 0750 : 0640;
  Change(path, ::chmod(path.c_str(), (info.st_mode & 07777) & narrow), "change the mode");
}

// The groups the account is in: its own and the supplementary ones.
std::vector<gid_t> AccountGroups(const std::string& name, gid_t primary) {
  // Starts with room for 32 groups. When that is too few, getgrouplist returns -1 and sets count
  // to the number needed; the vector grows to that plus 32, and count is reset to the new size
  // before the retry. At the end, count is how many it filled.
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (::getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count) + 32);
    count = static_cast<int>(groups.size());
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

// Whether the account's ids pass the mode's read (or search) bit, as the kernel decides it for a non-root account.
bool AccountMay(const struct stat& info, const AccountIds& account, const std::vector<gid_t>& groups, mode_t owner,
                mode_t group, mode_t other) {
  // Root passes every check. Otherwise only one class is consulted, as the kernel does: an owner
  // whose owner bit is off is refused even when group or others would pass, so mode 0074 owned by
  // the account reads as closed.
  if (account.uid == 0) return true;
  if (info.st_uid == account.uid) return info.st_mode & owner;
  if (std::find(groups.begin(), groups.end(), info.st_gid) != groups.end()) return info.st_mode & group;
  return info.st_mode & other;
}

// Falls back to the number when the group has no name, for example "1234".
std::string GroupName(gid_t gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

}  // namespace

// OV_SERVICE_ACCOUNT, when set and not empty, overrides the default name.
std::string ServiceAccountName() {
  const char* name = std::getenv("OV_SERVICE_ACCOUNT");
  return name && *name ? name : "ovcloud";
}

// Does nothing when the account exists. Otherwise useradd makes a system account with a group of
// the same name, no home folder and a nologin shell. The tool's output, with trailing line breaks
// trimmed, goes into the error.
void EnsureSystemAccount(const std::string& name, const CommandRunner& runner) {
  CheckServiceName(name);  // an account name is a file-name-safe word as well
  if (FindAccount(name)) return;
  std::string output;
  int rc = runner({"useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                   "/usr/sbin/nologin", "--comment", "OV Cloud service", name},
                  &output);
  if (rc != 0) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    throw ServiceError("The service account " + name + " cannot be made (" + std::to_string(rc) + ")" +
                       (output.empty() ? "" : ": " + output));
  }
}

// A missing account means there is nothing to do. userdel runs without options, so files owned by
// the account stay.
void RemoveSystemAccount(const std::string& name, const CommandRunner& runner) {
  CheckServiceName(name);
  if (!FindAccount(name)) return;
  std::string output;
  if (const int rc = runner({"userdel", name}, &output); rc != 0) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    throw ServiceError("The service account " + name + " cannot be removed (" + std::to_string(rc) + ")" +
                       (output.empty() ? "" : ": " + output));
  }
}

// Resolves links first, so the folders checked are those of the real file. Every folder from the
// parent up to the root must be searchable by the account, or the call throws, naming the first
// closed one; folders are never opened up here.
void GrantReadToAccount(const fs::path& file, const std::string& account, bool secret) {
  std::error_code ec;
  const fs::path target = fs::canonical(file, ec);
  if (ec) return;  // missing: nothing to read yet
  std::optional<AccountIds> ids = FindAccount(account);
  if (!ids) throw ServiceError("The account " + account + " does not exist");
  const std::vector<gid_t> groups = AccountGroups(account, ids->gid);
  for (fs::path folder = target.parent_path();; folder = folder.parent_path()) {
    struct stat info {};
    Change(folder, ::stat(folder.c_str(), &info), "read the rights");
    if (!AccountMay(info, *ids, groups, S_IXUSR, S_IXGRP, S_IXOTH))
      throw ServiceError("The account " + account + " cannot reach " + target.string() + ": the folder " +
                         folder.string() + " is closed to it");
    // The parent of the root is the root itself, so the loop ends once the root has been checked.
    if (folder == folder.root_path()) break;
  }
  struct stat info {};
  Change(target, ::stat(target.c_str(), &info), "read the rights");
  // A secret is read as its owner or through its group, never as one of all the others.
  const mode_t others = secret ? 0 : S_IROTH;
  // When the file is already readable, a secret still loses every bit for others: a 0644 file in
  // one of the account's groups becomes 0640.
  if (AccountMay(info, *ids, groups, S_IRUSR, S_IRGRP, others)) {
    if (secret && (info.st_mode & S_IRWXO))
      Change(target, ::chmod(target.c_str(), (info.st_mode & 07777) & ~static_cast<mode_t>(S_IRWXO)),
             "change the mode");
    return;
  }
  // A group-readable file of some other, non-root group is not taken from that group; the account
  // is asked to join it instead. Files of the root group or of the account's own group get the
  // account's group below.
  if ((info.st_mode & S_IRGRP) && info.st_gid != 0 && info.st_gid != ids->gid)
    throw ServiceError("The account " + account + " cannot read " + target.string() + ", which the group " +
                       GroupName(info.st_gid) + " may read: add the account to that group");
  // Group read is added and group write removed; a secret also loses group execute and every bit
  // for others. A secret 0604 file ends as 0640, and a plain 0600 file also ends as 0640.
  mode_t mode = ((info.st_mode & 07777) | S_IRGRP) & ~static_cast<mode_t>(S_IWGRP);
  if (secret) mode &= ~static_cast<mode_t>(S_IRWXO | S_IXGRP);
  // The rights are narrowed before the group changes: the new group never sees more than it is meant to.
  Change(target, ::chmod(target.c_str(), (info.st_mode & 07777) & mode), "change the mode");
  Change(target, ::chown(target.c_str(), static_cast<uid_t>(-1), ids->gid), "change the group");
  Change(target, ::chmod(target.c_str(), mode), "change the mode");
}

// A real folder is walked first, and then the path itself is changed. symlink_status means a link
// to a folder is not entered, and the iterator does not follow folder links. A folder that cannot
// be opened leaves ec set and its walk empty.
void HandOverToAccount(const std::vector<fs::path>& written, const std::string& account) {
  std::optional<AccountIds> ids = FindAccount(account);
  if (!ids) throw ServiceError("The account " + account + " does not exist");
  for (const fs::path& path : written) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
      for (const auto& entry : fs::recursive_directory_iterator(path, ec)) OwnPath(entry.path(), *ids);
    }
    OwnPath(path, *ids);
  }
}

// Takes write access to a program folder away from the account. What the account owns goes back to
// the folder's owner, unless that owner is the account. Others' write and the sticky bit are
// cleared everywhere, and so is group write where the group is one of the account's. A missing top
// folder throws.
void CloseFolderToAccount(const fs::path& folder, const std::string& account) {
  std::optional<AccountIds> ids = FindAccount(account);
  if (!ids) throw ServiceError("The account " + account + " does not exist");
  const std::vector<gid_t> groups = AccountGroups(account, ids->gid);
  struct stat top {};
  Change(folder, ::lstat(folder.c_str(), &top), "read the owner");
  auto close = [&](const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    // Links are re-owned through lchown, but their mode is left alone.
    if (info.st_uid == ids->uid && ids->uid != top.st_uid)
      Change(path, ::lchown(path.c_str(), top.st_uid, static_cast<gid_t>(-1)), "change the owner");
    if (S_ISLNK(info.st_mode)) return;
    mode_t mode = info.st_mode & 07777;
    mode &= ~static_cast<mode_t>(S_IWOTH | S_ISVTX);
    // A 0777 file becomes 0755 when its group is one of the account's, and 0775 otherwise.
    if (std::find(groups.begin(), groups.end(), info.st_gid) != groups.end()) mode &= ~static_cast<mode_t>(S_IWGRP);
    if (mode != (info.st_mode & 07777)) Change(path, ::chmod(path.c_str(), mode), "change the mode");
  };
  close(folder);
  // The account still reaches its program and reads there: a folder it cannot search gets its group, read and
  // search only.
  struct stat now {};
  Change(folder, ::stat(folder.c_str(), &now), "read the rights");
  // Only the top folder is opened to the account's group here. Its mode changes before its group,
  // as in GrantReadToAccount, so 0700 root:root becomes 0750 root with the account's group.
  if (!AccountMay(now, *ids, groups, S_IXUSR, S_IXGRP, S_IXOTH)) {
    const mode_t mode = ((now.st_mode & 07777) | S_IRGRP | S_IXGRP) & ~static_cast<mode_t>(S_IWGRP);
    Change(folder, ::chmod(folder.c_str(), mode), "change the mode");
    Change(folder, ::chown(folder.c_str(), static_cast<uid_t>(-1), ids->gid), "change the group");
  }
  std::error_code ec;
  // Errors come back through ec, and folder links are not followed. A walk that fails midway
  // throws after the entries before the failure have been changed.
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    close(it->path());
  if (ec) throw ServiceError("Cannot go through " + folder.string() + ": " + ec.message());
}

// --- systemd backend -------------------------------------------------------------------------------------

SystemdServiceManager::SystemdServiceManager(fs::path unitFolder, CommandRunner runner, CommandRunner accountRunner)
    : unitFolder_(std::move(unitFolder)), runner_(std::move(runner)), accountRunner_(std::move(accountRunner)) {}

// Throws on a non-zero exit with the whole command and its trimmed output, for example "systemctl
// start x.service failed (5): …".
void SystemdServiceManager::systemctl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"systemctl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  int rc = runner_(argv, &output);
  if (rc != 0) {
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    throw ServiceError(command + " failed (" + std::to_string(rc) + ")" + (output.empty() ? "" : ": " + output));
  }
}

// Order matters. The unit is built first, so a bad definition throws before an account or a file
// is made. The account exists before the unit that names it is loaded, and daemon-reload runs
// before enable so systemd knows the unit.
void SystemdServiceManager::create(const ServiceDefinition& definition) {
  std::string unit = BuildSystemdUnit(definition);  // a definition the unit cannot take makes no account
  if (definition.systemAccount) EnsureSystemAccount(definition.user, accountRunner_);
  ReplaceUnitFile(unitFolder_, definition.name, unit);
  systemctl({"daemon-reload"});
  if (definition.autoStart) systemctl({"enable", definition.name + ".service"});
}

// False when there is no unit file; systemd sees the new description only after the reload.
bool SystemdServiceManager::setDescription(const std::string& name, const std::string& description) {
  if (!SetSystemdUnitDescription(unitFolder_, name, description)) return false;
  systemctl({"daemon-reload"});
  return true;
}

// Stop and disable ignore their exit codes, so a service that is stopped or was never enabled is
// still removed; only a missing unit, a failed file removal or the final reload throws.
void SystemdServiceManager::remove(const std::string& name) {
  CheckServiceName(name);
  if (!fs::exists(unitFolder_ / (name + ".service"))) throw ServiceError("The service " + name + " is not installed");
  std::string ignored;
  runner_({"systemctl", "stop", name + ".service"}, &ignored);
  runner_({"systemctl", "disable", name + ".service"}, &ignored);
  RemoveSystemdUnit(unitFolder_, name);
  systemctl({"daemon-reload"});
}

void SystemdServiceManager::start(const std::string& name) {
  CheckServiceName(name);
  systemctl({"start", name + ".service"});
}

// Up to 20 message lines the journal holds for the unit since the given time. A non-zero exit, or
// a ServiceError from the runner, gives an empty string, so reporting a failed start does not fail
// as well.
std::string SystemdServiceManager::journalSince(const std::string& name, std::time_t since) {
  std::string output;
  try {
    if (runner_({"journalctl", "--unit=" + name + ".service", "--since=@" + std::to_string(since), "--no-pager",
                 "--quiet", "--output=cat", "--lines=20"},
                &output) != 0)
      return {};
  } catch (const ServiceError&) {
    return {};  // no journal on this machine
  }
  while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back()))) output.pop_back();
  // At most 4096 bytes are kept, taken from the end, where the latest lines are.
  return output.size() > 4096 ? output.substr(output.size() - 4096) : output;
}

// With --no-block, systemctl returns once the job is queued, and the state is then polled every
// 250 ms. Running returns; any state but Starting throws at once; Starting past the deadline
// throws. The start time is taken before the call so the journal covers this start, and a zero
// time-out still queries once.
void SystemdServiceManager::start(const std::string& name, std::chrono::milliseconds timeout) {
  CheckServiceName(name);
  const std::time_t started = std::time(nullptr);
  systemctl({"start", "--no-block", name + ".service"});
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ServiceStatus status = query(name);
    if (status.state == ServiceState::Running) return;
    if (status.state != ServiceState::Starting) {
      throw ServiceStartFailed("The service " + name + " did not start (" + ServiceStateName(status.state) + ")",
                               journalSince(name, started));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw ServiceStartFailed("The service " + name + " did not report readiness in time",
                               journalSince(name, started));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

void SystemdServiceManager::stop(const std::string& name) {
  CheckServiceName(name);
  systemctl({"stop", name + ".service"});
}

// A key that is missing reads as empty. A unit that is not found returns the status as
// default-constructed. ActiveState maps active to Running, activating to Starting and failed to
// Failed, and every other state, such as inactive or deactivating, to Stopped.
ServiceStatus SystemdServiceManager::query(const std::string& name) {
  CheckServiceName(name);
  ServiceStatus status;
  std::string output;
  int rc = runner_({"systemctl", "show", name + ".service", "--property=LoadState,ActiveState,MainPID,ExecMainStatus"},
                   &output);
  if (rc != 0) throw ServiceError("systemctl show " + name + " failed");
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (values["LoadState"] == "not-found") return status;
  const std::string& active = values["ActiveState"];
  status.state = active == "active"       ? ServiceState::Running
                 : active == "activating" ? ServiceState::Starting
                 : active == "failed"     ? ServiceState::Failed
                                          : ServiceState::Stopped;
  // atoi of an empty or non-numeric value gives 0.
  status.pid = std::atoi(values["MainPID"].c_str());
  if (!values["ExecMainStatus"].empty()) status.lastExitCode = std::atoi(values["ExecMainStatus"].c_str());
  return status;
}

}  // namespace platform::os
