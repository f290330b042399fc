/*
 * Tests the configuration tool's status functions: texts and captions for service states, which
 * buttons each state enables, password masking, connection test addresses, the status labels built
 * from a TOVWebserverInfo record, the reasons given for an inactive log, and reading that record
 * from a shared memory block. The helpers Day and Running build a running service's record at
 * fixed dates, so every expected text can be traced by hand. The log test writes real settings
 * files and folders, and the record tests make shared memory blocks named after the process id.
 */
#include "config/OVConfigStatus.h"

#include "common/vxFiles.h"
#include "platform/base/Calendar.h"
#include "platform/os/SharedMemory.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

// State codes 0 and -1 both read as not found, so a failed query looks like a missing service. The
// window caption treats the name "OVCloudServer" as the default and leaves it out, while the
// application title does the same for an empty name; any other name is appended, in quotes in the
// caption.
TEST(MainWindow, StateTextsAndCaptions) {
  EXPECT_STREQ(ServiceStateText(0), "SERVICE_NOT_FOUND");
  EXPECT_STREQ(ServiceStateText(1), "SERVICE_STOPPED");
  EXPECT_STREQ(ServiceStateText(4), "SERVICE_RUNNING");
  EXPECT_STREQ(ServiceStateText(7), "SERVICE_PAUSED");
  EXPECT_STREQ(ServiceStateText(-1), "SERVICE_NOT_FOUND");
  EXPECT_EQ(MainWindowCaption("OVCloudServer"), "OVCloudserver-Konfiguration");
  EXPECT_EQ(MainWindowCaption("Second"), "OVCloudserver-Konfiguration: \"Second\"");
  EXPECT_EQ(ApplicationTitle(""), "OVCloudserver Config");
  EXPECT_EQ(ApplicationTitle("Second"), "OVCloudserver Config - Second");
}

// Each row gives a service state code and whether the settings are complete, then the expected
// enabled flags. Restart and connection tests have no column of their own: they are checked
// against the stop flag, so all three switch together.
TEST(MainWindow, ButtonsByStateAndConfiguration) {
  struct Row {
    int res;
    bool configured;
    bool start, stop, install, uninstall;
  } rows[] = {
      {-1, true, false, false, true, false}, {-1, false, false, false, false, false},
      {0, true, false, false, true, false},  {0, false, false, false, false, false},
      {1, true, true, false, false, true},   {1, false, true, false, false, true},
      {2, true, false, false, false, false}, {4, true, false, true, false, false},
      {4, false, false, true, false, false}, {7, true, true, true, false, true},
  };
  for (const auto& row : rows) {
    TMainButtons b = UpdateButtonsState(row.res, row.configured);
    // Names the row in any failure below it, for example "4 configured".
    SCOPED_TRACE(std::to_string(row.res) + (row.configured ? " configured" : " not configured"));
    EXPECT_EQ(b.start, row.start);
    EXPECT_EQ(b.stop, row.stop);
    EXPECT_EQ(b.restart, row.stop);
    EXPECT_EQ(b.connectionTests, row.stop);
    EXPECT_EQ(b.install, row.install);
    EXPECT_EQ(b.uninstall, row.uninstall);
    EXPECT_EQ(b.boldConfig, !row.configured);
    EXPECT_EQ(b.boldInstall, row.configured && row.install);
    EXPECT_EQ(b.boldStart, row.configured && row.start);
  }
}

// Each masked value keeps its length, one '*' per character ("secret" becomes six stars), the key
// keeps its spelling, and an empty value stays empty.
TEST(StatusDisplay, PasswordsMasked) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"Password=abc;x=1", "Password=***;x=1"},
      {"server=db;PASSWORD=secret", "server=db;PASSWORD=******"},
      {"Password=a;Password=b", "Password=*;Password=b"},
      {"pwd=xy;password=z", "pwd=**;password=*"},
      {"no secret here", "no secret here"},
      {"Password=", "Password="},
  };
  for (const auto& row : rows) EXPECT_EQ(MaskConnectionPassword(row.in), row.out) << row.in;
}

// Only the first of several CRLF-separated addresses is used, an IPv6 address gets brackets, the
// TLS flag picks the scheme, and an empty address or base gives an empty result. ApiSystemUrl
// appends "system" to a base that ends in '/'.
TEST(StatusDisplay, ConnectionAddresses) {
  EXPECT_EQ(ConnectionTestUrl("192.168.1.5", 9000, false), "http://192.168.1.5:9000/api/system");
  EXPECT_EQ(ConnectionTestUrl("192.168.1.5\r\n10.0.0.7", 9000, true), "https://192.168.1.5:9000/api/system");
  EXPECT_EQ(ConnectionTestUrl("fe80::1", 443, true), "https://[fe80::1]:443/api/system");
  EXPECT_EQ(ConnectionTestUrl("", 9000, false), "");
  EXPECT_EQ(ApiSystemUrl("https://cloud.example.org/ov/api/"), "https://cloud.example.org/ov/api/system");
  EXPECT_EQ(ApiSystemUrl(""), "");
}

