// The real OVCloudService program, run from a program folder of its own (a hard link or copy of the
// built binary with its ini beside it), under our supervisor and directly.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <cstring>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempFolder.h"
#include "platform/db/Connection.h"
#include "platform/os/EventLog.h"
#include "platform/os/ServiceManager.h"
#include "common/vxServiceControl.h"
#include "server/host/OVCloudServer.h"
#include "server/host/OVServiceInstall.h"
#include "server/host/OVSetPassword.h"

using namespace ovtest;
namespace fs = std::filesystem;
using namespace platform::os;

extern char** environ;

namespace {

fs::path BuiltProgram() { return fs::path(OV_BINARY_DIR) / "server/host/OVCloudService"; }

// The [connection] lines of a service that listens on a free port of its own: an install checks that its port is
// free, and the default one (9000) may be a running service's of this machine.
std::string OwnPort() { return "[connection]\nIP=127.0.0.1\nport=" + std::to_string(FreePort()) + "\n"; }

struct ProgramFolder {
  TempFolder temp;
  fs::path program;
  fs::path events;
  explicit ProgramFolder(const std::string& ini) {
    program = temp.Dir() / "OVCloudService";
    std::error_code ec;
    fs::create_hard_link(BuiltProgram(), program, ec);
    if (ec) fs::copy_file(BuiltProgram(), program);
    WriteFile(temp.Dir() / "ovcloudservice.ini", ini);
    WriteFile(temp.Dir() / "www" / "index.html", "<p>program folder</p>");
    events = temp.Dir() / "events.txt";
  }
  std::vector<EventRecord> Events() const { return FileEventSink::ReadFile(events); }
  bool HasEvent(EventType type, const std::string& text) const {
    for (const auto& e : Events()) {
      if (e.type == type && e.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Runs the program with arguments and extra environment; returns the exit code. With an output file, the
// program's standard output and error go there.
int RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, const fs::path& output = {},
               const fs::path& input = {}) {
  std::vector<std::string> commandLine{program.string()};
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  return ovtest::ChildProcess(commandLine, environment, output, input).Wait();
}

}  // namespace

TEST(ServiceProcess, SupervisorInstallsStartsStopsAndRemovesTheRealProgram) {
  unsigned short port = FreePort();
  ProgramFolder folder("[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  SupervisorServiceManager manager(folder.temp.Dir() / "state",
                                   {std::chrono::milliseconds(60000), std::chrono::milliseconds(15000)});
  ServiceDefinition d;
  d.name = "OVTestService";
  d.executable = folder.program;
  d.arguments = {"-name", "OVTestService"};
  d.environment["OV_EVENT_LOG_FILE"] = folder.events.string();
  manager.create(d);
  EXPECT_EQ(manager.query("OVTestService").state, ServiceState::Stopped);

  manager.start("OVTestService");  // returns after READY=1
  ServiceStatus running = manager.query("OVTestService");
  EXPECT_EQ(running.state, ServiceState::Running);
  EXPECT_TRUE(Listens(running.pid, "127.0.0.1", port));
  // "/" belongs to the website controller, which sends the browser on to the start page.
  auto page = Get(port, "/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<p>program folder</p>");
  EXPECT_TRUE(folder.HasEvent(EventType::Information, "OVCloudService started successfully"));
  EXPECT_EQ(folder.Events().at(0).source, "OVTestService");
  // Refused requests are ordinary answers: logged in the framework log, never on standard error (the journal).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(port, "/api/clients").status, 401);
  const std::string journal = ReadFile(manager.logFile("OVTestService"));

  manager.stop("OVTestService");  // SIGTERM
  ServiceStatus stopped = manager.query("OVTestService");
  EXPECT_EQ(stopped.state, ServiceState::Stopped);
  EXPECT_EQ(stopped.lastExitCode, 0);  // ended, and with it its listeners
  EXPECT_TRUE(folder.HasEvent(EventType::Information, "OVCloudService stopped successfully"));

  manager.remove("OVTestService");
  EXPECT_EQ(manager.query("OVTestService").state, ServiceState::NotInstalled);

  // The framework log: time stamp, thread id and level left-aligned in 8 places, message, tag.
  std::string frameworkLog = ReadFile(folder.temp.Dir() / "logs" / "OVCloudService.framework.log");
  std::string firstLine = frameworkLog.substr(0, frameworkLog.find('\n'));
  EXPECT_TRUE(std::regex_match(
      firstLine, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} \[TID \d+ *\]\[info {4}\] )"
                            R"(Web engine of OVCloudServer ready \(\d+ controllers\) \[OVCloudService\])")))
      << firstLine;
  EXPECT_TRUE(std::regex_search(frameworkLog, std::regex(R"(\[info {4}\] 401 )"))) << frameworkLog;
  EXPECT_EQ(frameworkLog.find("[error"), std::string::npos) << frameworkLog;
  EXPECT_EQ(journal.find("401"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("[error"), std::string::npos) << journal;
  // The token secret was made beside the ini, for the service's user only.
  EXPECT_EQ(fs::status(folder.temp.Dir() / "ovcloudservice.jwtsecret").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The port is taken on 127.0.0.2 (the program binds 127.0.0.1 first, then that one). What the program did tells the
// outcome: it ends with 1 before it reports readiness, and says why; whoever listens on 127.0.0.1 is no concern.
TEST(ServiceProcess, BusyPortFailsTheStartWithoutReadiness) {
  BusyPort busy("127.0.0.2");
  ASSERT_GE(busy.fd, 0);
  const unsigned short port = busy.port;
  ProgramFolder folder("[connection]\nIP=127.0.0.2\nport=" + std::to_string(port) + "\n");
  SupervisorServiceManager manager(folder.temp.Dir() / "state",
                                   {std::chrono::milliseconds(60000), std::chrono::milliseconds(15000)});
  ServiceDefinition d;
  d.name = "OVBusy";
  d.executable = folder.program;
  d.environment["OV_EVENT_LOG_FILE"] = folder.events.string();
  manager.create(d);
  try {
    manager.start("OVBusy");
    FAIL() << "a busy port must fail the start";
  } catch (const ServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("code 1"), std::string::npos) << e.what();
  }
  const ServiceStatus failed = manager.query("OVBusy");
  EXPECT_EQ(failed.state, ServiceState::Failed);
  EXPECT_EQ(failed.pid, 0);  // ended on its own, and with it its listeners
  EXPECT_EQ(failed.lastExitCode, 1);
  auto events = folder.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventType::Error);
  EXPECT_EQ(events[0].text.rfind("Error starting OVCloudServer: ", 0), 0u) << events[0].text;
  EXPECT_NE(events[0].text.find("in use"), std::string::npos) << events[0].text;
  manager.remove("OVBusy");
}

// A start that fails says why on standard error, in the words of its log and event, and makes no empty database
// on the spot.
TEST(ServiceProcess, AFailedStartPrintsItsReason) {
  struct Row {
    const char* name;
    std::string settings;
    std::string reason;  // what follows "Error starting OVCloudServer: " (its beginning)
  } rows[] = {
      {"missing database", "[database]\nDriverID=SQLITE\nDatabase=missing.sqlite\n", "The SQLite database \""},
      {"missing certificate", "[SSL]\nsslactive=1\nSCERT=missing.pem\nRSAKEY=missing.key\n",
       "Cannot load the certificate file \""},
      {"key without its password", "[SSL]\nsslactive=1\nSCERT=cert.pem\nRSAKEY=key.pem\n",
       "Cannot load the key file \""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const unsigned short port = FreePort();
    ProgramFolder folder(row.settings + "[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
    const fs::path& dir = folder.temp.Dir();
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -passout pass:secret -days 1 -subj /CN=localhost"
        " -keyout '" +
        (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path output = dir / "output.txt";
    EXPECT_EQ(RunProgram(folder.program, {}, {"OV_EVENT_LOG_FILE=" + folder.events.string()}, output), 1);
    const std::string printed = ReadFile(output);
    const std::string failure = "Error starting OVCloudServer: " + row.reason;
    const auto events = folder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text.rfind(failure, 0), 0u) << events[0].text;
    // The line printed is the event's text, whole.
    EXPECT_NE(printed.find(events[0].text + "\n"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(dir / "missing.sqlite"));
  }
}

// The system information answers without a login; when the database is away it says so without naming it (no
// server, port, driver or file), and the log has the database's message.
TEST(ServiceProcess, TheSystemInformationNamesNoDatabaseToCallersWithoutALogin) {
  const unsigned short port = FreePort(), nothing = FreePort();
  TempFolder temp;
  ovtest::ServiceProcess service(
      temp.Dir(),
      "[general]\nuselogger=1\n[database]\nDriverID=MYSQL\nServer=127.0.0.1\nPort=" + std::to_string(nothing) +
          "\nDatabase=ovaway\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n",
      port);
  ASSERT_TRUE(service.Start());
  const HttpAnswer system = Get(port, "/api/system");
  EXPECT_EQ(service.Stop(), 0);
  EXPECT_EQ(system.status, 404);
  EXPECT_EQ(system.json.value("message", ""), "Database access error") << system.body;
  for (const std::string& detail : {std::string("127.0.0.1"), std::string("ovaway"), std::string("MYSQL")})
    EXPECT_EQ(system.body.find(detail), std::string::npos) << detail << ": " << system.body;
  std::string log;
  for (const auto& entry : fs::directory_iterator(temp.Dir() / "logs")) log += ReadFile(entry.path());
  const std::size_t at = log.find("  Exception: ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string message = log.substr(at + 13, log.find('\n', at) - at - 13);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(system.body.find(message), std::string::npos) << message;
}

TEST(ServiceProcess, SigtermAndSigintStopDirectRunsAndFreeThePorts) {
  for (int signal : {SIGTERM, SIGINT}) {
    unsigned short port = FreePort();
    ProgramFolder folder("[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
    std::string program = folder.program.string();
    std::string eventsEnv = "OV_EVENT_LOG_FILE=" + folder.events.string();
    std::vector<char*> argv{program.data(), nullptr};
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0) envText.push_back(*e);
    }
    envText.push_back(eventsEnv);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Listens(pid, "127.0.0.1", port) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(Listens(pid, "127.0.0.1", port));
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 0) << signal;  // ended, and with it its listeners
    EXPECT_TRUE(folder.HasEvent(EventType::Information, "OVCloudService stopped successfully")) << signal;
    // Whatever umask it was started with, its logs are not for everyone to read.
    for (const auto& log : fs::directory_iterator(folder.temp.Dir() / "logs")) {
      EXPECT_EQ(fs::status(log.path()).permissions() & (fs::perms::others_all | fs::perms::group_write),
                fs::perms::none)
          << log.path();
    }
  }
}

// The account INSTALL gives the service: as root a system account of the test's own, which INSTALL must make
// and the test removes again; otherwise the test's own account (only root can make or hand over to another).
struct InstallAccount {
  const bool made = ::geteuid() == 0;
  const std::string name = made ? "ovt" + std::to_string(::getpid()) : ::getpwuid(::geteuid())->pw_name;
  ~InstallAccount() {
    if (made && ::getpwnam(name.c_str())) (void)!std::system(("userdel " + name + " 2>/dev/null").c_str());
  }
};

// A system account of the test's own for a test run as root: made with useradd, removed again at the end.
struct ThrowawayAccount {
  const std::string name = "ovr" + std::to_string(::getpid());
  bool made = false;
  uid_t uid = 0;
  gid_t gid = 0;
  ThrowawayAccount() {
    if (::geteuid() != 0) return;
    const std::string options =
        "--system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin";
    if (std::system(("useradd " + options + " " + name + " >/dev/null 2>&1").c_str()) != 0) return;
    if (const passwd* user = ::getpwnam(name.c_str())) {
      made = true;
      uid = user->pw_uid;
      gid = user->pw_gid;
    }
  }
  ~ThrowawayAccount() {
    if (made) (void)!std::system(("userdel " + name + " 2>/dev/null").c_str());
  }
  // Runs `work` in a child process as the account; its result (0: done), or 100 when the switch failed.
  int Run(const std::function<int()>& work) const {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(100);
      _exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The path and everything in it becomes the account's, folders 0750 and files 0640, as an install leaves them.
  void Own(const fs::path& path) const {
    (void)!::lchown(path.c_str(), uid, gid);
    ::chmod(path.c_str(), fs::is_directory(path) ? 0750 : 0640);
    if (!fs::is_directory(path)) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) Own(entry.path());
  }
};

// INSTALL writes a confined unit for the service account, hands that account what the service writes, and
// enables the unit; UNINSTALL stops and disables it before it removes the file (systemctl is a stand-in here
// that records its calls).
TEST(ServiceProcess, InstallAndUninstallWriteTheUnitIntoTheGivenFolder) {
  ProgramFolder folder(
      "[database]\nDriverID=SQLITE\nDatabase=demo.sqlite\n[SSL]\nSCERT=ovweb_certificate.crt\nRSAKEY=keys/key.pem\n" +
      OwnPort());
  const fs::path& dir = folder.temp.Dir();
  WriteFile(dir / "demo.sqlite", "");
  // The certificate and key the service reads, as the desktop program makes them: the administrator's own.
  WriteFile(dir / "ovweb_certificate.crt", "certificate");
  WriteFile(dir / "keys" / "key.pem", "key");
  fs::permissions(dir / "ovweb_certificate.crt", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir / "keys" / "key.pem", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir / "demo.sqlite",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  fs::path units = dir / "units";
  const fs::path calls = dir / "systemctl.calls";
  WriteFile(dir / "systemctl", "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\n");
  fs::permissions(dir / "systemctl", fs::perms::owner_all);
  InstallAccount account;
  // The folders the install makes for what the service writes (/var/lib/<name> and /var/log/<name>).
  TempFolder var;
  fs::permissions(var.Dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path state = var.Dir() / "lib" / "Second", logs = var.Dir() / "log" / "Second";
  const std::vector<std::string> environment = {
      "OV_SYSTEMD_UNIT_DIR=" + units.string(), "OV_SERVICE_ACCOUNT=" + account.name,
      "OV_SYSTEMCTL=" + (dir / "systemctl").string(), "OV_STATE_ROOT=" + (var.Dir() / "lib").string(),
      "OV_LOG_ROOT=" + (var.Dir() / "log").string()};

  EXPECT_EQ(RunProgram(folder.program, {"-name", "Second", "INSTALL", "SILENT"}, environment), 0);
  std::string unit = ReadFile(units / "Second.service");
  EXPECT_NE(unit.find("ExecStart=\"" + folder.program.string() + "\" -name Second\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Description=Liefert die Daten aus der OVCloud des Orvella.\n"), std::string::npos);
  EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
  EXPECT_EQ(unit.find("AmbientCapabilities"), std::string::npos);  // port 9000 needs no privilege
  for (const std::string& line : {"User=" + account.name + "\n", std::string("NoNewPrivileges=yes\n"),
                                  std::string("PrivateTmp=yes\n"), std::string("ProtectSystem=full\n")}) {
    EXPECT_NE(unit.find(line), std::string::npos) << line << unit;
  }
  EXPECT_EQ(ReadFile(calls), "daemon-reload\nenable Second.service\n");
  passwd* user = ::getpwnam(account.name.c_str());
  ASSERT_NE(user, nullptr);
  if (account.made) {
    EXPECT_STREQ(user->pw_shell, "/usr/sbin/nologin");
    EXPECT_LT(user->pw_uid, 1000u);  // a system account
  }
  // What the service writes is its account's, in the folders made for it: the database moved there with the ini
  // naming it, the token secret made there.
  struct Owned {
    fs::path path;
    unsigned mode;
  } owned[] = {{state / "ovcloudservice.jwtsecret", 0600}, {logs, 0750}, {state, 0750}, {state / "demo.sqlite", 0640}};
  for (const auto& o : owned) {
    SCOPED_TRACE(o.path);
    struct stat info {};
    ASSERT_EQ(::stat(o.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user->pw_uid);
    EXPECT_EQ(info.st_mode & 07777, o.mode);
  }
  EXPECT_FALSE(fs::exists(dir / "demo.sqlite"));
  EXPECT_FALSE(fs::exists(dir / "ovcloudservice.jwtsecret"));
  const std::string ini = ReadFile(dir / "ovcloudservice.ini");
  EXPECT_NE(ini.find("StateFolder=" + state.string()), std::string::npos) << ini;
  EXPECT_NE(ini.find("LogFolder=" + logs.string()), std::string::npos) << ini;
  EXPECT_NE(ini.find("Database=" + (state / "demo.sqlite").string()), std::string::npos) << ini;
  EXPECT_NE(unit.find("ReadWritePaths=\"-" + state.string() + "\" \"-" + logs.string() + "\"\n"), std::string::npos)
      << unit;
  // The program folder and its ini stay root's; the ini is read through the account's group.
  struct stat iniInfo {};
  ASSERT_EQ(::stat((dir / "ovcloudservice.ini").c_str(), &iniInfo), 0);
  EXPECT_EQ(iniInfo.st_uid, ::geteuid());
  EXPECT_EQ(iniInfo.st_mode & 07777, 0640u);
  if (account.made) {
    EXPECT_EQ(iniInfo.st_gid, user->pw_gid);
  }
  struct stat program {};
  ASSERT_EQ(::stat(folder.program.c_str(), &program), 0);
  EXPECT_EQ(program.st_uid, ::geteuid());  // the account cannot change its own program
  if (account.made) {
    // As the account: no file of the program folder can be written, and no file made in any of its folders.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) _exit(100);
      int writable = 0;
      std::error_code ec;
      auto check = [&](const fs::path& path) {
        if (fs::is_directory(fs::symlink_status(path, ec))) {
          const int fd = ::open((path / "planted").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          if (fd >= 0) {
            ::close(fd);
            ++writable;
          }
        } else if (::access(path.c_str(), W_OK) == 0) {
          ++writable;
        }
      };
      check(dir);
      for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        check(it->path());
      _exit(writable > 99 ? 99 : writable);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "places of the program folder the account may write";
  }
  // What the service only reads stays the administrator's and becomes the account's group's to read.
  for (const char* read : {"ovweb_certificate.crt", "keys/key.pem"}) {
    SCOPED_TRACE(read);
    struct stat info {};
    ASSERT_EQ(::stat((dir / read).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    if (account.made) {
      EXPECT_EQ(info.st_gid, user->pw_gid);
      EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
  }

  EXPECT_EQ(RunProgram(folder.program, {"-name", "Second", "/UNINSTALL", "SILENT"}, environment), 0);
  EXPECT_FALSE(fs::exists(units / "Second.service"));
  EXPECT_EQ(ReadFile(calls),
            "daemon-reload\nenable Second.service\nstop Second.service\ndisable Second.service\ndaemon-reload\n");

  // A name that would leave the unit folder is refused before anything is written.
  EXPECT_NE(RunProgram(folder.program, {"-name", "../escape", "INSTALL", "SILENT"}, environment), 0);
  EXPECT_FALSE(fs::exists(dir / "escape.service"));

  // Extra ports below 1024 give the unit the capability to bind them; "Lokales Systemkonto" runs as root. Without
  // "-name" the settings name the service (a name of the test's own: a service of the default name may run).
  const std::string named = "OVNamed" + std::to_string(::getpid());
  WriteFile(dir / "ovcloudservice.ini", "[general]\nServicename=" + named +
                                            "\n[connection]\nuseport443=1\n[ServiceLogin]\nUsername=NT AUTHORITY\\System\n");
  EXPECT_EQ(RunProgram(folder.program, {"install", "silent"}, environment), 0);
  unit = ReadFile(units / (named + ".service"));
  EXPECT_NE(unit.find("AmbientCapabilities=CAP_NET_BIND_SERVICE\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find(" -name " + named + "\n"), std::string::npos);
  EXPECT_EQ(unit.find("User="), std::string::npos) << unit;
}

// A file system of its own for a test run as root (a tmpfs mounted on a folder), unmounted at the end.
struct OwnFileSystem {
  TempFolder temp;
  const fs::path folder = temp.Dir() / "mounted";
  bool mounted = false;
  OwnFileSystem() {
    fs::create_directories(folder);
    mounted =
        ::geteuid() == 0 &&
        std::system(("mount -t tmpfs -o size=256m,mode=0755 ovtest " + folder.string() + " 2>/dev/null").c_str()) == 0;
  }
  ~OwnFileSystem() {
    if (mounted) (void)!std::system(("umount -l " + folder.string()).c_str());
  }
};

// An install run beside a service started by hand from the program folder (as after `make run`) moves nothing
// the service has open: it refuses with 1, saying to stop the service first, before it changes anything (no unit,
// folder, account, ini or file), and the service goes on booking and listing. Once the service is stopped, the
// install moves the database whole into the state folder, and the service installed for its account finds there
// every booking that was answered 201, those made after the refused install among them. Before, the install moved
// the database away from under the service: across file systems every later booking went into the removed copy,
// within one the pool made new, empty databases at the old name.
TEST(ServiceProcess, InstallBesideARunningServiceMovesNothingItHasOpen) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root installs for a service account and mounts a file system";
  struct Row {
    const char* what;
    bool ownFileSystem;
  } rows[] = {{"a program folder on a file system of its own", true}, {"a program folder on one file system", false}};
  TempFolder demo;
  ASSERT_EQ(CreateSqliteDatabase(demo.Dir() / "demo.sqlite", true), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OwnFileSystem mount;
    if (row.ownFileSystem && !mount.mounted) {
      std::cerr << "skipped: " << row.what << ": this machine does not let the test mount a tmpfs\n";
      continue;
    }
    TempFolder temp;
    fs::permissions(temp.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(mount.temp.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    const fs::path program = row.ownFileSystem ? mount.folder / "program" : temp.Dir() / "program";
    const fs::path database = program / "demo.sqlite";
    const fs::path units = temp.Dir() / "units", calls = temp.Dir() / "systemctl.calls";
    const fs::path state = temp.Dir() / "lib" / "Moved", logs = temp.Dir() / "log" / "Moved";
    // The folders above them, open to all as /var/lib and /var/log are.
    for (const char* root : {"lib", "log"}) {
      fs::create_directories(temp.Dir() / root);
      fs::permissions(temp.Dir() / root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    }
    WriteFile(temp.Dir() / "systemctl", "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\n");
    fs::permissions(temp.Dir() / "systemctl", fs::perms::owner_all);
    InstallAccount account;
    const std::vector<std::string> environment = {
        "OV_SYSTEMD_UNIT_DIR=" + units.string(), "OV_SERVICE_ACCOUNT=" + account.name,
        "OV_SYSTEMCTL=" + (temp.Dir() / "systemctl").string(), "OV_STATE_ROOT=" + (temp.Dir() / "lib").string(),
        "OV_LOG_ROOT=" + (temp.Dir() / "log").string()};
    const unsigned short port = FreePort();
    ovtest::ServiceProcess service(
        program,
        "[database]\nDriverID=SQLITE\nDatabase=demo.sqlite\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
            "\n",
        port);
    fs::copy_file(demo.Dir() / "demo.sqlite", database);
    ASSERT_TRUE(service.Start()) << ReadFile(program / "output.txt");

    std::string token, project;
    const auto logIn = [&] {
      const HttpAnswer login =
          Call(port, "POST", "/api/login", "", "", {{"jwtusername", "admin"}, {"jwtpassword", "admin"}});
      EXPECT_EQ(login.status, 200) << login.body;
      token = login.json.value("token", "");
    };
    std::vector<std::string> booked;  // the keys of the bookings answered 201
    const auto book = [&](int count) {
      for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(booked.size());
        const Json record{{"project_nr", project},
                          {"fromtime", "2026-03-0" + std::to_string(2 + n % 5) + "T08:00:00"},
                          {"tilltime", "2026-03-0" + std::to_string(2 + n % 5) + "T09:00:00"},
                          {"comment", "Buchung " + std::to_string(n)}};
        const HttpAnswer answer = Call(port, "POST", "/api/times", token, record.dump());
        EXPECT_EQ(answer.status, 201) << answer.body;
        if (answer.status == 201) booked.push_back(answer.json.value("message", ""));
      }
    };
    const auto listsEveryBooking = [&] {
      for (const std::string& key : booked) EXPECT_EQ(Call(port, "GET", "/api/times/" + key, token).status, 200) << key;
      const HttpAnswer list = Call(port, "GET", "/api/times?pagesize=50", token);
      EXPECT_EQ(list.status, 200) << list.body.substr(0, 300);
    };
    logIn();
    // A project with a time account, which bookings need.
    const HttpAnswer projects = Call(port, "GET", "/api/projects?pagesize=50", token);
    ASSERT_EQ(projects.status, 200) << projects.body.substr(0, 300);
    for (const Json& p : projects.json) {
      const Json account = p.value("timeaccount", Json());
      if (project.empty() && (account == 1 || account == true || account == "1")) project = p.value("project_nr", "");
    }
    ASSERT_FALSE(project.empty()) << projects.body.substr(0, 600);
    book(3);

    const std::string iniBefore = ReadFile(program / "ovcloudservice.ini");
    struct stat databaseBefore {};
    ASSERT_EQ(::stat(database.c_str(), &databaseBefore), 0);
    const fs::path output = temp.Dir() / "install.txt";
    EXPECT_EQ(RunProgram(program / "OVCloudService", {"-name", "Moved", "INSTALL", "SILENT"}, environment, output), 1);
    const std::string said = ReadFile(output);
    EXPECT_NE(said.find("The database " + database.string() + " is open in another program"), std::string::npos)
        << said;
    EXPECT_NE(said.find("stop the service first"), std::string::npos) << said;
    // Nothing changed.
    EXPECT_EQ(ReadFile(program / "ovcloudservice.ini"), iniBefore);
    EXPECT_FALSE(fs::exists(units / "Moved.service"));
    EXPECT_FALSE(fs::exists(calls));
    EXPECT_FALSE(fs::exists(state));
    EXPECT_FALSE(fs::exists(logs));
    if (account.made) {
      EXPECT_EQ(::getpwnam(account.name.c_str()), nullptr) << "the install made the account";
    }
    struct stat databaseAfter {};
    ASSERT_EQ(::stat(database.c_str(), &databaseAfter), 0);
    EXPECT_EQ(databaseAfter.st_ino, databaseBefore.st_ino);
    EXPECT_EQ(databaseAfter.st_uid, databaseBefore.st_uid);

    // The service books and lists on.
    book(5);
    listsEveryBooking();
    EXPECT_EQ(service.Stop(), 0);

    // Stopped, it is installed: the database moves whole.
    EXPECT_EQ(RunProgram(program / "OVCloudService", {"-name", "Moved", "INSTALL", "SILENT"}, environment, output), 0)
        << ReadFile(output);
    EXPECT_FALSE(fs::exists(database));
    for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(database.string() + suffix));
    EXPECT_NE(ReadFile(program / "ovcloudservice.ini").find("Database=" + (state / "demo.sqlite").string()),
              std::string::npos);
    {
      platform::db::ConnectionDefinition moved;
      moved.driver = "SQLITE";
      moved.database = (state / "demo.sqlite").string();
      auto connection = platform::db::connect(moved);
      EXPECT_EQ(connection->open("PRAGMA integrity_check")[0].asText(), "ok");
      for (const std::string& key : booked)
        EXPECT_EQ(connection->count("select times_nr from times where times_nr = :K", {{"K", key}}), 1) << key;
    }
    EXPECT_EQ(booked.size(), 8u);

    // The installed service, started for its account, serves them all and books on.
    SupervisorServiceManager manager(temp.Dir() / "supervisor",
                                     {std::chrono::milliseconds(60000), std::chrono::milliseconds(15000)});
    ServiceDefinition d;
    d.name = "Moved";
    d.executable = program / "OVCloudService";
    d.arguments = {"-name", "Moved"};
    d.user = account.name;
    manager.create(d);
    try {
      manager.start(d.name);
      logIn();
      listsEveryBooking();
      book(1);
      manager.stop(d.name);
    } catch (const ServiceError& e) {
      ADD_FAILURE() << e.what() << "\n" << ReadFile(manager.logFile(d.name));
    }
    manager.remove(d.name);
    EXPECT_EQ(RunProgram(program / "OVCloudService", {"-name", "Moved", "UNINSTALL", "SILENT"}, environment), 0);
  }
}

// Where no systemd is told (it does not manage the machine, or the unit folder is not its own), INSTALL and UNINSTALL
// say that they wrote or removed the unit file only: nothing was enabled, started, stopped or disabled.
TEST(ServiceProcess, InstallWithoutSystemdSaysWhatWasNotDone) {
  ProgramFolder folder("[ServiceLogin]\nUsername=NT AUTHORITY\\System\n" + OwnPort());
  const fs::path& dir = folder.temp.Dir();
  const fs::path units = dir / "units", output = dir / "output.txt";
  const std::vector<std::string> environment = {"OV_SYSTEMD_UNIT_DIR=" + units.string(), "OV_SYSTEMCTL="};
  EXPECT_EQ(RunProgram(folder.program, {"-name", "Third", "INSTALL"}, environment, output), 0);
  EXPECT_TRUE(fs::exists(units / "Third.service"));
  std::string said = ReadFile(output);
  EXPECT_EQ(said.find("enabled:"), std::string::npos) << said;
  EXPECT_NE(said.find("The unit file of the service Third was written: " + (units / "Third.service").string()),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("neither enabled nor started and does not start at boot"), std::string::npos) << said;
  EXPECT_EQ(RunProgram(folder.program, {"-name", "Third", "UNINSTALL"}, environment, output), 0);
  EXPECT_FALSE(fs::exists(units / "Third.service"));
  said = ReadFile(output);
  EXPECT_EQ(said.find("stopped, disabled"), std::string::npos) << said;
  EXPECT_NE(said.find("was removed"), std::string::npos) << said;
  EXPECT_NE(said.find("nothing was stopped or disabled"), std::string::npos) << said;
}

namespace {

// A regular file's content as a hash, or, for one over 1 MiB (the program in a sanitized build takes some hundred),
// its size and time of change: such a file is not read again and again.
std::string FileFingerprint(const fs::path& file, const struct stat& info) {
  if (info.st_size > (1 << 20))
    return std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
  return std::to_string(std::hash<std::string>()(ReadFile(file)));
}

// Every file under the folder with its owner, mode and fingerprint, one a line: what an install that changes nothing
// leaves alone.
std::string FolderText(const fs::path& folder) {
  std::string text;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return "(missing)";
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    lines.push_back(entry.path().lexically_relative(folder).string() + " " + std::to_string(info.st_uid) + ":" +
                    std::to_string(info.st_gid) + " " + std::to_string(info.st_mode & 07777) + " " +
                    (entry.is_regular_file() ? FileFingerprint(entry.path(), info) : std::string()));
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The places an install writes outside the program folder, made for one test: the unit folder, systemctl's stand-in
// that records its calls, and the roots of the state and log folders.
struct InstallPlaces {
  TempFolder temp;
  const fs::path units = temp.Dir() / "units", calls = temp.Dir() / "systemctl.calls";
  const fs::path lib = temp.Dir() / "lib", log = temp.Dir() / "log";
  InstallAccount account;
  InstallPlaces() {
    fs::permissions(temp.Dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    WriteFile(temp.Dir() / "systemctl", "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\n");
    fs::permissions(temp.Dir() / "systemctl", fs::perms::owner_all);
  }
  std::vector<std::string> Environment() const {
    return {"OV_SYSTEMD_UNIT_DIR=" + units.string(), "OV_SERVICE_ACCOUNT=" + account.name,
            "OV_SYSTEMCTL=" + (temp.Dir() / "systemctl").string(), "OV_STATE_ROOT=" + lib.string(),
            "OV_LOG_ROOT=" + log.string()};
  }
  // Everything an install leaves outside the program folder.
  std::string Outside() const {
    return "units: " + FolderText(units) + "calls: " + (fs::exists(calls) ? ReadFile(calls) : "") +
           "\nlib: " + FolderText(lib) + "log: " + FolderText(log) +
           (account.made && ::getpwnam(account.name.c_str()) ? "account made\n" : "");
  }
};

}  // namespace

// A copy of the service started by hand that has served no request holds no database yet, but its status lock and
// its port: INSTALL is refused with 1, naming both, changes nothing, and the copy serves on.
TEST(ServiceProcess, InstallBesideAStartedCopyThatServedNoRequestChangesNothing) {
  InstallPlaces places;
  const std::string name = "OVStarted" + std::to_string(::getpid());
  const unsigned short port = FreePort();
  const fs::path program = places.temp.Dir() / "program";
  fs::create_directories(program);
  ASSERT_EQ(CreateSqliteDatabase(program / "demo.sqlite", true), 0);
  ovtest::ServiceProcess service(program,
                                 "[general]\nServicename=" + name +
                                     "\n[database]\nDriverID=SQLITE\nDatabase=demo.sqlite\n[connection]\nIP=127.0.0.1\n"
                                     "port=" + std::to_string(port) + "\n",
                                 port);
  ASSERT_TRUE(service.Start());
  const std::string ini = ReadFile(program / "ovcloudservice.ini"), outside = places.Outside();
  const fs::path output = places.temp.Dir() / "install.txt";
  EXPECT_EQ(RunProgram(program / "OVCloudService", {"INSTALL", "SILENT"}, places.Environment(), output), 1);
  const std::string said = ReadFile(output);
  EXPECT_NE(said.find("The service " + name + " is running (process "), std::string::npos) << said;
  EXPECT_NE(said.find("The port " + std::to_string(port) + " is in use"), std::string::npos) << said;
  EXPECT_NE(said.find(": stop the service first, then install again."), std::string::npos) << said;
  EXPECT_EQ(ReadFile(program / "ovcloudservice.ini"), ini);
  EXPECT_EQ(places.Outside(), outside);
  EXPECT_TRUE(fs::exists(program / "demo.sqlite"));
  // Its first request finds the database where it was.
  const HttpAnswer login = Call(port, "POST", "/api/login", "", "", {{"jwtusername", "admin"}, {"jwtpassword", "admin"}});
  EXPECT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(service.Stop(), 0);
}

// An install that one of its checks refuses changes nothing: no unit, account, folder, settings or file, in the
// program folder or in the state folder (whose files an earlier install left there are never overwritten).
TEST(ServiceProcess, InstallChangesNothingWhenACheckFails) {
  struct Row {
    const char* what;
    std::string settings;             // added to the ini
    const char* left;                 // a file left in the state folder, empty for none
    std::function<std::string(const fs::path& dir, const fs::path& state)> said;
  } rows[] = {
      {"an account that does not exist", "[ServiceLogin]\nUsername=ov-no-such-acct\n", "",
       [](const fs::path&, const fs::path&) { return std::string("The account ov-no-such-acct does not exist"); }},
      {"a database of that name in the state folder", "", "demo.sqlite",
       [](const fs::path& dir, const fs::path& state) {
         return "Cannot move " + (dir / "demo.sqlite").string() + " to " + (state / "demo.sqlite").string() +
                ": a file of that name is there";
       }},
      {"a token secret of that name in the state folder", "", "ovcloudservice.jwtsecret",
       [](const fs::path& dir, const fs::path& state) {
         return "Cannot move " + (dir / "ovcloudservice.jwtsecret").string() + " to " +
                (state / "ovcloudservice.jwtsecret").string() + ": a file of that name is there";
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InstallPlaces places;
    const std::string name = "OVChecked";
    ProgramFolder folder("[database]\nDriverID=SQLITE\nDatabase=demo.sqlite\n" + row.settings + OwnPort());
    const fs::path& dir = folder.temp.Dir();
    const fs::path state = places.lib / name;
    ASSERT_EQ(CreateSqliteDatabase(dir / "demo.sqlite"), 0);
    WriteFile(dir / "ovcloudservice.jwtsecret", "the secret beside the program");
    if (*row.left) WriteFile(state / row.left, "left by an earlier install");
    const std::string before = FolderText(dir), outside = places.Outside();
    const fs::path output = places.temp.Dir() / "install.txt";
    EXPECT_EQ(RunProgram(folder.program, {"-name", name, "INSTALL", "SILENT"}, places.Environment(), output), 1);
    const std::string said = ReadFile(output);
    EXPECT_NE(said.find(row.said(dir, state)), std::string::npos) << said;
    EXPECT_EQ(FolderText(dir), before);
    EXPECT_EQ(places.Outside(), outside);
  }
}

// A step that fails late (the key of [SSL] belongs to a group the account is not in, so the account cannot be let
// read it) undoes every step done before it: the account made, the folders, the settings, the moved database and
// token secret, the owners and rights.
TEST(ServiceProcess, AFailedInstallStepUndoesTheStepsBeforeIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root hands files to another account and gives a key another group";
  ThrowawayAccount other;
  if (!other.made) GTEST_SKIP() << "useradd cannot make an account on this machine";
  InstallPlaces places;
  fs::permissions(places.temp.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  ProgramFolder folder("[database]\nDriverID=SQLITE\nDatabase=demo.sqlite\n[SSL]\nRSAKEY=key.pem\n" + OwnPort());
  const fs::path& dir = folder.temp.Dir();
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  ASSERT_EQ(CreateSqliteDatabase(dir / "demo.sqlite"), 0);
  WriteFile(dir / "ovcloudservice.jwtsecret", "the secret beside the program");
  WriteFile(dir / "key.pem", "key");
  ASSERT_EQ(::chown((dir / "key.pem").c_str(), 0, other.gid), 0);
  ::chmod((dir / "key.pem").c_str(), 0640);
  const std::string databaseBefore = platform::db::connect({"", "SQLITE", (dir / "demo.sqlite").string()})
                                         ->open("select count(*) from users")[0].asText();
  fs::rename(dir / "demo.sqlite", places.temp.Dir() / "demo.sqlite");  // apart from the text comparison
  const std::string before = FolderText(dir), outside = places.Outside();
  fs::rename(places.temp.Dir() / "demo.sqlite", dir / "demo.sqlite");

  const fs::path output = places.temp.Dir() / "install.txt";
  EXPECT_EQ(RunProgram(folder.program, {"-name", "Undone", "INSTALL", "SILENT"}, places.Environment(), output), 1);
  const std::string said = ReadFile(output);
  EXPECT_NE(said.find("The install failed to let the account " + places.account.name + " read " +
                      (dir / "key.pem").string()),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("; everything it had done was undone"), std::string::npos) << said;
  ASSERT_TRUE(fs::exists(dir / "demo.sqlite"));
  EXPECT_EQ(platform::db::connect({"", "SQLITE", (dir / "demo.sqlite").string()})
                ->open("select count(*) from users")[0]
                .asText(),
            databaseBefore);
  fs::rename(dir / "demo.sqlite", places.temp.Dir() / "demo.sqlite");
  EXPECT_EQ(FolderText(dir), before);
  EXPECT_EQ(places.Outside(), outside);
}

// Where systemd does not manage the machine, INSTALL registers the service with our supervisor, where the desktop
// program looks: the desktop's service control shows it installed, starts it, stops it; UNINSTALL removes it.
TEST(ServiceProcess, InstallWithoutSystemdRegistersWithTheSupervisor) {
  if (IsSystemdRunning()) GTEST_SKIP() << "systemd manages this machine: INSTALL would write a unit of the system";
  TempFolder supervisor;
  const std::string name = "OVSupervised" + std::to_string(::getpid());
  const unsigned short port = FreePort();
  ProgramFolder folder("[general]\nServicename=" + name +
                       "\n[database]\nDriverID=SQLITE\nDatabase=demo.sqlite\n[ServiceLogin]\nUsername=NT "
                       "AUTHORITY\\System\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  ASSERT_EQ(CreateSqliteDatabase(folder.temp.Dir() / "demo.sqlite", true), 0);
  const std::vector<std::string> environment = {"OV_SUPERVISOR_DIR=" + supervisor.Dir().string()};
  const fs::path output = supervisor.Dir() / "install.txt";
  EXPECT_EQ(RunProgram(folder.program, {"INSTALL"}, environment, output), 0);
  const std::string said = ReadFile(output);
  EXPECT_NE(said.find("was installed for the OV Cloud supervisor: " + (supervisor.Dir() / (name + ".json")).string()),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("Start and stop it with the configuration program"), std::string::npos) << said;
  // What the desktop program's buttons call, with the manager it makes for this machine.
  ::setenv("OV_SUPERVISOR_DIR", supervisor.Dir().c_str(), 1);
  SetServiceControlManager(nullptr);
  EXPECT_EQ(GetWindowsServiceState("", name), SERVICE_STOPPED);
  std::string reason;
  EXPECT_TRUE(StartWindowsService("", name, 30, &reason)) << reason;
  EXPECT_EQ(Call(port, "POST", "/api/login", "", "", {{"jwtusername", "admin"}, {"jwtpassword", "admin"}}).status, 200);
  EXPECT_TRUE(StopWindowsService("", name));
  EXPECT_EQ(RunProgram(folder.program, {"UNINSTALL"}, environment, output), 0);
  EXPECT_NE(ReadFile(output).find("removed from the OV Cloud supervisor"), std::string::npos) << ReadFile(output);
  EXPECT_EQ(GetWindowsServiceState("", name), SERVICE_STATE_UNKNOWN);
  SetServiceControlManager(nullptr);
  ::unsetenv("OV_SUPERVISOR_DIR");
}

// A SQLite database the service's account cannot write, or whose folder it cannot make the journals in, fails the
// start with its reason (before, the service reported running and answered every login with a 500 "attempt to
// write a readonly database").
TEST(ServiceProcess, AStartOnADatabaseItCannotWriteFails) {
  // Root may write anything: run as root, the service takes the account its settings name, which cannot.
  const bool root = ::geteuid() == 0;
  ThrowawayAccount account;
  if (root && !account.made) GTEST_SKIP() << "useradd cannot make an account on this machine";
  const std::string user = root ? account.name : ::getpwuid(::geteuid())->pw_name;
  struct Row {
    const char* what;
    bool closedFolder;  // else the file is closed
    std::string said;
  } rows[] = {{"a database the account may only read", false, "\" is not writable by the account \"" + user + "\""},
              {"a folder the account cannot make the journals in", true,
               "\" is not writable by the account \"" + user + "\" (its journals are made there)"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const unsigned short port = FreePort();
    ProgramFolder folder("[database]\nDriverID=SQLITE\nDatabase=data/demo.sqlite\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n" +
                         (root ? "[ServiceLogin]\nUsername=" + account.name + "\n" : std::string()));
    const fs::path& dir = folder.temp.Dir();
    const fs::path data = dir / "data", database = data / "demo.sqlite";
    ASSERT_EQ(CreateSqliteDatabase(database), 0);
    if (root) {
      // The program folder root's and open to read, as an install leaves it; the database the account's or root's.
      for (const fs::path& path : {dir, data}) ::chmod(path.c_str(), 0755);
      ::chmod((dir / "ovcloudservice.ini").c_str(), 0644);
      account.Own(dir / "logs");
      if (row.closedFolder) (void)!::chown(database.c_str(), account.uid, account.gid);
      ::chmod(database.c_str(), 0644);  // restored by root
    } else {
      ::chmod(row.closedFolder ? data.c_str() : database.c_str(), row.closedFolder ? 0555 : 0444);
    }
    const fs::path output = dir / "output.txt";
    EXPECT_EQ(RunProgram(folder.program, {}, {"OV_EVENT_LOG_FILE=" + folder.events.string()}, output), 1);
    const std::string printed = ReadFile(output);
    EXPECT_NE(printed.find("Error starting OVCloudServer: " +
                           std::string(row.closedFolder ? "The folder \"" + data.string() + "\" of the SQLite database \""
                                                        : "The SQLite database \"")),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(row.said), std::string::npos) << printed;
    ::chmod(data.c_str(), 0755);
  }
}

TEST(ServiceProcess, UnknownSwitchesPrintTheUsageInsteadOfStarting) {
  const unsigned short port = FreePort();
  ProgramFolder folder("[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  const fs::path output = folder.temp.Dir() / "output.txt";
  struct Row {
    std::vector<std::string> arguments;
    int exitCode;
  } rows[] = {{{"--help"}, 0}, {{"-h"}, 0}, {{"--verbose"}, 2}, {{"-name", "Second", "extra"}, 2}, {{"INSTALLL"}, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.back());
    // Each of these would otherwise start the service, which runs until it is stopped.
    EXPECT_EQ(RunProgram(folder.program, row.arguments, {}, output), row.exitCode);
    const std::string text = ReadFile(output);
    EXPECT_NE(text.find("Usage: "), std::string::npos) << text;
    EXPECT_NE(text.find("-name <service name>"), std::string::npos) << text;
    if (row.exitCode != 0) {
      EXPECT_NE(text.find("unknown switch \"" + row.arguments.back() + "\""), std::string::npos) << text;
    }
  }
}

TEST(ServiceProcess, SetPasswordGivesAUserANewPasswordFromStandardInput) {
  TempFolder temp;
  const fs::path folder = temp.Dir() / "program";
  const fs::path database = temp.Dir() / "demo.sqlite";
  ASSERT_EQ(CreateSqliteDatabase(database, true), 0);
  const unsigned short port = FreePort();
  ServiceProcess running(folder,
                         "[database]\nDriverID=SQLITE\nDatabase=" + database.string() +
                             "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n",
                         port);
  ASSERT_TRUE(running.Start());
  const auto login = [&](const std::string& user, const std::string& password) {
    return Call(port, "POST", "/api/login", "", "", {{"jwtusername", user}, {"jwtpassword", password}});
  };
  const HttpAnswer before = login("demo", "demo");
  ASSERT_EQ(before.status, 200) << before.body;
  const std::string oldToken = before.json.value("token", "");
  ASSERT_EQ(Call(port, "GET", "/api/clients", oldToken).status, 200);

  const fs::path input = folder / "input.txt", output = folder / "output.txt";
  const auto setPassword = [&](const std::vector<std::string>& arguments, const std::string& typed) {
    WriteFile(input, typed);
    return RunProgram(running.folder() / "OVCloudService", arguments, {}, output, input);
  };
  // The step runs beside the running service, on its database.
  ASSERT_EQ(setPassword({"SETPASSWORD", "DEMO"}, "Neu-Passwort7\n"), 0) << ReadFile(output);
  EXPECT_EQ(ReadFile(output).find("Neu-Passwort7"), std::string::npos) << ReadFile(output);

  // The old token ends (the service asks the database again within a few seconds), the old password no longer
  // logs in, the new one does.
  int status = 200;
  for (int i = 0; i < 100 && status == 200; ++i) {
    status = Call(port, "GET", "/api/clients", oldToken).status;
    if (status == 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 401);
  EXPECT_NE(login("demo", "demo").status, 200);
  const HttpAnswer after = login("demo", "Neu-Passwort7");
  ASSERT_EQ(after.status, 200) << after.body;

  struct Row {
    std::vector<std::string> arguments;
    std::string typed;
    int exitCode;
    std::string message;
  } rows[] = {
      {{"SETPASSWORD", "nobody"}, "Secret123\n", 1, "User not found. \"nobody\""},
      {{"-name", "Second", "SETPASSWORD", "demo"}, "abc\n", 1, "at least 4 characters"},
      {{"SETPASSWORD", "demo"}, "", 1, "no password on standard input"},
      {{"SETPASSWORD"}, "Secret123\n", 2, "needs the login name"},
      // A password on the command line is refused before anything is read.
      {{"SETPASSWORD", "demo", "Secret123"}, "", 2, "unknown switch \"Secret123\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.back());
    EXPECT_EQ(setPassword(row.arguments, row.typed), row.exitCode);
    EXPECT_NE(ReadFile(output).find(row.message), std::string::npos) << ReadFile(output);
  }
  EXPECT_EQ(login("demo", "Neu-Passwort7").status, 200);
  EXPECT_EQ(running.Stop(), 0);
}

// A command run as root writes its log lines to standard error and nothing into the log folder: a day's file that
// root made there would keep the service, which runs under its own account, from adding its lines that day.
TEST(ServiceProcess, CommandsRunAsRootLogToStandardErrorOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a command run as root makes log files the service's account cannot write";
  ProgramFolder folder("");
  const fs::path& dir = folder.temp.Dir();
  const fs::path database = dir / "demo.sqlite", logs = dir / "log", output = dir / "output.txt";
  ASSERT_EQ(CreateSqliteDatabase(database, true), 0);
  fs::create_directory(logs);
  if (const passwd* account = ::getpwnam("nobody")) {
    // The log folder as the install makes it: the service account's.
    ASSERT_EQ(::chown(logs.c_str(), account->pw_uid, account->pw_gid), 0);
    fs::permissions(logs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  WriteFile(dir / "ovcloudservice.ini", "[general]\nuselogger=1\nLogFolder=" + logs.string() +
                                            "\n[database]\nDriverID=SQLITE\nDatabase=" + database.string() +
                                            "\n[ServiceLogin]\nUsername=NT AUTHORITY\\System\n");
  const std::vector<std::string> environment = {"OV_SYSTEMD_UNIT_DIR=" + (dir / "units").string(),
                                                "OV_SYSTEMCTL=/bin/true"};
  struct Row {
    std::vector<std::string> arguments;
    std::string typed;
    std::string logged;
  } rows[] = {
      {{"SETPASSWORD", "demo"}, "Neu-Passwort7\n", "OVCloudService: SETPASSWORD(\"demo\")"},
      {{"-name", "Second", "INSTALL", "SILENT"}, "", "OVCloudService: AfterInstall. Name = \"Second\""},
      {{"-name", "Second", "UNINSTALL", "SILENT"}, "", "OVCloudService: AfterUninstall. Name = \"Second\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.back());
    WriteFile(dir / "input.txt", row.typed);
    EXPECT_EQ(RunProgram(folder.program, row.arguments, environment, output, dir / "input.txt"), 0) << ReadFile(output);
    const std::string said = ReadFile(output);
    EXPECT_NE(said.find(": " + row.logged + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find(": OVCloudService: Create("), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(logs)) << "the command made a file in the service's log folder";
  }
  EXPECT_FALSE(fs::exists(dir / "units" / "Second.service"));
}

// Run as root, the program acts on no settings file that another user may change, or that lies in a folder another
// user may change: whatever it was asked to do, it says why on standard error and in the system log, in English as
// all its other messages (the desktop program's words in its English), and ends with 1 before it acts on any setting (the refused file's log switch among
// them). A sound file starts the service.
TEST(ServiceProcess, RootRefusesASettingsFileAnotherUserMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a program run as root refuses a settings file of another user";
  const passwd* account = ::getpwnam("nobody");
  if (!account) GTEST_SKIP() << "this machine has no account \"nobody\"";
  TempFolder temp;
  const fs::path dir = temp.Dir() / "program", output = temp.Dir() / "output.txt", events = temp.Dir() / "events.txt";
  const fs::path database = temp.Dir() / "demo.sqlite";
  ASSERT_EQ(CreateSqliteDatabase(database, true), 0);
  const unsigned short port = FreePort();
  ovtest::ServiceProcess service(dir,
                                 "[general]\nuselogger=1\n[database]\nDriverID=SQLITE\nDatabase=" + database.string() +
                                     "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n",
                                 port);
  const fs::path ini = dir / "ovcloudservice.ini";
  WriteFile(temp.Dir() / "input.txt", "Neu-Passwort7\n");
  const group* accountGroup = ::getgrgid(account->pw_gid);
  const std::string groupText =
      accountGroup ? "\"" + std::string(accountGroup->gr_name) + "\" (" + std::to_string(account->pw_gid) + ")"
                   : std::to_string(account->pw_gid);
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    std::function<void()> spoil;
    std::string said;    // how the text begins
    std::string reason;  // the reason it gives
    std::string source;  // the system log's name for the program
  } rows[] = {
      {"writable by all",
       {},
       [&] { ::chmod(ini.c_str(), 0666); },
       "Error starting OVCloudServer: ",
       "Every user may change it.",
       "OVCloudServer"},
      {"another user's",
       {"-name", "Second"},
       [&] { (void)!::chown(ini.c_str(), account->pw_uid, 0); },
       "Error starting OVCloudServer: ",
       "It belongs to the user \"nobody\"",
       "Second"},
      {"in a folder another group may change",
       {},
       [&] {
         (void)!::chown(dir.c_str(), 0, account->pw_gid);
         ::chmod(dir.c_str(), 0775);
       },
       "Error starting OVCloudServer: ",
       "The group " + groupText + " may change its folder \"" + dir.string() + "\".",
       "OVCloudServer"},
      {"a new password",
       {"SETPASSWORD", "demo"},
       [&] { ::chmod(ini.c_str(), 0666); },
       "OVCloudService: ",
       "Every user may change it.",
       "OVCloudServer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.spoil();
    fs::remove(events);
    EXPECT_EQ(RunProgram(dir / "OVCloudService", row.arguments, {"OV_EVENT_LOG_FILE=" + events.string()}, output,
                         temp.Dir() / "input.txt"),
              1);
    const std::string said = ReadFile(output);
    const std::string refusal = row.said + "The settings file \"" + ini.string() + "\" is not used. ";
    EXPECT_EQ(said.rfind(refusal + row.reason, 0), 0u) << said;
    EXPECT_NE(said.find("\n    chmod go-w "), std::string::npos) << said;
    EXPECT_EQ(said.find('\r'), std::string::npos);
    const auto logged = FileEventSink::ReadFile(events);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, EventType::Error);
    EXPECT_EQ(logged[0].source, row.source);
    EXPECT_EQ(logged[0].text.rfind(refusal + row.reason, 0), 0u) << logged[0].text;
    EXPECT_FALSE(fs::exists(dir / "logs")) << "the refused file's log switch was acted on";
    // Made sound again: root's, written by root alone.
    (void)!::chown(ini.c_str(), 0, 0);
    (void)!::chown(dir.c_str(), 0, 0);
    ::chmod(ini.c_str(), 0640);
    ::chmod(dir.c_str(), 0755);
  }
  ASSERT_TRUE(service.Start());
  EXPECT_EQ(service.Stop(), 0);
}

// Started by hand as root (where no systemd starts it), a service whose settings name an account runs as that
// account, as its unit does: it leaves no file of root's in the account's folders, never writes through a link the
// account planted for its framework log, and the account's own start afterwards serves. An account that does not
// exist ends the start with a message naming it.
TEST(ServiceProcess, RootStartsTheServiceAsTheAccountItsSettingsName) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start the service for another account";
  ThrowawayAccount account;
  if (!account.made) GTEST_SKIP() << "useradd cannot make an account on this machine";
  TempFolder temp;
  fs::permissions(temp.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const fs::path program = temp.Dir() / "program", state = temp.Dir() / "lib", logs = temp.Dir() / "log";
  // The folders an install made, the account's, with the database in its state folder.
  ASSERT_EQ(CreateSqliteDatabase(state / "demo.sqlite", true), 0);
  fs::create_directories(logs);
  account.Own(state);
  account.Own(logs);
  // A file of root's that the account's group may write: only a link could lead the service's lines there.
  const fs::path target = temp.Dir() / "roots.txt";
  WriteFile(target, "root's own\n");
  ASSERT_EQ(::chown(target.c_str(), 0, account.gid), 0);
  ::chmod(target.c_str(), 0660);
  const fs::path link = logs / "OVCloudService.framework.log";
  ASSERT_EQ(account.Run([&] { return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1; }), 0);

  const unsigned short port = FreePort();
  const auto settings = [&](const std::string& user) {
    return "[general]\nuselogger=1\nStateFolder=" + state.string() + "\nLogFolder=" + logs.string() +
           "\n[database]\nDriverID=SQLITE\nDatabase=" + (state / "demo.sqlite").string() +
           "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n[ServiceLogin]\nUsername=" + user + "\n";
  };
  ovtest::ServiceProcess service(program, settings(account.name), port);
  // The settings file as the install leaves it: root's, read through the account's group.
  const fs::path ini = program / "ovcloudservice.ini";
  ASSERT_EQ(::chown(ini.c_str(), 0, account.gid), 0);
  ::chmod(ini.c_str(), 0640);
  const auto login = [&](const std::string& user, const std::string& password) {
    return Call(port, "POST", "/api/login", "", "", {{"jwtusername", user}, {"jwtpassword", password}}).status;
  };

  ASSERT_TRUE(service.Start()) << ReadFile(program / "output.txt");
  login("planted-line", "wrong");  // a name the caller sent, logged
  EXPECT_EQ(login("demo", "demo"), 200);
  if (::getenv("OVDEBUG")) {
    std::string log;
    for (const auto& e : fs::directory_iterator(logs))
      if (!fs::is_symlink(e.path())) log += ReadFile(e.path());
    std::cerr << log << ReadFile(program / "output.txt");
  }
  EXPECT_EQ(service.Stop(), 0);
  EXPECT_EQ(ReadFile(target), "root's own\n");
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0660));
  EXPECT_TRUE(fs::is_symlink(link));
  for (const fs::path& folder : {state, logs}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      struct stat info {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, account.uid) << entry.path() << " is not the account's";
    }
  }
  const std::string said = ReadFile(program / "output.txt");
  EXPECT_NE(said.find("the framework log is off: cannot open \"" + link.string() + "\""), std::string::npos) << said;
  EXPECT_EQ(said.find("the file log is off"), std::string::npos) << said;

  // The account's own start, as its unit or our supervisor runs it.
  SupervisorServiceManager manager(temp.Dir() / "supervisor",
                                   {std::chrono::milliseconds(60000), std::chrono::milliseconds(15000)});
  ServiceDefinition d;
  d.name = "OVAccountStart";
  d.executable = program / "OVCloudService";
  d.user = account.name;
  manager.create(d);
  try {
    manager.start(d.name);
  } catch (const ServiceError& e) {
    FAIL() << e.what() << "\n" << ReadFile(manager.logFile(d.name));
  }
  EXPECT_EQ(login("demo", "demo"), 200);
  manager.stop(d.name);
  manager.remove(d.name);
  EXPECT_EQ(ReadFile(target), "root's own\n");

  // An account this machine does not know: the start ends, naming it, before it makes any file.
  const std::string unknown = account.name + "x";
  WriteFile(ini, settings(unknown));
  ::chmod(ini.c_str(), 0640);
  fs::remove_all(logs);
  const fs::path output = temp.Dir() / "output.txt";
  EXPECT_EQ(
      RunProgram(program / "OVCloudService", {}, {"OV_EVENT_LOG_FILE=" + (temp.Dir() / "events.txt").string()}, output),
      1);
  const std::string refused = ReadFile(output);
  EXPECT_NE(refused.find("Error starting OVCloudServer: Cannot run as the account \"" + unknown + "\""),
            std::string::npos)
      << refused;
  EXPECT_FALSE(fs::exists(logs));
  const auto events = FileEventSink::ReadFile(temp.Dir() / "events.txt");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].text.find(unknown), std::string::npos) << events[0].text;
  EXPECT_FALSE(CanConnect("127.0.0.1", port));
}

// Started as root, a service whose settings name an account that cannot read them (root's, 0640, as a layout made
// by hand leaves them) ends before it gives up root, with one message that names the account and the file, on
// standard error and in the system log, and makes no file. As the account it would read every setting as its
// default and end with a reason that names something else (the token secret it could not write). Once the
// account's group may read the file, the same start serves.
TEST(ServiceProcess, RootStartEndsWhenTheAccountCannotReadItsSettings) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start the service for another account";
  ThrowawayAccount account;
  if (!account.made) GTEST_SKIP() << "useradd cannot make an account on this machine";
  TempFolder temp;
  fs::permissions(temp.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const fs::path state = temp.Dir() / "lib", logs = temp.Dir() / "log";
  ASSERT_EQ(CreateSqliteDatabase(state / "demo.sqlite", true), 0);
  fs::create_directories(logs);
  account.Own(state);
  account.Own(logs);
  const unsigned short port = FreePort();
  const std::string common = "[general]\nStateFolder=" + state.string() + "\nLogFolder=" + logs.string() +
                             "\n[database]\nDriverID=SQLITE\nDatabase=" + (state / "demo.sqlite").string() +
                             "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n";
  struct Row {
    const char* what;
    std::string settings;
  } rows[] = {
      {"the account named in [ServiceLogin]", common + "[ServiceLogin]\nUsername=" + account.name + "\n"},
      {"an install's state folder, the default account", common},
  };
  ::setenv("OV_SERVICE_ACCOUNT", account.name.c_str(), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder programFolder;
    fs::permissions(programFolder.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    const fs::path program = programFolder.Dir() / "program";
    ovtest::ServiceProcess service(program, row.settings, port);
    const fs::path ini = program / "ovcloudservice.ini";
    ASSERT_EQ(::chown(ini.c_str(), 0, 0), 0);
    ::chmod(ini.c_str(), 0640);

    EXPECT_FALSE(service.Start());
    const std::string said = ReadFile(program / "output.txt");
    const std::string refusal = "Error starting OVCloudServer: The account \"" + account.name +
                                "\" cannot read the settings file \"" + ini.string() + "\": Permission denied";
    EXPECT_NE(said.find(refusal), std::string::npos) << said;
    EXPECT_EQ(said.find("token secret"), std::string::npos) << said;
    const auto events = FileEventSink::ReadFile(program / "events.txt");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::Error);
    EXPECT_EQ(events[0].text, refusal);
    EXPECT_FALSE(fs::exists(program / "ovcloudservice.jwtsecret"));
    EXPECT_FALSE(fs::exists(state / "ovcloudservice.jwtsecret"));
    EXPECT_FALSE(fs::exists(program / "logs"));
    EXPECT_TRUE(fs::is_empty(logs));

    ASSERT_EQ(::chown(ini.c_str(), 0, account.gid), 0);
    ASSERT_TRUE(service.Start()) << ReadFile(program / "output.txt");
    EXPECT_EQ(Call(port, "POST", "/api/login", "", "", {{"jwtusername", "demo"}, {"jwtpassword", "demo"}}).status, 200);
    EXPECT_EQ(service.Stop(), 0);
    struct stat secret {};
    ASSERT_EQ(::stat((state / "ovcloudservice.jwtsecret").c_str(), &secret), 0);
    EXPECT_EQ(secret.st_uid, account.uid);
    fs::remove(state / "ovcloudservice.jwtsecret");
    for (const auto& entry : fs::directory_iterator(logs)) fs::remove_all(entry.path());
  }
  ::unsetenv("OV_SERVICE_ACCOUNT");
}

// The names the settings may hold for root run a service started by root as root, as "NT AUTHORITY\System" does:
// "System" typed by hand ended the start with "no such user".
TEST(ServiceProcess, RootStartsWithTheShortNamesOfRootAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a start as root takes the account its settings name";
  TempFolder temp;
  const fs::path database = temp.Dir() / "demo.sqlite";
  ASSERT_EQ(CreateSqliteDatabase(database, true), 0);
  for (const char* name : {"System", "LocalSystem"}) {
    SCOPED_TRACE(name);
    const unsigned short port = FreePort();
    const fs::path program = temp.Dir() / name;
    ovtest::ServiceProcess service(program,
                                   "[database]\nDriverID=SQLITE\nDatabase=" + database.string() +
                                       "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
                                       "\n[ServiceLogin]\nUsername=" + name + "\n",
                                   port);
    ASSERT_TRUE(service.Start()) << ReadFile(program / "output.txt");
    EXPECT_EQ(Call(port, "POST", "/api/login", "", "", {{"jwtusername", "demo"}, {"jwtpassword", "demo"}}).status, 200);
    EXPECT_EQ(service.Stop(), 0);
    struct stat secret {};
    ASSERT_EQ(::stat((program / "ovcloudservice.jwtsecret").c_str(), &secret), 0);
    EXPECT_EQ(secret.st_uid, 0u);
  }
}

// A log file that cannot be opened stops no start: the service serves, and says once on standard error which of
// its file logs is off and why.
TEST(ServiceProcess, ALogThatCannotBeOpenedStopsNoStart) {
  ThrowawayAccount account;
  struct Row {
    const char* what;
    bool asAccount;        // started as the throwaway account, the log folder root's
    bool frameworkOnly;    // the log folder is writable, but the framework log's name is taken by a folder
  } rows[] = {{"a log folder that cannot be made", false, false},
              {"a log folder the account may not write", true, false},
              {"a framework log that cannot be opened", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.asAccount && !account.made) {
      std::cerr << "skipped: " << row.what << " needs root and useradd\n";
      continue;
    }
    const unsigned short port = FreePort();
    ProgramFolder folder("");
    const fs::path& dir = folder.temp.Dir();
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    WriteFile(dir / "blocked", "a file, no folder");
    const fs::path logs = row.asAccount || row.frameworkOnly ? dir / "logs" : dir / "blocked" / "logs";
    fs::create_directories(dir / "logs");  // root's, 0755
    if (row.frameworkOnly) fs::create_directories(logs / "OVCloudService.framework.log");
    // The token secret in the settings: the program folder, where it would be made, is root's.
    WriteFile(dir / "ovcloudservice.ini", "[general]\nuselogger=1\njwtsecret=" + std::string(64, 's') +
                                              "\nLogFolder=" + logs.string() +
                                              "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
    SupervisorServiceManager manager(dir / "state",
                                     {std::chrono::milliseconds(60000), std::chrono::milliseconds(15000)});
    ServiceDefinition d;
    d.name = "OVLogOff";
    d.executable = folder.program;
    if (row.asAccount) d.user = account.name;
    manager.create(d);
    try {
      manager.start(d.name);
    } catch (const ServiceError& e) {
      ADD_FAILURE() << e.what() << "\n" << ReadFile(manager.logFile(d.name));
      manager.remove(d.name);
      continue;
    }
    EXPECT_EQ(Get(port, "/index.html").status, 200);
    manager.stop(d.name);
    EXPECT_EQ(manager.query(d.name).lastExitCode, 0);
    const std::string said = ReadFile(manager.logFile(d.name));
    manager.remove(d.name);
    // Each log that is off is named once, with its own file; a log that works is not named.
    const struct {
      const char* log;
      std::string file;
      bool off;
    } logsOff[] = {{"the framework log is off", (logs / "OVCloudService.framework.log").string(), true},
                   {"the file log is off", logs.string() + "/OVCloudService ", !row.frameworkOnly}};
    for (const auto& log : logsOff) {
      const std::size_t at = said.find(std::string(log.log) + ": cannot open \"" + log.file);
      if (!log.off) {
        EXPECT_EQ(said.find(log.log), std::string::npos) << said;
        continue;
      }
      EXPECT_NE(at, std::string::npos) << log.log << "\n" << said;
      EXPECT_EQ(said.find(log.log, at + 1), std::string::npos) << "said more than once:\n" << said;
    }
    if (row.frameworkOnly) {
      // The day's file log goes on.
      std::string days;
      for (const auto& entry : fs::directory_iterator(logs))
        if (entry.is_regular_file() && entry.path().filename().string().rfind("OVCloudService 20", 0) == 0)
          days += ReadFile(entry.path());
      EXPECT_FALSE(days.empty()) << "no line in a day's file";
    }
    EXPECT_EQ(said.find("Failed opening file"), std::string::npos) << said;
  }
}

TEST(ServiceSwitches, KnownAndUnknownArguments) {
  struct Row {
    std::vector<std::string> arguments;
    const char* unknown;
  } rows[] = {
      {{}, ""},
      {{"-name", "Second", "INSTALL", "SILENT"}, ""},
      {{"--name=Second", "/uninstall"}, ""},
      {{"-NAME:Second", "install"}, ""},
      {{"-name", "-silent"}, ""},
      {{"--help"}, "--help"},
      {{"-name", "Second", "Third"}, "Third"},
      {{"start"}, "start"},
      {{"/name", "x"}, "/name"},
      {{"SETPASSWORD", "install"}, ""},
      {{"-name", "Second", "setpassword", "-odd-login"}, ""},
      {{"SETPASSWORD", "demo", "secret"}, "secret"},
  };
  for (const auto& row : rows) EXPECT_EQ(OVFindUnknownSwitch(row.arguments), row.unknown);
}

// The command words read alike wherever the program looks for them: any case, bare or after "-", "--" or "/".
TEST(ServiceSwitches, CommandWordsReadAlikeEverywhere) {
  struct Row {
    std::vector<std::string> arguments;
    TOVInstallAction action;
    bool silent;
    std::optional<std::string> login;
  } rows[] = {
      {{"install"}, TOVInstallAction::Install, false, std::nullopt},
      {{"--UNINSTALL", "/Silent"}, TOVInstallAction::Uninstall, true, std::nullopt},
      {{"-name", "Second", "-SetPassword", "demo"}, TOVInstallAction::None, false, "demo"},
      {{"/setpassword"}, TOVInstallAction::None, false, ""},
      {{"installer", "setpasswords", "x"}, TOVInstallAction::None, false, std::nullopt},
  };
  for (const auto& row : rows) {
    bool silent = !row.silent;
    EXPECT_EQ(OVFindInstallSwitch(row.arguments, silent), row.action) << row.arguments.front();
    EXPECT_EQ(silent, row.silent) << row.arguments.front();
    EXPECT_EQ(OVFindSetPasswordSwitch(row.arguments), row.login) << row.arguments.front();
  }
}

TEST(ServiceProcess, TheIniReportLabelsReachThePrintedList) {
  const unsigned short port = FreePort();
  ProgramFolder folder("");
  const fs::path database = folder.temp.Dir() / "demo.sqlite";
  ASSERT_EQ(CreateSqliteDatabase(database, true), 0);
  WriteFile(folder.temp.Dir() / "ovcloudservice.ini", "[database]\nDriverID=SQLITE\nDatabase=" + database.string() +
                                                          "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
                                                          "\n[ReportOptions]\nReportHeader_Client=Auftraggeber:\n");
  SupervisorServiceManager manager(folder.temp.Dir() / "state",
                                   {std::chrono::milliseconds(60000), std::chrono::milliseconds(15000)});
  ServiceDefinition d;
  d.name = "OVReportLabels";
  d.executable = folder.program;
  d.environment["OV_EVENT_LOG_FILE"] = folder.events.string();
  manager.create(d);
  manager.start("OVReportLabels");

  const HttpAnswer login =
      Call(port, "POST", "/api/login", "", "", {{"jwtusername", "admin"}, {"jwtpassword", "admin"}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = login.json.value("token", "");
  const HttpAnswer list = Call(port, "GET", "/api/times?pagesize=1", token);
  ASSERT_EQ(list.status, 200) << list.body;
  std::string client = list.json.at(0).at("client_nr").get<std::string>();
  for (char& c : client) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  const HttpAnswer pdf = Call(port, "GET", "/api/times?outputmode=1&showheader=true&client_nr=" + client, token);
  ASSERT_EQ(pdf.status, 200) << pdf.body.substr(0, 300);
  ASSERT_EQ(pdf.body.rfind("%PDF", 0), 0u);
  WriteFile(folder.temp.Dir() / "list.pdf", pdf.body);
  const fs::path text = folder.temp.Dir() / "list.txt";
  ASSERT_EQ(
      std::system(
          ("pdftotext -layout '" + (folder.temp.Dir() / "list.pdf").string() + "' '" + text.string() + "'").c_str()),
      0);
  const std::string printed = ReadFile(text);
  EXPECT_NE(printed.find("Auftraggeber:"), std::string::npos) << printed.substr(0, 1000);
  EXPECT_EQ(printed.find("Kunde:"), std::string::npos) << printed.substr(0, 1000);
  manager.stop("OVReportLabels");
  manager.remove("OVReportLabels");
}
