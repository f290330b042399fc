/*
 * Tests the service layer on Linux: service name checks, the systemd unit text built from a
 * ServiceDefinition and its writing, editing and removal, system accounts and the handing over of
 * file rights, the systemd backend through an injected command runner that records its systemctl
 * calls, and the supervisor backend, which starts a real test program and tracks it through files
 * in a state folder. The supervisor tests share a fixture whose TearDown stops every service name
 * they use, so a failed assertion leaves no process running. Tests that need root, the account
 * "nobody" or systemd-analyze skip themselves where these are missing.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <map>

#include "platform/os/ServiceManager.h"

namespace fs = std::filesystem;
using namespace platform::os;
using namespace std::chrono_literals;

namespace {

// A uniquely named folder below the system's temporary folder, made on construction and removed
// with all its content on destruction.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::random_device random;
    // The process id and a random number keep apart the folders of parallel test processes and of
    // several tests in one process.
    path = fs::temp_directory_path() / ("ov_os_" + std::to_string(::getpid()) + "_" + std::to_string(random()));
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing inside a destructor.
    fs::remove_all(path, ec);
  }
};

// Reads the whole file into a string; a file that cannot be opened yields an empty string, because
// the stream simply fails.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ServiceName, OnlyFileNameSafeNamesAreAccepted) {
  struct Row {
    const char* name;
    bool valid;
  } rows[] = {
      {"OVCloudServer", true}, {"Second", true},      {"a.b-c_d9", true},     {"", false},
      {".hidden", false},      {"../etc", false},     {"a/b", false},         {"with space", false},
      {"quote\"", false},      {"semi;colon", false}, {"line\nbreak", false},
  };
  // Names with a leading dot, a path separator, a space, a quote, a semicolon or a line break are
  // refused, as is the empty name.
  for (const auto& row : rows) EXPECT_EQ(IsValidServiceName(row.name), row.valid) << row.name;
  // 64 characters is the longest accepted name; one more is refused.
  EXPECT_TRUE(IsValidServiceName(std::string(64, 'a')));
  EXPECT_FALSE(IsValidServiceName(std::string(65, 'a')));
  // CheckServiceName throws ServiceError for a name that IsValidServiceName rejects.
  EXPECT_THROW(CheckServiceName("a/b"), ServiceError);
}

TEST(SystemdUnit, NotifyTypeQuotedProgramAndPlainArguments) {
  ServiceDefinition d;
  d.name = "Second";
  d.description = "Liefert die Daten aus der OVCloud des Orvella.";
  // The space in the path forces ExecStart to quote the program. workingDirectory is left unset,
  // and the expected WorkingDirectory line shows it then defaults to the executable's folder.
  d.executable = "/opt/OV Cloud/OVCloudService";
  d.arguments = {"-name", "Second"};
  d.user = "ovcloud";
  // Asking for privileged ports yields CAP_NET_BIND_SERVICE both as an ambient capability and as
  // the sole entry of the bounding set.
  d.bindPrivilegedPorts = true;
  std::string unit = BuildSystemdUnit(d);
  EXPECT_NE(unit.find("Description=Liefert die Daten aus der OVCloud des Orvella.\n"), std::string::npos);
  EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
  // Only the program is quoted; arguments without special characters stay bare.
  EXPECT_NE(unit.find("ExecStart=\"/opt/OV Cloud/OVCloudService\" -name Second\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("WorkingDirectory=/opt/OV Cloud\n"), std::string::npos);
  EXPECT_NE(unit.find("User=ovcloud\n"), std::string::npos);
  EXPECT_NE(unit.find("AmbientCapabilities=CAP_NET_BIND_SERVICE\n"), std::string::npos);
  EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos);
  // Confined, yet with its working folder writable for its ini, logs, reports and database.
  for (const char* line :
       {"NoNewPrivileges=yes\n", "PrivateTmp=yes\n", "ProtectSystem=full\n", "ReadWritePaths=\"-/opt/OV Cloud\"\n",
        "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n", "UMask=0027\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << line << unit;
  }
  d.bindPrivilegedPorts = false;
  // Without the port flag the bounding set line is written empty, which leaves the service account
  // no capabilities at all.
  EXPECT_NE(BuildSystemdUnit(d).find("CapabilityBoundingSet=\n"), std::string::npos);
  // Root, when the administrator chose it, keeps its capabilities.
  d.user = "";
  // An empty user runs the unit as root, and then no CapabilityBoundingSet line is written.
  EXPECT_EQ(BuildSystemdUnit(d).find("CapabilityBoundingSet="), std::string::npos);
}

namespace {

// The figure of "Overall exposure level for <unit>: 1.9 OK" that systemd-analyze security prints; -1 when
// there is none.
double ExposureLevel(const std::string& output) {
  const std::string marker = "Overall exposure level for ";
  std::size_t at = output.find(marker);
  if (at == std::string::npos) return -1;
  // The search for ": " starts after the marker, so the unit name is skipped; atof stops at the
  // first non-number, so "...for Root.service: 1.9 OK" gives 1.9.
  at = output.find(": ", at);
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 2);
}

}  // namespace

// systemd's own checks of the written unit: it is valid, and its sandbox rates "OK" (exposure below 5) for the
// service account, with and without the port capability, and for root.
TEST(SystemdUnit, SystemdAnalyzeAcceptsTheUnitAndRatesItsExposureBelowFive) {
  std::string version;
  // "command -v" through sh finds the program on PATH; a nonzero status skips the test rather than
  // failing it.
  if (RunCommand({"sh", "-c", "command -v systemd-analyze"}, &version) != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed here; it checks the unit files";
  }
  TempFolder temp;
  // Three runs: the service account without and with the port capability, and root, where the user
  // is empty.
  struct Case {
    const char* name;
    const char* user;
    bool ports;
  } cases[] = {{"Account", "ovcloud", false}, {"AccountPorts", "ovcloud", true}, {"Root", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceDefinition d;
    d.name = c.name;
    d.executable = OV_TEST_SERVICE;
    d.arguments = {"-name", c.name};
    d.workingDirectory = temp.path;
    d.user = c.user;
    d.bindPrivilegedPorts = c.ports;
    // The unit is written into the temporary folder and analyzed there, so no unit is installed on
    // the machine.
    const fs::path unit = WriteSystemdUnit(temp.path, d);
    std::string output;
    EXPECT_EQ(RunCommand({"systemd-analyze", "verify", unit.string()}, &output), 0) << output;
    // verify has to print nothing at all, so warnings fail the test just as errors do.
    EXPECT_EQ(output, "");
    // The exit status of "security" is not checked; only the figure in its output is judged.
    RunCommand({"systemd-analyze", "security", "--offline=yes", "--no-pager", unit.string()}, &output);
    const double level = ExposureLevel(output);
    // A missing figure comes back as -1 and fails here, before the comparison with 5.
    EXPECT_GE(level, 0) << output;
    EXPECT_LT(level, 5.0) << output;
    std::cout << "exposure level of the unit (" << c.name << "): " << level << "\n";
  }
}

// A missing system account is made without a login shell or home folder; one that exists is left alone;
// a failure names the account and what useradd said.
TEST(ServiceAccount, AMissingAccountIsMadeAsASystemAccount) {
  std::vector<std::vector<std::string>> calls;
  int result = 0;
  // Records each argv and answers with result; on failure it fills the output with a useradd-style
  // message, the way a real run would.
  CommandRunner runner = [&](const std::vector<std::string>& argv, std::string* output) {
    calls.push_back(argv);
    if (output) *output = result == 0 ? "" : "useradd: cannot lock /etc/passwd\n";
    return result;
  };
  // "root" already exists, so no command is run.
  EnsureSystemAccount("root", runner);
  EXPECT_TRUE(calls.empty());
  EnsureSystemAccount("ov-no-such-account", runner);
  // A system account with its own group, no home folder created, /nonexistent as its home and
  // nologin as its shell.
  const std::vector<std::string> expected = {"useradd",    "--system",         "--user-group",      "--no-create-home",
                                             "--home-dir", "/nonexistent",     "--shell",           "/usr/sbin/nologin",
                                             "--comment",  "OV Cloud service", "ov-no-such-account"};
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], expected);
  // From here on the runner fails; the error must carry both the account name and the runner's
  // output.
  result = 1;
  try {
    EnsureSystemAccount("ov-no-such-account", runner);
    FAIL() << "a failed useradd must raise";
  } catch (const ServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("ov-no-such-account"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("cannot lock /etc/passwd"), std::string::npos) << e.what();
  }
  // An invalid name is refused before any command runs, so the call count stays two: one success
  // and one failure.
  EXPECT_THROW(EnsureSystemAccount("bad name", runner), ServiceError);
  EXPECT_EQ(calls.size(), 2u);
}

// Both backends make the system account of a definition at create(), before anything is registered.
TEST(ServiceAccount, BothBackendsMakeTheSystemAccountAtCreate) {
  TempFolder temp;
  std::vector<std::string> made;
  // Records the account name, which is the last argument, and fails with status 9 for "ov-refused"
  // only.
  CommandRunner accountRunner = [&](const std::vector<std::string>& argv, std::string*) {
    made.push_back(argv.back());
    return argv.back() == "ov-refused" ? 9 : 0;
  };
  CommandRunner systemctl = [](const std::vector<std::string>&, std::string*) { return 0; };
  ServiceDefinition d;
  d.name = "Svc";
  d.executable = "/opt/x";
  d.user = "ov-no-such-account";
  d.systemAccount = true;
  SystemdServiceManager systemd(temp.path / "units", systemctl, accountRunner);
  systemd.create(d);
  // The braces hold the readiness wait of 5000 ms, the wait of 3000 ms after a stop request, and
  // the account runner. The other tests show the first value bounds start and the second bounds
  // the stop.
  SupervisorServiceManager supervisor(
      temp.path / "state", {std::chrono::milliseconds(5000), std::chrono::milliseconds(3000), accountRunner});
  supervisor.create(d);
  EXPECT_TRUE(supervisor.definition("Svc")->systemAccount);
  // Each backend asks for the account exactly once.
  EXPECT_EQ(made, (std::vector<std::string>{"ov-no-such-account", "ov-no-such-account"}));
  d.name = "Refused";
  d.user = "ov-refused";
  EXPECT_THROW(systemd.create(d), ServiceError);
  EXPECT_THROW(supervisor.create(d), ServiceError);
  // After a refused account, neither a unit file nor a supervisor definition exists, so the
  // account is made before anything is registered.
  EXPECT_FALSE(fs::exists(temp.path / "units" / "Refused.service"));
  EXPECT_FALSE(supervisor.definition("Refused").has_value());
  d.name = "Plain";
  d.systemAccount = false;  // an account of the user's own is never made
  systemd.create(d);
  // Four names in total: two for "Svc" and two for the refused attempts; "Plain" adds none.
  EXPECT_EQ(made.size(), 4u);
}

// What the service writes becomes its account's, narrowed to 0640 and 0750; the rest stays its owner's.
TEST(ServiceAccount, HandOverGivesTheWrittenFilesToTheAccount) {
  TempFolder temp;
  // Only root may give files away, so root hands them to "nobody", while any other user hands them
  // to itself and the test checks the modes alone.
  const bool root = ::geteuid() == 0;
  passwd* account = root ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
  if (!account) GTEST_SKIP() << "this machine has no account \"nobody\"";
  const fs::path folder = temp.path / "program";
  fs::create_directories(folder / "logs" / "old");
  for (const char* name : {"program", "ovcloudservice.ini", "logs/a.log", "logs/old/b.log", "secret"}) {
    std::ofstream(folder / name) << "x";
    // Every file starts at 0775, all but others' write, so narrowing to 0640 can be seen.
    fs::permissions(folder / name, fs::perms::all & ~fs::perms::others_write);
  }
  // The secret is owner-only at 0600 and is expected to stay 0600: handing over never widens a
  // mode.
  fs::permissions(folder / "secret", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(temp.path / "outside") << "x";
  // A link inside logs points to a file outside the program folder.
  fs::create_symlink(temp.path / "outside", folder / "logs" / "link");
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // "missing" does not exist and must not raise; logs is given with its whole tree.
  HandOverToAccount({folder / "ovcloudservice.ini", folder / "logs", folder / "secret", folder / "missing"},
                    account->pw_name);
  struct stat info {};
  for (const char* name : {"ovcloudservice.ini", "logs", "logs/a.log", "logs/old", "logs/old/b.log", "secret"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::lstat((folder / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, account->pw_uid);
    EXPECT_EQ(info.st_gid, account->pw_gid);
    // Folders end at 0750, files at 0640, and the owner-only secret at 0600.
    EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 0750u : std::string(name) == "secret" ? 0600u : 0640u);
  }
  ASSERT_EQ(::lstat((folder / "logs" / "link").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());  // a link is not followed out of the folder
  ASSERT_EQ(::stat((temp.path / "outside").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  // "program" was not in the list, and the folder itself keeps its owner and its 0755.
  ASSERT_EQ(::stat((folder / "program").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // An unknown account raises even with nothing to hand over, so the account is looked up first.
  EXPECT_THROW(HandOverToAccount({}, "ov-no-such-account"), ServiceError);
}

// A program folder an earlier install opened to the account (group write, the sticky bit, files of its own) is
// closed again: what the account owns goes to the folder's owner, no write is left to its group or to all.
TEST(ServiceAccount, CloseFolderLeavesTheAccountNoWriteInTheProgramFolder) {
  // chown to another account needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another account";
  passwd* account = ::getpwnam("nobody");
  if (!account) GTEST_SKIP() << "this machine has no account \"nobody\"";
  TempFolder temp;
  const fs::path folder = temp.path / "program";
  fs::create_directories(folder / "logs");
  for (const char* name : {"program", "ovcloudservice.ini", "logs/a.log", "open.txt"})
    std::ofstream(folder / name) << "x";
  std::ofstream(temp.path / "outside") << "x";
  ::chown((temp.path / "outside").c_str(), account->pw_uid, account->pw_gid);
  fs::create_symlink(temp.path / "outside", folder / "link");
  ::chown(folder.c_str(), 0, account->pw_gid);
  ::chmod(folder.c_str(), 01775);
  ::chmod((folder / "program").c_str(), 0755);
  ::chown((folder / "ovcloudservice.ini").c_str(), account->pw_uid, account->pw_gid);
  ::chmod((folder / "ovcloudservice.ini").c_str(), 0660);
  ::chown((folder / "logs").c_str(), account->pw_uid, account->pw_gid);
  ::chmod((folder / "logs").c_str(), 0770);
  ::chown((folder / "logs" / "a.log").c_str(), account->pw_uid, account->pw_gid);
  ::chmod((folder / "logs" / "a.log").c_str(), 0664);
  ::chmod((folder / "open.txt").c_str(), 0666);
  // Each owner and mode below is what an earlier install would have left behind.
  CloseFolderToAccount(folder, account->pw_name);
  // Group write stays only for a group that is not the account's (root's, here).
  struct Row {
    const char* name;
    unsigned mode;
  } rows[] = {{"", 0755},     {"program", 0755},    {"ovcloudservice.ini", 0640},
              {"logs", 0750}, {"logs/a.log", 0644}, {"open.txt", 0664}};
  // For example, ovcloudservice.ini, the account's at 0660, becomes root's at 0640; a.log at 0664
  // in the account's group loses group write and ends at 0644; open.txt, in root's group at 0666,
  // loses only others' write and ends at 0664; the folder's 01775 drops the sticky bit and group
  // write to 0755.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    struct stat info {};
    ASSERT_EQ(::lstat((folder / r.name).c_str(), &info), 0);
    // Every entry ends up owned by uid 0, the folder's owner.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, r.mode);
  }
  struct stat outside {};
  ASSERT_EQ(::stat((temp.path / "outside").c_str(), &outside), 0);
  EXPECT_EQ(outside.st_uid, account->pw_uid);  // a link is not followed out of the folder
  // An unknown account raises ServiceError.
  EXPECT_THROW(CloseFolderToAccount(folder, "ov-no-such-account"), ServiceError);
}

// What the service only reads becomes readable to its account, a private key never to all others; what another
// group may read keeps that group, and a folder closed to the account is named. Files are changed by root only.
TEST(ServiceAccount, GrantReadLetsTheAccountReadCertificateAndKey) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another account's group";
  passwd* account = ::getpwnam("nobody");
  if (!account) GTEST_SKIP() << "this machine has no account \"nobody\"";
  TempFolder temp;
  // 0711 lets the account pass through the temporary folder without listing it, so each file's own
  // rights decide.
  fs::permissions(temp.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Each case gives the starting mode and group, whether the file is a private key, and the
  // expected mode and group.
  struct Case {
    const char* name;
    mode_t mode;
    gid_t group;
    bool secret;
    mode_t expectedMode;
    gid_t expectedGroup;
  };
  const gid_t own = account->pw_gid;
  // A key always ends at 0640 in the account's group, even one that was open to all. A certificate
  // that all may read is left at 0644 in group 0, while one only root can read goes to the
  // account's group at 0640.
  const Case cases[] = {
      {"key made by root", 0600, 0, true, 0640, own},
      {"key readable by all", 0644, 0, true, 0640, own},
      {"key with group write", 0660, 0, true, 0640, own},
      {"key of the account's group", 0640, own, true, 0640, own},
      {"key of the account's group, open to all", 0644, own, true, 0640, own},
      {"certificate made by root", 0600, 0, false, 0640, own},
      {"certificate readable by all", 0644, 0, false, 0644, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = temp.path / c.name;
    std::ofstream(file) << "x";
    ASSERT_EQ(::chown(file.c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    GrantReadToAccount(file, account->pw_name, c.secret);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expectedMode);
    EXPECT_EQ(info.st_gid, c.expectedGroup);
    EXPECT_EQ(info.st_uid, 0u);  // the owner stays
  }
  // Through a link: the file itself changes, the link stays.
  std::ofstream(temp.path / "target.pem") << "x";
  ::chmod((temp.path / "target.pem").c_str(), 0600);
  fs::create_symlink(temp.path / "target.pem", temp.path / "link.pem");
  // Through a link, the target's group and mode change.
  GrantReadToAccount(temp.path / "link.pem", account->pw_name, true);
  struct stat info {};
  ASSERT_EQ(::stat((temp.path / "target.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, own);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // A file that does not exist yet raises nothing.
  GrantReadToAccount(temp.path / "missing.pem", account->pw_name, true);  // nothing to read yet

  // Another group that may read the file keeps it.
  const gid_t other = own == 1 ? 2 : 1;
  std::ofstream(temp.path / "shared.pem") << "x";
  ::chown((temp.path / "shared.pem").c_str(), 0, other);
  ::chmod((temp.path / "shared.pem").c_str(), 0640);
  // The file's group is neither root's nor the account's and already may read it; rather than
  // taking the file from that group, the call raises and the group stays.
  EXPECT_THROW(GrantReadToAccount(temp.path / "shared.pem", account->pw_name, true), ServiceError);
  ASSERT_EQ(::stat((temp.path / "shared.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, other);
  // A folder the account cannot enter is named, and the file is left as it was.
  fs::create_directories(temp.path / "closed");
  ::chmod((temp.path / "closed").c_str(), 0700);
  std::ofstream(temp.path / "closed" / "key.pem") << "x";
  ::chmod((temp.path / "closed" / "key.pem").c_str(), 0600);
  try {
    // The root-owned 0700 folder keeps the account out, so the error must name that folder and the
    // key keeps its 0600.
    GrantReadToAccount(temp.path / "closed" / "key.pem", account->pw_name, true);
    ADD_FAILURE() << "a closed folder must be named";
  } catch (const ServiceError& e) {
    EXPECT_NE(std::string(e.what()).find((temp.path / "closed").string()), std::string::npos) << e.what();
  }
  ASSERT_EQ(::stat((temp.path / "closed" / "key.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // An unknown account raises.
  EXPECT_THROW(GrantReadToAccount(temp.path / "target.pem", "ov-no-such-account", true), ServiceError);
}

TEST(SystemdUnit, SpecialCharactersAreEscapedAndLineBreaksRefused) {
  // The word is put in quotes, quote and backslash get a backslash, and % and $ are doubled, which
  // stops systemd's specifier and variable expansion.
  EXPECT_EQ(QuoteSystemdWord("a\"b\\c%d$e"), "\"a\\\"b\\\\c%%d$$e\"");
  ServiceDefinition d;
  d.name = "S";
  d.executable = "/opt/x";
  d.description = "two\nlines";
  // A line break in the description, a line break in an argument, a relative program and a name
  // that climbs folders each make the build raise.
  EXPECT_THROW(BuildSystemdUnit(d), ServiceError);
  d.description = "ok";
  d.arguments = {"bad\nargument"};
  EXPECT_THROW(BuildSystemdUnit(d), ServiceError);
  d.arguments = {};
  d.executable = "relative/x";
  EXPECT_THROW(BuildSystemdUnit(d), ServiceError);
  d.executable = "/opt/x";
  d.name = "../escape";
  EXPECT_THROW(BuildSystemdUnit(d), ServiceError);
}

TEST(SystemdUnit, WriteAndRemoveInAFolder) {
  TempFolder temp;
  ServiceDefinition d;
  d.name = "Unit1";
  d.executable = "/opt/x";
  fs::path unitFolder = temp.path / "units";
  // "units" does not exist yet, so writing creates the folder.
  fs::path file = WriteSystemdUnit(unitFolder, d);
  EXPECT_EQ(file, unitFolder / "Unit1.service");
  EXPECT_EQ(ReadFile(file), BuildSystemdUnit(d));
  // The written unit has mode 0644.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // A new description changes that line alone.
  d.description = "Liefert die Daten aus der OVCloud des Orvella. 100%";
  // The "%" must be written doubled; comparing with a freshly built unit shows the edited line
  // matches the builder's escaping.
  EXPECT_TRUE(SetSystemdUnitDescription(unitFolder, "Unit1", d.description));
  EXPECT_EQ(ReadFile(file), BuildSystemdUnit(d));
  EXPECT_THROW(SetSystemdUnitDescription(unitFolder, "Unit1", "two\nlines"), ServiceError);
  // A refused description leaves the file exactly as it was.
  EXPECT_EQ(ReadFile(file), BuildSystemdUnit(d));
  // An unknown unit returns false instead of raising; RemoveSystemdUnit likewise reports whether
  // there was a file to remove.
  EXPECT_FALSE(SetSystemdUnitDescription(unitFolder, "Unit2", "x"));
  EXPECT_TRUE(RemoveSystemdUnit(unitFolder, "Unit1"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(RemoveSystemdUnit(unitFolder, "Unit1"));
}

// systemd is not PID 1 here, so the backend's systemctl calls are checked through its command runner.
TEST(SystemdServiceManager, CallsSystemctlAndReadsItsState) {
  TempFolder temp;
  std::vector<std::string> calls;
  std::string showOutput = "LoadState=loaded\nActiveState=active\nMainPID=4242\nExecMainStatus=0\n";
  int failWith = 0;
  // Joins each argv with spaces into calls, answers "show" with showOutput and every other command
  // with "Job failed.", and returns failWith for all of them.
  SystemdServiceManager manager(temp.path, [&](const std::vector<std::string>& argv, std::string* output) {
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    calls.push_back(line);
    if (output) *output = argv.size() > 1 && argv[1] == "show" ? showOutput : "Job failed.\n";
    return failWith;
  });
  ServiceDefinition d;
  d.name = "Svc";
  d.executable = "/opt/x";
  manager.create(d);
  EXPECT_TRUE(fs::exists(temp.path / "Svc.service"));
  manager.start("Svc");
  // query reads the properties from show: ActiveState=active gives Running and MainPID the pid.
  ServiceStatus status = manager.query("Svc");
  EXPECT_EQ(status.state, ServiceState::Running);
  EXPECT_EQ(status.pid, 4242);
  manager.stop("Svc");
  manager.remove("Svc");
  EXPECT_FALSE(fs::exists(temp.path / "Svc.service"));
  // create reloads and enables; remove stops again, which is the second stop, then disables,
  // deletes the file and reloads.
  std::vector<std::string> expected = {
      "systemctl daemon-reload",
      "systemctl enable Svc.service",
      "systemctl start Svc.service",
      "systemctl show Svc.service --property=LoadState,ActiveState,MainPID,ExecMainStatus",
      "systemctl stop Svc.service",
      "systemctl stop Svc.service",
      "systemctl disable Svc.service",
      "systemctl daemon-reload"};
  EXPECT_EQ(calls, expected);

  failWith = 1;
  try {
    manager.start("Svc");
    FAIL() << "a failing systemctl must raise";
  } catch (const ServiceError& e) {
    // A failing systemctl's output becomes part of the error text.
    EXPECT_NE(std::string(e.what()).find("Job failed."), std::string::npos);
  }
}

// Supervisor tests: a manager over a state folder in the temporary folder.
class Supervisor : public ::testing::Test {
 protected:
  TempFolder temp;
  // 5 s to wait for readiness, and 3 s after a stop request before forcing.
  SupervisorServiceManager manager{temp.path / "state",
                                   {std::chrono::milliseconds(5000), std::chrono::milliseconds(3000)}};

  // The first argument picks the test program's behaviour in these tests: "ready", "fail",
  // "silent" or "stubborn". The environment value is written by the program to env.txt in its
  // working folder.
  ServiceDefinition Definition(const std::string& name, std::vector<std::string> arguments) {
    ServiceDefinition d;
    d.name = name;
    d.executable = OV_TEST_SERVICE;
    d.arguments = std::move(arguments);
    d.workingDirectory = temp.path;
    d.environment["OV_TEST_VALUE"] = "given";
    return d;
  }
  // Stops every service name the tests use and ignores errors for ones that are not installed or
  // not running. It runs before the members are destroyed, so the temporary folder still exists.
  void TearDown() override {
    for (const char* name : {"Ready", "Fails", "Silent", "Stubborn", "Account"}) {
      try {
        manager.stop(name);
      } catch (...) {}
    }
  }
};

TEST_F(Supervisor, InstallStartStopRemove) {
  // An unknown name is reported as NotInstalled rather than raising.
  EXPECT_EQ(manager.query("Ready").state, ServiceState::NotInstalled);
  manager.create(Definition("Ready", {"ready"}));
  EXPECT_EQ(manager.query("Ready").state, ServiceState::Stopped);
  EXPECT_EQ(manager.definition("Ready")->arguments, std::vector<std::string>{"ready"});

  manager.start("Ready");
  ServiceStatus running = manager.query("Ready");
  EXPECT_EQ(running.state, ServiceState::Running);
  ASSERT_GT(running.pid, 0);
  // Signal 0 only checks that the process exists.
  EXPECT_EQ(::kill(running.pid, 0), 0);
  // Starting a running service and creating an existing one both raise.
  EXPECT_THROW(manager.start("Ready"), ServiceError);
  EXPECT_THROW(manager.create(Definition("Ready", {"ready"})), ServiceError);

  std::string env = ReadFile(temp.path / "env.txt");
  // The program's env.txt begins with "@ovsupervisor/" and holds the defined value on a line of
  // its own.
  EXPECT_EQ(env.rfind("@ovsupervisor/", 0), 0u) << env;
  EXPECT_NE(env.find("\ngiven\n"), std::string::npos);

  manager.stop("Ready");
  ServiceStatus stopped = manager.query("Ready");
  EXPECT_EQ(stopped.state, ServiceState::Stopped);
  // A clean stop records exit code 0.
  EXPECT_EQ(stopped.lastExitCode, 0);
  manager.stop("Ready");  // stopping a stopped service does nothing

  manager.start("Ready");  // a second run after a stop
  EXPECT_EQ(manager.query("Ready").state, ServiceState::Running);
  // The description changes while it runs; the run goes on.
  EXPECT_TRUE(manager.setDescription("Ready", "Liefert die Daten"));
  EXPECT_EQ(manager.definition("Ready")->description, "Liefert die Daten");
  EXPECT_EQ(manager.definition("Ready")->arguments, std::vector<std::string>{"ready"});
  EXPECT_EQ(manager.query("Ready").state, ServiceState::Running);
  manager.remove("Ready");
  EXPECT_EQ(manager.query("Ready").state, ServiceState::NotInstalled);
  EXPECT_FALSE(manager.setDescription("Ready", "x"));
  // Removing deletes the state file; after that setDescription returns false and a second remove
  // raises.
  EXPECT_FALSE(fs::exists(temp.path / "state" / "Ready.json"));
  EXPECT_THROW(manager.remove("Ready"), ServiceError);
}

// The monitor outlives the program that started the service (a desktop program that may be killed): it is a program
// of its own with none of that program's descriptors, so that a lock the program held is free once it ends.
TEST_F(Supervisor, TheMonitorKeepsNoDescriptorOfTheStartingProgram) {
  const fs::path lockFile = temp.path / "program.lock";
  // Without O_CLOEXEC, a plain fork and exec would carry this descriptor, and with it the lock,
  // into every child.
  const int inherited = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);  // no close-on-exec on purpose
  const int closing = ::open((temp.path / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(inherited, 0);
  ASSERT_GE(closing, 0);
  // The exclusive lock belongs to this open file description; any process sharing the description
  // keeps it held.
  ASSERT_EQ(::flock(inherited, LOCK_EX | LOCK_NB), 0);
  manager.create(Definition("Ready", {"ready"}));
  manager.start("Ready");
  const ServiceStatus running = manager.query("Ready");
  ASSERT_EQ(running.state, ServiceState::Running);
  // The monitor's pid is read from the file the manager keeps in its state folder.
  const std::string monitor = ReadFile(temp.path / "state" / "Ready.supervisor.pid");
  ASSERT_FALSE(monitor.empty());
  const fs::path monitorProc = "/proc/" + std::to_string(std::stoi(monitor));
  // comm "ovsupervisor" shows the monitor is a program of its own that was executed, not a fork
  // still running the test binary.
  EXPECT_EQ(ReadFile(monitorProc / "comm"), "ovsupervisor\n");
  std::map<int, std::string> descriptors;
  for (const auto& entry : fs::directory_iterator(monitorProc / "fd"))
    descriptors[std::stoi(entry.path().filename())] = fs::read_symlink(entry.path()).string();
  // Standard descriptors on /dev/null and the notify socket (the report pipe is closed once the start is reported);
  // nothing else.
  EXPECT_EQ(descriptors.size(), 4u);
  for (int fd : {0, 1, 2}) EXPECT_EQ(descriptors[fd], "/dev/null") << fd;
  EXPECT_EQ(descriptors[3].rfind("socket:", 0), 0u) << descriptors[3];
  // The service holds neither the lock file nor any socket.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(running.pid) + "/fd")) {
    const std::string target = fs::read_symlink(entry.path()).string();
    EXPECT_NE(target, lockFile.string());
    EXPECT_EQ(target.find("socket:"), std::string::npos) << "the service keeps the monitor's socket";
  }
  // The program's end frees its lock although the service and its monitor run on.
  ::close(inherited);
  ::close(closing);
  // A new open can take the lock only if no other process still shares the first description,
  // which shows the monitor did not inherit it.
  const int next = ::open(lockFile.c_str(), O_RDWR);
  EXPECT_EQ(::flock(next, LOCK_EX | LOCK_NB), 0);
  ::close(next);
  manager.stop("Ready");
  EXPECT_EQ(manager.query("Ready").lastExitCode, 0);
}

TEST_F(Supervisor, StartFailsWhenTheServiceExitsBeforeReadiness) {
  // "fail" makes the program print the message and exit with 3 before it reports readiness.
  manager.create(Definition("Fails", {"fail", "3", "Cannot load the key file k.pem: bad decrypt"}));
  try {
    manager.start("Fails");
    FAIL() << "the start must fail";
  } catch (const ServiceStartFailed& e) {
    // The error text names the exit code, and output() returns the program's message on its own.
    EXPECT_NE(std::string(e.what()).find("code 3"), std::string::npos) << e.what();
    // The service's own words come with the failure.
    EXPECT_EQ(e.output(), "Cannot load the key file k.pem: bad decrypt");
  }
  ServiceStatus status = manager.query("Fails");
  EXPECT_EQ(status.state, ServiceState::Failed);
  // The failed start leaves the state Failed with the exit code recorded.
  EXPECT_EQ(status.lastExitCode, 3);
  // A later run's failure carries its own words only, not those of the runs before.
  manager.create(Definition("Fails", {"fail", "4", "Port 9000 is in use"}));
  try {
    manager.start("Fails");
    FAIL() << "the start must fail";
  } catch (const ServiceStartFailed& e) {
    EXPECT_EQ(e.output(), "Port 9000 is in use");
  }
}

TEST_F(Supervisor, StartTimesOutWithoutReadinessAndLeavesNothingRunning) {
  // The start wait is only 600 ms, and "silent" never reports readiness.
  SupervisorServiceManager impatient(temp.path / "state",
                                     {std::chrono::milliseconds(600), std::chrono::milliseconds(3000)});
  impatient.create(Definition("Silent", {"silent"}));
  EXPECT_THROW(impatient.start("Silent"), ServiceError);
  // After the timeout the service must be neither Running nor Starting, so the start left nothing
  // behind.
  EXPECT_NE(impatient.query("Silent").state, ServiceState::Running);
  EXPECT_NE(impatient.query("Silent").state, ServiceState::Starting);
}

TEST_F(Supervisor, StopEscalatesToKillWhenTermIsIgnored) {
  // Only 300 ms after the stop request; "stubborn" ignores the request, so the stop falls back to
  // SIGKILL.
  SupervisorServiceManager quick(temp.path / "state",
                                 {std::chrono::milliseconds(5000), std::chrono::milliseconds(300)});
  quick.create(Definition("Stubborn", {"stubborn"}));
  quick.start("Stubborn");
  quick.stop("Stubborn");
  ServiceStatus status = quick.query("Stubborn");
  EXPECT_EQ(status.state, ServiceState::Failed);
  // 128 + SIGKILL (9) gives 137, and a killed service counts as Failed.
  EXPECT_EQ(status.lastExitCode, 128 + SIGKILL);
}

TEST_F(Supervisor, RefusesBadNamesAndRelativePrograms) {
  ServiceDefinition d = Definition("../x", {"ready"});
  // The name climbs out of the state folder, the program path is relative, and the last service
  // was never created; each raises.
  EXPECT_THROW(manager.create(d), ServiceError);
  d = Definition("Rel", {"ready"});
  d.executable = "ov_os_test_service";
  EXPECT_THROW(manager.create(d), ServiceError);
  EXPECT_THROW(manager.start("NotThere"), ServiceError);
}

// The first folder on the way to `path` that an account which neither owns it nor shares its group cannot
// enter; empty when there is none.
fs::path FolderClosedToOthers(const fs::path& path) {
  // Walks from the path up through its parents and returns the first folder without others'
  // execute bit, for example /home/u at 0700 above /home/u/build/tmp. fs::status follows links.
  for (fs::path folder = path; !folder.empty(); folder = folder.parent_path()) {
    if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none) return folder;
    // parent_path of "/" is "/", so the loop has to stop at the root itself; for a relative path
    // the parent becomes empty and the loop condition ends it.
    if (folder == folder.root_path()) break;
  }
  return {};
}

// The service runs under the account of its definition, with that account's groups; the supervisor stays root.
// The program is copied into a folder of its own that the account may enter: the build tree may lie below a
// private folder (a home folder of mode 0700, a clone made in `mktemp -d`).
TEST_F(Supervisor, RunsTheServiceUnderItsAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching accounts needs root; this test runs as user " << ::geteuid();
  passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "this machine has no account \"nobody\"";
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec;
  fs::permissions(temp.path, open);
  // If "nobody" cannot reach the temporary folder the test is skipped with a hint instead of
  // failing at start.
  if (fs::path closed = FolderClosedToOthers(temp.path); !closed.empty()) {
    GTEST_SKIP() << "the account \"nobody\" cannot enter " << closed
                 << ", which holds the temporary folder: point TMPDIR at a folder others may enter";
  }
  const fs::path program = temp.path / "bin" / fs::path(OV_TEST_SERVICE).filename();
  fs::create_directories(program.parent_path());
  // The copy, in an open folder, lets "nobody" reach the program wherever the build tree lies.
  fs::copy_file(OV_TEST_SERVICE, program);
  fs::permissions(program.parent_path(), open);
  fs::permissions(program, open);
  const fs::path work = temp.path / "work";
  fs::create_directories(work);
  // The work folder is opened to all (0777).
  fs::permissions(work, fs::perms::all);  // the service writes its env.txt there as "nobody"
  ServiceDefinition d = Definition("Account", {"ready"});
  d.executable = program;
  d.workingDirectory = work;
  d.user = "nobody";
  manager.create(d);
  manager.start("Account");
  const ServiceStatus running = manager.query("Account");
  ASSERT_EQ(running.state, ServiceState::Running);
  const std::string status = ReadFile("/proc/" + std::to_string(running.pid) + "/status");
  const std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
  // Real, effective, saved and filesystem ids all have to be those of "nobody", for both uid and
  // gid.
  EXPECT_NE(status.find("\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n"), std::string::npos) << status;
  EXPECT_NE(status.find("\nGid:\t" + gid + "\t" + gid + "\t" + gid + "\t" + gid + "\n"), std::string::npos) << status;
  // The supplementary groups must not begin with root's group 0, which would show root's groups
  // were kept.
  EXPECT_EQ(status.find("\nGroups:\t0"), std::string::npos) << "root's groups kept: " << status;
  EXPECT_NE(ReadFile(work / "env.txt").find("\ngiven\n"), std::string::npos);
  manager.stop("Account");
  EXPECT_EQ(manager.query("Account").lastExitCode, 0);
}

TEST_F(Supervisor, AnUnknownAccountStopsTheStartWithItsName) {
  ServiceDefinition d = Definition("Account", {"ready"});
  d.user = "ov-no-such-account";
  // create accepts an unknown account; only start looks it up.
  manager.create(d);
  try {
    manager.start("Account");
    FAIL() << "started without its account";
  } catch (const ServiceError& e) {
    // The error names the missing account, and the service stays Stopped, not Failed.
    EXPECT_NE(std::string(e.what()).find("ov-no-such-account"), std::string::npos) << e.what();
  }
  EXPECT_EQ(manager.query("Account").state, ServiceState::Stopped);
}