namespace {

// Hours become a fraction of a day, so 8.5 hours adds 0.354166… and Day(2026, 12, 10, 8.5) is
// shown as 10.12.2026 08:30:00.
TDateTimeDays Day(int y, int m, int d, double hours = 0) {
  return static_cast<double>(DayNumberFromCivil(y, m, d)) + hours / 24.0;
}

// A record as a running service writes it: 4 * 1024 * 1024 bytes received reads as "4,0 MB", and
// the CRLF in Database tests both the one-line and the hint form.
TOVWebserverInfo Running() {
  TOVWebserverInfo r;
  r.IP = "0.0.0.0";
  r.Port = 9000;
  r.DateTimeStarted = Day(2026, 12, 10, 8.5);
  r.CommandCount = 12345;
  r.ErrorCount = 0;
  r.BytesReceived = 4 * 1024 * 1024;
  r.BytesSent = 2048;
  // No TLS and no logger flag, which gives "SSL INAKTIV!" in red and an empty logger text in the
  // first pass below.
  r.Options = ovsoCompression | ovsoAuthorization;
  r.Version = "1.0.0.0";
  r.Exename = "/opt/ov/OVCloudService";
  r.Database = "Server=db;Password=geheim;\r\nDatabase=ov";
  r.DatabaseInifile = "/opt/ov/ovcloudservice.ini";
  r.APIKey = "KEY";
  r.UseIntegratedWebserver = true;
  r.DocumentRoot = "/opt/ov/www";
  return r;
}

// The separators of the program's format settings.
const TNumberFormat kGerman{'.', ','};

}  // namespace

TEST(StatusDisplay, LabelsOfARunningService) {
  TOVWebserverInfo r = Running();
  // State 4 is running. "Now" is 13.12. 12:00, with the start on 10.12. 08:30.
  TStatusLabels l = FormatStatusLabels(r, 4, Day(2026, 12, 13, 12), "Mitteleuropäische Zeit MEZ", 0, kGerman);
  EXPECT_EQ(l.ip.text, "Auto");
  EXPECT_EQ(l.port.text, "9000");
  EXPECT_EQ(l.commands.text, "12.345");
  EXPECT_EQ(l.errors.colour, TLabelColour::Normal);
  // The one-line form turns the CRLF into ';', which gives ";;" because the text already ends in
  // ';'. The hint keeps the line break, and both hide "geheim" as six stars.
  EXPECT_EQ(l.database.text, "Server=db;Password=******;;Database=ov");
  EXPECT_EQ(l.databaseHint.text, "Server=db;Password=******;\r\nDatabase=ov");
  EXPECT_EQ(l.documentRoot.text, "[Integriert] /opt/ov/www");
  EXPECT_EQ(l.apiKey.text, "[Aus]");
  EXPECT_EQ(l.started.text, "10.12.2026 08:30:00 (\"Mitteleuropäische Zeit MEZ\")");
  EXPECT_EQ(l.received.text, "4,0 MB (1,0 MB/Tag)");  // four days counting the start day
  // With authorization set there is no warning; the second pass clears it and gets the red "LOGIN
  // INAKTIV!".
  EXPECT_EQ(l.options.text, "");
  EXPECT_EQ(l.tls.text, "SSL INAKTIV!");
  EXPECT_EQ(l.tls.colour, TLabelColour::Red);
  EXPECT_EQ(l.compression.text, ", Komprimierung aktiv");
  EXPECT_EQ(l.logger.text, "");
  EXPECT_FALSE(l.updateVisible);
  // Checked only as a prefix, because the build date that follows is not fixed.
  EXPECT_EQ(l.version.text.rfind("1.0.0.0 | Patchlevel 0 | REST-API-Level 0 | Erstellt: ", 0), 0u);

  // The second pass changes the fields that switch each label to its other form.
  r.IP = "192.168.1.5";
  r.ExternalIP = "203.0.113.9";
  r.ErrorCount = 1;
  // 9.25 hours is 09:15:00, and the error time follows the count after two blanks.
  r.DateTimeLastError = Day(2026, 12, 13, 9.25);
  r.useApiKey = true;
  r.Options = ovsoTLS | ovsoLogger;
  r.VersionAvailable = "1.0.1.0";
  r.VersionPLAvailable = 90;
  r.VersionDateAvailable = Day(2026, 12, 1);
  // "Now" is 20:00 on the start day, so the whole 4 MB falls on one day.
  l = FormatStatusLabels(r, 4, Day(2026, 12, 10, 20), "UTC UTC", 0, kGerman);
  EXPECT_EQ(l.ip.text, "192.168.1.5 (Extern: 203.0.113.9)");
  EXPECT_EQ(l.errors.text, "1  (13.12.2026 09:15:00)");
  EXPECT_EQ(l.errors.colour, TLabelColour::Red);
  EXPECT_EQ(l.apiKey.text, "[Aktiv] KEY");
  EXPECT_EQ(l.received.text, "4,0 MB (4,0 MB/Tag)");  // the start day counts as one
  EXPECT_EQ(l.options.text, "LOGIN INAKTIV!");
  EXPECT_EQ(l.options.colour, TLabelColour::Red);
  EXPECT_EQ(l.tls.text, "SSL aktiv");
  EXPECT_EQ(l.tls.colour, TLabelColour::Green);
  EXPECT_EQ(l.logger.text, ", Protokollierung aktiv");
  EXPECT_TRUE(l.updateVisible);
  EXPECT_EQ(l.updateText, "Es ist eine neuere Programmversion verfügbar. v1.0.1.0 (PL90) vom 01.12.2026");
  // An available version equal to the running one hides the update note, whatever its date and
  // patchlevel.
  r.VersionAvailable = r.Version;
  EXPECT_FALSE(FormatStatusLabels(r, 4, Day(2026, 12, 10), "", 0, kGerman).updateVisible);
}

