#include "common/OVServiceSettings.h"
#include "common/vxFiles.h"
#include "common/vxLogFile.h"
#include "common/vxSettings.h"
#include "tests/support/TempFolder.h"

using ovtest::ScopedEnv;
using ovtest::TempFolder;

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

TEST(FolderNames, AddAndRemoveTrailingSeparators) {
  struct Row {
    const char* path;
    const char* added;
    const char* removed;
  };
  for (const Row& r : {Row{"/opt/ov", "/opt/ov/", "/opt/ov"}, Row{"/opt/ov\\ /", "/opt/ov/", "/opt/ov"},
                       Row{"   ", "/", ""}, Row{"", "/", ""}, Row{"C:\\Daten\\", "C:\\Daten/", "C:\\Daten"}}) {
    EXPECT_EQ(AddBackslash(r.path), r.added) << r.path;
    EXPECT_EQ(RemoveBackslash(r.path), r.removed) << r.path;
  }
  EXPECT_EQ(AddBackslashNonEmpty(""), "");
  EXPECT_EQ(AddBackslashNonEmpty("a"), "a/");
}

TEST(ModulePaths, TheRunningProgram) {
  std::string exe = ModuleFileName();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(ModuleFolder() + ModuleName(), exe);  // the test program has no extension
  EXPECT_EQ(LongPathName("/nonexistent/x"), "/nonexistent/x");
}

class LogFiles : public ::testing::Test {
 protected:
  TempFolder temp;
  ScopedEnv config{"XDG_CONFIG_HOME", temp / "config"};
  ScopedEnv data{"XDG_DATA_HOME", temp / "data"};
  const TDateTimeDays day = EncodeDateTime(2026, 3, 7, 10, 0, 0);
};

TEST_F(LogFiles, NamesByKindInTheConfiguredFolder) {
  WriteRegUserParam("Configuration", "Logfilepath", TVariant(temp / "logs"));
  const std::string p = ModuleName();
  struct Row {
    int kind;
    std::string name;
  };
  for (const Row& r : {Row{0, p + ".log"}, Row{1, p + " 2026-03-07.log"}, Row{2, p + " 2026-03.log"},
                       Row{3, p + " 2026.log"}, Row{9, p + ".log"}})
    EXPECT_EQ(GetLogfileName(r.kind, "", day), temp.Path() + "/logs/" + r.name) << r.kind;
  EXPECT_EQ(GetLogfileName(1, "sub", day), temp.Path() + "/logs/sub/" + p + " 2026-03-07.log");
  EXPECT_TRUE(std::filesystem::is_directory(temp / "logs/sub"));
}

TEST_F(LogFiles, UnwritableFolderFallsBackToLocalAppDataWithoutSubfolder) {
  // A file where the folder should be: neither it nor its subfolder can be created or written.
  TempFolder::WriteFile(temp / "blocked", "x");
  WriteRegUserParam("Configuration", "Logfilepath", TVariant(temp / "blocked"));
  EXPECT_EQ(GetLogfileName(0, "logs", day), temp.Path() + "/data/" + ModuleName() + ".log");
}