// Counts and byte amounts follow the format settings of the moment.
TEST(StatusDisplay, NumbersInTheFormatSettings) {
  TOVWebserverInfo r = Running();
  // 1536 bytes is 1.5 KB. In each case the first separator groups thousands and the second marks
  // decimals.
  r.BytesReceived = 1536;
  const struct {
    TNumberFormat format;
    const char* commands;
    const char* received;
  } cases[] = {{{'.', ','}, "12.345", "1,5 KB"}, {{',', '.'}, "12,345", "1.5 KB"}, {{'\'', '.'}, "12'345", "1.5 KB"}};
  for (const auto& c : cases) {
    const TStatusLabels l = FormatStatusLabels(r, 4, Day(2026, 12, 10, 20), "", 0, c.format);
    EXPECT_EQ(l.commands.text, c.commands);
    // Searching from index 4 skips the blank between number and unit and stops at the blank after
    // "KB" (index 6 in "1,5 KB (…"), so the per-day part is cut off.
    EXPECT_EQ(l.received.text.substr(0, l.received.text.find(' ', 4)), c.received);
  }
}

TEST(StatusDisplay, NotStartedYetAndStopped) {
  TOVWebserverInfo fresh;
  // An all-zero record while the state is running means the service has not written its record
  // yet, hence "Bitte warten ...".
  TStatusLabels waiting = FormatStatusLabels(fresh, 4, Day(2026, 12, 10), "", 0, kGerman);
  EXPECT_EQ(waiting.ip.text, "Bitte warten ...");
  EXPECT_EQ(waiting.started.text, "Bitte warten ...");
  EXPECT_EQ(waiting.received.text, "");
  // States 0 to 3 all count as not running: even a full record shows "-" or nothing.
  for (int res : {0, 1, 2, 3}) {
    TStatusLabels stopped = FormatStatusLabels(Running(), res, Day(2026, 12, 10), "", 0, kGerman);
    EXPECT_EQ(stopped.ip.text, "-");
    EXPECT_EQ(stopped.commands.text, "-");
    EXPECT_EQ(stopped.options.text, "-");
    EXPECT_EQ(stopped.tls.text, "");
    EXPECT_EQ(stopped.documentRoot.text, "");
  }
}

// A service whose settings switch its file log on while its record says logging is off says so, and why, as far
// as this program can tell: the log folder cannot be made, or the service's account may not make or write it,
// or the settings changed after the start; else the service's standard error tells.
TEST(StatusDisplay, ALogThatIsOffSaysWhy) {
  // The settings written below name "nobody" as the service's account, and the rights checks are
  // made for that account.
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "the account \"nobody\", which the settings name as the service's, is missing";
  ovtest::TempFolder temp;
  const fs::path dir = temp.Dir();
  ovtest::WriteFile(dir / "blocked", "a file, no folder");
  fs::create_directories(dir / "closed");
  fs::create_directories(dir / "open");
  // Group and others may read and enter but not write, so "nobody" can neither write here nor
  // create the missing "logs" below it.
  fs::permissions(dir / "closed", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // Everyone may write here, so a missing "logs" below this folder can be created and the reason
  // falls back to the service's standard error.
  fs::permissions(dir / "open", fs::perms::all);
  const std::string ini = (dir / "ovcloudservice.ini").string();
  TOVWebserverInfo record = Running();
  const struct {
    std::string what;
    fs::path logs;
    bool uselogger = true;
    std::uint32_t options = ovsoCompression | ovsoAuthorization;
    // -1 puts the start a day before the settings file was written, which is the "changed after
    // the start" case.
    double startedAfterWrite = 1;  // days after the settings were written
    std::string expected;
  } rows[] = {
      {"logging off in the settings", dir / "open", false, ovsoCompression, 1, ""},
      {"logging on in the record", dir / "open", true, ovsoCompression | ovsoLogger, 1, ", Protokollierung aktiv"},
      {"a file in the folder's way", dir / "blocked" / "logs", true, ovsoCompression, 1,
       ", Protokollierung aus: das Protokollverzeichnis \"" + (dir / "blocked" / "logs").string() +
           "\" kann nicht angelegt werden: \"" + (dir / "blocked").string() + "\" ist kein Verzeichnis"},
      {"a folder the account may not write", dir / "closed", true, ovsoCompression, 1,
       ", Protokollierung aus: das Dienstkonto \"nobody\" darf nicht in das Protokollverzeichnis \"" +
           (dir / "closed").string() + "\" schreiben"},
      {"a missing folder the account may not make", dir / "closed" / "logs", true, ovsoCompression, 1,
       ", Protokollierung aus: das Protokollverzeichnis \"" + (dir / "closed" / "logs").string() +
           "\" fehlt und das Dienstkonto \"nobody\" darf es nicht anlegen"},
      {"settings changed after the start", dir / "open", true, ovsoCompression, -1,
       ", Protokollierung aus: die Einstellung wurde nach dem Start des Dienstes geändert, bitte den Dienst neu "
       "starten"},
      {"nothing this program can see", dir / "open" / "logs", true, ovsoCompression, 1,
       ", Protokollierung aus: die Protokolldatei kann nicht geöffnet werden (siehe Fehlerausgabe des Dienstes)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row rewrites the settings file, which also renews the time stamp used on the next line.
    ovtest::WriteFile(ini, "[general]\nUseLogger=" + std::string(row.uselogger ? "1" : "0") +
                               "\nLogFolder=" + row.logs.string() + "\n[ServiceLogin]\nUsername=nobody\n");
    record.Options = row.options;
    // The start time is placed relative to the file's modification time, in the same day units, so
    // it falls before or after the write on purpose.
    record.DateTimeStarted = FileDateTime(ini) + row.startedAfterWrite;
    // "Now" is one day after the start. It only affects the counters, not the logger text.
    TStatusLabels labels = FormatStatusLabels(record, 4, record.DateTimeStarted + 1, "", 0, kGerman);
    // Must run after FormatStatusLabels. It changes the logger label only for a running service
    // whose record lacks the logger flag, so the "logging on in the record" row keeps the plain ",
    // Protokollierung aktiv".
    MarkLogOff(labels, record, 4, ini);
    EXPECT_EQ(labels.logger.text, row.expected);
    if (!row.expected.empty()) EXPECT_EQ(labels.logger.colour, TLabelColour::Red);
    // A stopped service says nothing of its log.
    TStatusLabels stopped = FormatStatusLabels(record, 1, record.DateTimeStarted + 1, "", 0, kGerman);
    // State 1, so the same settings give no log text.
    MarkLogOff(stopped, record, 1, ini);
    EXPECT_EQ(stopped.logger.text, "");
  }
}

TEST(StatusRecord, ReadFromTheServicesBlockOnly) {
  // The process id keeps blocks of test runs at the same time apart.
  std::string name = "OVCfgTest" + std::to_string(::getpid());
  // Reading a block that does not exist returns a zero record, and the next line checks that the
  // read did not create it.
  EXPECT_EQ(ReadStatusRecord(name).Port, 0);  // missing: a zero record, nothing created
  EXPECT_FALSE(platform::os::SharedMemory::Exists(OVStatusSharedMemoryName(name)));
  {
    TOVWebserverInfo written = Running();
    auto bytes = OVEncodeWebserverInfo(written);
    // The block has exactly the record's size, and the encoded bytes are copied to its start, as
    // the service would write them.
    auto block = platform::os::SharedMemory::Create(OVStatusSharedMemoryName(name), kOVWebserverInfoSize);
    std::memcpy(block.Data(), bytes.data(), bytes.size());
    TOVWebserverInfo read = ReadStatusRecord(name);
    EXPECT_EQ(read.Port, 9000);
    EXPECT_EQ(read.CommandCount, 12345);
    EXPECT_EQ(read.Database, written.Database);
    // The start time must come back bit for bit, so the encoding keeps the double unchanged.
    EXPECT_EQ(read.DateTimeStarted, written.DateTimeStarted);
  }
  {
    // A block shorter than the record reads as a zero record, never past its end.
    auto block = platform::os::SharedMemory::Create(OVStatusSharedMemoryName(name), 100);
    // Non-zero filler: a read beyond the 100 bytes, or one that used them as a record, would not
    // give port 0.
    std::memset(block.Data(), 0x7f, 100);
    EXPECT_EQ(ReadStatusRecord(name).Port, 0);
  }
}

// A record that is there but not for this user is no silent zero record: the reader says so, why and what
// helps, and the status display of a running service shows it in place of a start time that never comes.
TEST(StatusRecord, ARecordThisUserMayNotReadSaysWhy) {
  const std::string name = "OVCfgDenied" + std::to_string(::getpid());
  const std::string blockName = OVStatusSharedMemoryName(name);
  std::string why = "not yet read";
  // "why" starts non-empty, so the check below shows that the reader clears it when there is no
  // block.
  EXPECT_EQ(ReadStatusRecord(name, &why).Port, 0);
  EXPECT_EQ(why, "");  // no service: nothing to say
  const bool root = ::geteuid() == 0;
  // Root reads every block: the read runs in a child that gives up root for "nobody".
  auto block = platform::os::SharedMemory::Create(blockName, kOVWebserverInfoSize, root ? 0600 : 0);
  auto bytes = OVEncodeWebserverInfo(Running());
  std::memcpy(block.Data(), bytes.data(), bytes.size());
  if (root) {
    int channel[2];
    // The child's reason comes back through the pipe, because expectations checked in a forked
    // child do not reach this process's results.
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      std::string text = "cannot become nobody";
      // The groups go first and the user last: once the user is no longer root, the groups can no
      // longer be changed.
      if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
        text.clear();
        const TOVWebserverInfo read = ReadStatusRecord(name, &text);
        // Any non-zero port means the read got through, and this text fails the checks below.
        if (read.Port != 0) text = "read the record";
      }
      (void)!::write(channel[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(channel[1]);
    why.clear();
    char buffer[1024];
    // Reads until end of file, which comes when the child's _exit closes the write end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
      why.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without a user that lacks the right, the denial cannot be shown.
    if (why == "cannot become nobody")
      GTEST_SKIP() << "this root may not change its user, so no user here lacks the right";
  } else {
    EXPECT_EQ(ReadStatusRecord(name, &why).Port, 0);
  }
  EXPECT_EQ(why.rfind("Der Status des Dienstes kann nicht gelesen werden: Ihr Benutzerkonto hat kein Leserecht", 0), 0u)
      << why;
  EXPECT_NE(why.find("\"" + blockName + "\""), std::string::npos) << why;
  // The message must name the block's owning group and the [general] statusgroup setting as the
  // way to be granted access.
  const std::string group = platform::os::SharedMemory::OwnerGroup(blockName);
  EXPECT_FALSE(group.empty());
  EXPECT_NE(why.find("(Gruppe \"" + group + "\")"), std::string::npos) << why;
  EXPECT_NE(why.find("[general] statusgroup"), std::string::npos) << why;

  // A zero record in the running state would otherwise say "Bitte warten ...";
  // MarkStatusUnreadable puts the red reason there. For the stopped state at 331 the "-" texts
  // stay.
  TStatusLabels running = FormatStatusLabels(TOVWebserverInfo{}, 4, Day(2026, 12, 10), "", 0, TNumberFormat{});
  MarkStatusUnreadable(running, 4, why);
  EXPECT_EQ(running.ip.text, "Status nicht lesbar");
  EXPECT_EQ(running.ip.colour, TLabelColour::Red);
  EXPECT_EQ(running.started.text, why);
  EXPECT_EQ(running.started.colour, TLabelColour::Red);
  TStatusLabels stopped = FormatStatusLabels(TOVWebserverInfo{}, 1, Day(2026, 12, 10), "", 0, TNumberFormat{});
  MarkStatusUnreadable(stopped, 1, why);
  EXPECT_EQ(stopped.ip.text, "-");
  EXPECT_EQ(stopped.started.text, "-");
}