TEST_F(LogFiles, AppendWritesWholeLinesAndReportsFailures) {
  WriteRegUserParam("Configuration", "Logfilepath", TVariant(temp / "logs"));
  EXPECT_EQ(AppendToLogfile("first", 0, ""), 0);
  EXPECT_EQ(AppendToLogfile("zweite Zeile", 0, ""), 0);
  std::string file = GetLogfileName(0, "");
  EXPECT_EQ(TempFolder::ReadFile(file), "first\nzweite Zeile\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A planted link in place of the log file is not followed.
  std::string victim = temp / "victim";
  TempFolder::WriteFile(victim, "keep");
  std::filesystem::create_symlink(victim, temp / "logs/link.log");
  EXPECT_NE(AppendLineToFile(temp / "logs/link.log", "x"), 0);
  EXPECT_EQ(TempFolder::ReadFile(victim), "keep");
  EXPECT_NE(AppendLineToFile(temp / "missing/dir.log", "x"), 0);
}

TEST(FileTimes, MissingFileIsZero) {
  TempFolder temp;
  EXPECT_EQ(FileDateTime(temp / "missing"), 0);
  TempFolder::WriteFile(temp / "f", "x");
  EXPECT_NEAR(FileDateTime(temp / "f"), NowLocal(), 1.0 / 24 / 60);  // within a minute
  EXPECT_FALSE(IsNetworkDrive(temp.Path()));
}

TEST(Versions, TextsByTheirForms) {
  struct Row {
    int ma, mi, re, bu;
    const char* withWord;
    const char* without;
  };
  for (const Row& r : {Row{2, 1, 0, 7, "2.1.0 Build 007", "2.1.0.007"}, Row{2, 1, 3, 0, "2.1.3", "2.1.3"},
                       Row{2, 1, 0, 0, "2.1", "2.1"}, Row{1, 0, 0, 1234, "1.0.0 Build 1234", "1.0.0.1234"}}) {
    EXPECT_EQ(FormatVersionText(r.ma, r.mi, r.re, r.bu, true), r.withWord);
    EXPECT_EQ(FormatVersionText(r.ma, r.mi, r.re, r.bu, false), r.without);
  }
  EXPECT_EQ(GetVersionText(false).rfind("Version ", 0), 0u);
  TempFolder temp;
  TempFolder::WriteFile(temp / "other", "x");
  EXPECT_EQ(GetFileVersionText(temp / "other", true), "0.0");  // no version of its own
  EXPECT_EQ(GetFileVersionText(temp / "missing", true), "");
}

TEST(Versions, IsVersionNewerComparesBuildsOnlyWithBothFlags) {
  struct Row {
    const char* a;
    const char* b;
    bool release, build, expected;
  };
  for (const Row& r : {Row{"1.2.3.4", "1.2.3.3", false, false, false}, Row{"1.2.3.4", "1.2.3.3", true, false, false},
                       Row{"1.2.3.4", "1.2.3.3", false, true, false}, Row{"1.2.3.4", "1.2.3.3", true, true, true},
                       Row{"", "0.0.0.1", true, true, false}, Row{"2.0", "1.9.9.9", false, false, true},
                       Row{"1.3", "1.2.9", false, false, true}, Row{"1.2.4", "1.2.3", false, false, false},
                       Row{"1.2.4", "1.2.3", true, false, true}, Row{"x.y", "0.0.0.0", true, true, false}})
    EXPECT_EQ(IsVersionNewer(r.a, r.b, r.release, r.build), r.expected) << r.a << " vs " << r.b;
}

TEST(Processes, CapturesBothStreamsWithoutAShell) {
  TempFolder temp;
  std::string out = ExecuteCommandCaptured({"/bin/sh", "-c", "echo out; echo err >&2; pwd"}, temp.Path());
  EXPECT_NE(out.find("out\n"), std::string::npos);
  EXPECT_NE(out.find("err\n"), std::string::npos);
  EXPECT_NE(out.find(temp.Path()), std::string::npos);
  // Arguments are never interpreted by a shell.
  EXPECT_EQ(ExecuteCommandCaptured({"echo", "a; rm -rf x", "$HOME"}, ""), "a; rm -rf x $HOME\n");
  EXPECT_EQ(ExecuteCommandCaptured({"/nonexistent/program"}, ""), "");
  auto start = std::chrono::steady_clock::now();
  ExecuteCommandCaptured({"sleep", "30"}, "", std::chrono::milliseconds(200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(TempFileList, DeletesRegisteredFiles) {
  TempFolder temp;
  TempFolder::WriteFile(temp / "a", "x");
  RegisterTempFile(temp / "a");
  DeleteTempFiles();
  EXPECT_FALSE(std::filesystem::exists(temp / "a"));
}

// Run as root, the desktop program acts on no settings file another user could have written: not one of another
// owner, not one writable by another group or by all, not one in such a folder. It says why, and reads the file
// as a missing one.
TEST(SettingsFilesAsRoot, OneAnotherUserMayWriteIsRefusedWithItsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "the check applies to a program run as root only";
  passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "this machine has no account \"nobody\"";
  TempFolder temp;
  const std::string folder = temp.Path() + "/program";
  ::mkdir(folder.c_str(), 0755);
  const std::string file = folder + "/ovcloudservice.ini";
  ovtest::WriteFile(file, "[Connection]\nPort=9123\n");
  ::chmod(temp.Path().c_str(), 0755);
  ::chmod(file.c_str(), 0640);
  EXPECT_EQ(SettingsFileUnsafeForRoot(file), "");
  EXPECT_EQ(SettingsFileUnsafeForRoot(folder + "/missing.ini"), "");
  TOVServiceSettings read(TOVSettingsReader::Config);
  ASSERT_TRUE(read.Load(file));
  EXPECT_EQ(read.Integer(TOVSetting::Connection_Port), 9123);

  struct Case {
    const char* what;
    std::function<void()> change;
    const char* reason;
  } cases[] = {
      {"writable by all", [&] { ::chmod(file.c_str(), 0666); }, "Jeder Benutzer darf sie ändern."},
      {"another group writes",
       [&] {
         ::chown(file.c_str(), 0, nobody->pw_gid);
         ::chmod(file.c_str(), 0660);
       },
       "Die Gruppe"},
      {"another owner", [&] { ::chown(file.c_str(), nobody->pw_uid, 0); }, "gehört dem Benutzer \"nobody\""},
      {"the folder is another's", [&] { ::chown(folder.c_str(), nobody->pw_uid, 0); }, "Ihr Ordner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::chown(file.c_str(), 0, 0);
    ::chmod(file.c_str(), 0640);
    ::chown(folder.c_str(), 0, 0);
    c.change();
    const std::string why = SettingsFileUnsafeForRoot(file);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // Refused: said (once), and read as missing by the desktop program; the service's own reading is its own.
  std::vector<std::string> told;
  SetSettingsRefusalHandler([&](const std::string& message) { told.push_back(message); });
  TOVServiceSettings refused(TOVSettingsReader::Config);
  EXPECT_FALSE(refused.Load(file));
  EXPECT_EQ(refused.Integer(TOVSetting::Connection_Port), 9000);
  EXPECT_FALSE(refused.Load(file));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told.front().find("wird nicht verwendet"), std::string::npos) << told.front();
  SetSettingsRefusalHandler({});
  TOVServiceSettings service(TOVSettingsReader::Service);
  EXPECT_TRUE(service.Load(file));
  ::chown(folder.c_str(), 0, 0);
}

// Run as root, nothing is written into a settings file the program refuses: not the service's settings file, not a
// single key, not the per-user store; its bytes and its mode stay as they were. The message says which file, why,
// and what makes it usable.
TEST(SettingsFilesAsRoot, ARefusedFileIsNeverWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "the check applies to a program run as root only";
  TempFolder temp;
  ::chmod(temp.Path().c_str(), 0755);
  const std::string file = temp.Path() + "/ovcloudservice.ini";
  const std::string text = "[general]\nServicename=OVKept\n[Connection]\nBindToLocalhost=0\nPort=9123\n";
  ovtest::WriteFile(file, text);
  ::chmod(file.c_str(), 0666);
  auto mode = [&file] {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
  };

  const std::string message = SettingsFileRefusal(file);
  for (const char* part : {"Die Einstellungsdatei", "wird nicht verwendet", "Jeder Benutzer darf sie ändern.",
                           "chown root:", "chmod go-w"})
    EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
  EXPECT_NE(message.find(file), std::string::npos) << message;

  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"the whole file",
       [&] {
         TMemIniFile ini;
         ini.SetText("[general]\nServicename=Other\n");
         ini.SaveToFile(file);
       }},
      {"the settings of the desktop program",
       [&] {
         TOVServiceSettings settings(TOVSettingsReader::Config, temp.Path());
         settings.Load(file);
         settings.SetInteger(TOVSetting::Connection_Port, 9000);
         settings.Save(file);
       }},
      {"one key", [&] { WriteIniFileValue(file, "general", "StateFolder", TVariant(std::string("/tmp"))); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    try {
      write();
      ADD_FAILURE() << "written";
    } catch (const ESettingsFileRefused& e) {
      EXPECT_EQ(e.Shown(), message);
    }
    EXPECT_EQ(ovtest::ReadFile(file), text);
    EXPECT_EQ(mode(), 0666u);
  }

  // The per-user store: neither read nor written.
  const TRegistryRoot store{file};
  EXPECT_EQ(ReadRegistryValue(store, "general\\Servicename", TVariant(std::string("none"))).AsString(), "none");
  EXPECT_FALSE(WriteRegistryValue(store, "Forms\\Main_left", TVariant(10)));
  EXPECT_EQ(ovtest::ReadFile(file), text);
  EXPECT_EQ(mode(), 0666u);

  // Made safe, the same file is read and written again.
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(SettingsFileRefusal(file), "");
  WriteIniFileValue(file, "general", "StateFolder", TVariant(std::string("/tmp")));
  EXPECT_NE(ovtest::ReadFile(file).find("StateFolder=/tmp"), std::string::npos);
}
