#include "common/vxFiles.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "tests/support/TempFolder.h"

using ovtest::ScopedEnv;
using ovtest::TempFolder;

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cmath>

namespace {

mode_t FileMode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// ---- the ini document ----

TEST(IniDocument, NamesAreCaseInsensitiveAndTheFirstDuplicateWins) {
  TMemIniFile ini;
  ini.SetText("; comment\nstray=ignored\n[General]\nUseLogger = 1 \nuselogger=2\n[general]\nOther=x\n");
  EXPECT_EQ(ini.ReadString("GENERAL", "uselogger", "d"), "1");
  EXPECT_EQ(ini.ReadString("general", "OTHER", "d"), "x");  // a repeated section header adds to the section
  EXPECT_EQ(ini.ReadString("", "stray", "d"), "d");         // lines before the first section are not read
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General"}));
  EXPECT_EQ(ini.ReadSection("general"), (std::vector<std::string>{"UseLogger", "Other"}));
}

TEST(IniDocument, WritingOneKeyKeepsEveryOtherLine) {
  const std::string original =
      "; written by hand\r\n[database]\r\nDriverID=MySQL\r\n; port below\r\nPort=3306\r\n\r\n[SSL]\r\nSSLActive=0\r\n";
  TMemIniFile ini;
  ini.SetText(original);
  ini.WriteString("DATABASE", "port", "3307");
  ini.WriteString("database", "Server", "db1");
  ini.WriteString("Proxy", "ProxyPort", "8080");
  EXPECT_EQ(ini.GetText(),
            "; written by hand\r\n[database]\r\nDriverID=MySQL\r\n; port below\r\nPort=3307\r\nServer=db1\r\n\r\n"
            "[SSL]\r\nSSLActive=0\r\n\r\n[Proxy]\r\nProxyPort=8080\r\n");
}

TEST(IniDocument, RefusesLineBreaksThatWouldInjectKeys) {
  TMemIniFile ini;
  using namespace std::string_literals;
  for (const std::string& value : {"x\r\n[SSL]\r\nSSLActive=1"s, "a\nb"s, "a\rb"s, "nul\0x"s})
    EXPECT_THROW(ini.WriteString("readonly", "apikey", value), EIniFileError) << value;
  EXPECT_THROW(ini.WriteString("readonly", "a=b", "x"), EIniFileError);
  EXPECT_THROW(ini.WriteString("read]only", "a", "x"), EIniFileError);
  EXPECT_EQ(ini.GetText(), "");
}

TEST(IniDocument, DeleteKeyAndEraseSectionRemoveEveryOccurrence) {
  TMemIniFile ini;
  ini.SetText("[a]\nk=1\nk=2\nj=3\n[b]\nk=4\n[A]\nk=5\n");
  ini.DeleteKey("a", "K");
  EXPECT_FALSE(ini.ValueExists("a", "k"));
  EXPECT_EQ(ini.ReadString("b", "k", ""), "4");
  ini.EraseSection("A");
  EXPECT_EQ(ini.GetText(), "[b]\nk=4\n");
}

// ---- typed values ----

TEST(TypedIniValues, TheDefaultDecidesTheStoredForm) {
  TMemIniFile ini;
  struct Row {
    TVariant value;
    const char* stored;
  };
  const Row rows[] = {
      {TVariant(42), "42"},
      {TVariant::OfInteger(varWord, 65535), "65535"},
      {TVariant::OfInteger(varInt64, 1LL << 40), "1099511627776"},
      {TVariant::OfInteger(varSmallint, -3), "-3"},
      {TVariant(true), "1"},
      {TVariant(false), "0"},
      {TVariant(1.5), "1.5"},
      {TVariant::OfFloat(varSingle, 0.25), "0.25"},
      {TVariant::OfDate(EncodeDateTime(2026, 3, 1, 13, 5, 9)), "2026-03-01 13:05:09"},
      {TVariant("Grüße = ok"), "Grüße = ok"},
      {TVariant::OfString(varOleStr, "ole"), "ole"},
  };
  int n = 0;
  for (const Row& r : rows) {
    std::string key = "k" + std::to_string(n++);
    ASSERT_TRUE(WriteIniValue(ini, "s", key, r.value));
    EXPECT_EQ(ini.ReadString("s", key, "?"), r.stored) << key;
    TVariant back = ReadIniValue(ini, "s", key, r.value);
    EXPECT_EQ(back.VarType(), r.value.VarType()) << key;
    EXPECT_EQ(back.AsString(), r.value.AsString()) << key;
  }
}

TEST(TypedIniValues, FloatsAndDatesIgnoreTheLocale) {
  // A German process locale must not turn "1.5" into "1,5" in a settings file.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  TMemIniFile ini;
  WriteIniValue(ini, "s", "f", TVariant(1.5));
  EXPECT_EQ(ini.ReadString("s", "f", ""), "1.5");
  EXPECT_EQ(ReadIniValue(ini, "s", "f", TVariant(0.0)).AsDouble(), 1.5);
  std::setlocale(LC_ALL, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; checked in the C locale only";
}

TEST(TypedIniValues, MissingOrMalformedValues) {
  TMemIniFile ini;
  ini.SetText("[s]\nbool2=2\nword=true\nfloat=1,5\ndate=01.03.2026\nbig=4294967296\ncur=12.5\n");
  EXPECT_TRUE(ReadIniValue(ini, "s", "bool2", TVariant(false)).AsBoolean());  // any non-zero integer
  EXPECT_TRUE(ReadIniValue(ini, "s", "word", TVariant(true)).AsBoolean());    // "true" is no integer: default
  EXPECT_FALSE(ReadIniValue(ini, "s", "word", TVariant(false)).AsBoolean());
  EXPECT_EQ(ReadIniValue(ini, "s", "word", TVariant(7)).AsInteger(), 7);
  EXPECT_EQ(ReadIniValue(ini, "s", "big", TVariant(7)).AsInteger(), 7);         // beyond 32 bits
  EXPECT_THROW(ReadIniValue(ini, "s", "float", TVariant(0.0)), EConvertError);  // present but malformed
  EXPECT_THROW(ReadIniValue(ini, "s", "date", TVariant::OfDate(0)), EConvertError);
  EXPECT_EQ(ReadIniValue(ini, "s", "nokey", TVariant(2.5)).AsDouble(), 2.5);
  EXPECT_EQ(ReadIniValue(ini, "nosection", "float", TVariant("d")).AsString(), "d");
  // Currency is not supported in ini files: the default, and nothing written.
  EXPECT_EQ(ReadIniValue(ini, "s", "cur", TVariant::OfFloat(varCurrency, 1)).AsDouble(), 1);
  EXPECT_FALSE(WriteIniValue(ini, "s", "newcur", TVariant::OfFloat(varCurrency, 3)));
  EXPECT_FALSE(ini.ValueExists("s", "newcur"));
}

// ---- files ----

class IniFiles : public ::testing::Test {
 protected:
  TempFolder temp;
};

TEST_F(IniFiles, MissingFileSectionOrKeyYieldsTheDefault) {
  std::string path = temp / "none.ini";
  EXPECT_EQ(ReadIniFileValue(path, "general", "Port", TVariant(9000)).AsInteger(), 9000);
  TempFolder::WriteFile(temp / "some.ini", "[general]\nPort=9100\n");
  EXPECT_EQ(ReadIniFileValue(temp / "some.ini", "other", "Port", TVariant(9000)).AsInteger(), 9000);
  EXPECT_EQ(ReadIniFileValue(temp / "some.ini", "general", "Missing", TVariant("x")).AsString(), "x");
  EXPECT_EQ(ReadIniFileValue(temp / "some.ini", "GENERAL", "port", TVariant(9000)).AsInteger(), 9100);
}

TEST_F(IniFiles, WritesLowerCaseOnlyTheFileNameAndReadsItBack) {
  std::string path = temp / "Sub Folder/Deeper/OVCloudService.INI";
  WriteIniFileValue(path, "Connection", "Port", TVariant(9001));
  EXPECT_TRUE(std::filesystem::exists(temp / "Sub Folder/Deeper/ovcloudservice.ini"));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The caller's spelling reads what the writer wrote.
  EXPECT_EQ(ReadIniFileValue(path, "connection", "port", TVariant(0)).AsInteger(), 9001);
  EXPECT_EQ(LowerCaseFileNamePart("/Opt/OVCloud/OVCloudService.ini"), "/Opt/OVCloud/ovcloudservice.ini");
}

TEST_F(IniFiles, SaveIsAtomicKeepsTheModeAndCreatesNewFilesAs0640) {
  std::string path = temp / "settings.ini";
  WriteIniFileValue(path, "a", "b", TVariant("c"));
  EXPECT_EQ(FileMode(path), 0640u);
  ::chmod(path.c_str(), 0600);
  WriteIniFileValue(path, "a", "d", TVariant("e"));
  EXPECT_EQ(FileMode(path), 0600u);
  EXPECT_EQ(TempFolder::ReadFile(path), "[a]\nb=c\nd=e\n");
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(temp.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(IniFiles, ARefusedValueLeavesTheFileUnchanged) {
  std::string path = temp / "settings.ini";
  TempFolder::WriteFile(path, "[readonly]\napikey=old\n");
  EXPECT_THROW(WriteIniFileValue(path, "readonly", "apikey", TVariant("new\n[SSL]\nSSLActive=1")), EIniFileError);
  EXPECT_EQ(TempFolder::ReadFile(path), "[readonly]\napikey=old\n");
}

TEST_F(IniFiles, WriteErrorsReachTheCaller) {
  // A "folder" that is a plain file cannot hold the settings file, whatever the rights of the test.
  TempFolder::WriteFile(temp / "file", "x");
  EXPECT_THROW(WriteIniFileValue(temp / "file/x.ini", "a", "b", TVariant(1)), EIniFileError);
}

TEST_F(IniFiles, WritabilityTestLeavesNothingBehind) {
  EXPECT_FALSE(IsFolderNotWritable(temp.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
  EXPECT_TRUE(IsFolderNotWritable(temp / "missing"));
  // A planted link under the old fixed probe name is neither followed nor removed.
  std::string victim = temp / "victim";
  TempFolder::WriteFile(victim, "keep");
  std::filesystem::create_symlink(victim, temp / "checkwriteaccess.txt");
  IsFolderNotWritable(temp.Path());
  EXPECT_EQ(TempFolder::ReadFile(victim), "keep");
}

TEST_F(IniFiles, ProgramIniFallsBackToLocalAppData) {
  ScopedEnv data("XDG_DATA_HOME", temp / "data");
  // No ini beside the test program: the per-user path, named like the program.
  std::string expected = temp.Path() + "/data/" + ModuleName() + "/" + ModuleName() + ".ini";
  EXPECT_EQ(GetIniFileName(false), expected);
  EXPECT_FALSE(std::filesystem::exists(temp / "data"));
  GetIniFileName(true);
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "/data/" + ModuleName()));
  EXPECT_EQ(ReadProgramIniValue("General", "LocalID", TVariant(-1)).AsInteger(), -1);
  EXPECT_EQ(GetModuleIniFileName(), ModuleFolder() + AnsiLowerCase(ModuleName()) + ".ini");
}

TEST(StrToFloatAnySep, AcceptsCommaOrPoint) {
  struct Row {
    const char* text;
    double expected;
  };
  for (const Row& r : {Row{"1.5", 1.5}, Row{" 1,5 ", 1.5}, Row{"-2", -2}, Row{"abc", 9}, Row{"", 9}})
    EXPECT_EQ(StrToFloatAnySep(r.text, 9), r.expected) << r.text;
}

// ---- the per-user registry ----

TEST(SplitRegistryPath, SlashesCountAsBackslashes) {
  struct Row {
    const char* path;
    const char* key;
    const char* value;
  };
  for (const Row& r : {Row{"a/b\\c", "a\\b", "c"}, Row{"abc", "", "abc"}, Row{"a\\", "a", ""},
                       Row{"Software/P/Forms/x_left", "Software\\P\\Forms", "x_left"}}) {
    std::string key, value;
    SplitRegistryPath(r.path, key, value);
    EXPECT_EQ(key, r.key) << r.path;
    EXPECT_EQ(value, r.value) << r.path;
  }
}

class Registry : public ::testing::Test {
 protected:
  TempFolder temp;
  ScopedEnv config{"XDG_CONFIG_HOME", temp / "config"};
};

TEST_F(Registry, TypedRoundTripsInThePerUserFile) {
  EXPECT_EQ(GetUserRegistryFileName(), temp.Path() + "/config/" + ModuleName() + "/registry.ini");
  EXPECT_EQ(ReadRegUserParam("Forms", "Main_left", TVariant(-1)).AsInteger(), -1);
  WriteRegUserParam("Forms", "Main_left", TVariant(120));
  WriteRegUserParam("DontShowGUIDS", "{36E04AB5-3127-4BEE-96D9-BD0B4F8289E2}", TVariant(true));
  WriteRegUserParam("Configuration", "Logfilepath", TVariant("/var/log/ov"));
  WriteRegUserParam("General", "LastUpdateCheck", TVariant::OfDate(EncodeDateTime(2026, 1, 2, 3, 4, 5)));
  WriteRegUserParam("General", "Rate", TVariant::OfFloat(varCurrency, 12.34));
  EXPECT_EQ(ReadRegUserParam("forms", "main_left", TVariant(-1)).AsInteger(), 120);
  EXPECT_TRUE(ReadRegUserParam("DontShowGUIDS", "{36E04AB5-3127-4BEE-96D9-BD0B4F8289E2}", TVariant(false)).AsBoolean());
  EXPECT_EQ(ReadRegUserParam("Configuration", "Logfilepath", TVariant("")).AsString(), "/var/log/ov");
  EXPECT_EQ(ReadRegUserParam("General", "LastUpdateCheck", TVariant::OfDate(0)).AsDateTime(),
            EncodeDateTime(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ(ReadRegUserParam("General", "Rate", TVariant::OfFloat(varCurrency, 0)).AsDouble(), 12.34);
  std::string stored = TempFolder::ReadFile(GetUserRegistryFileName());
  EXPECT_NE(stored.find("Main_left=dword:120"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Logfilepath=sz:/var/log/ov"), std::string::npos) << stored;
}

TEST_F(Registry, AWrongStoredTypeIsAnError) {
  WriteRegUserParam("Forms", "Main_left", TVariant("text"));
  EXPECT_THROW(ReadRegUserParam("Forms", "Main_left", TVariant(0)), ERegistryException);
  WriteRegUserParam("Forms", "Main_top", TVariant(5));
  EXPECT_THROW(ReadRegUserParam("Forms", "Main_top", TVariant("")), ERegistryException);
}

TEST_F(Registry, UnsupportedTypesAndMissingStores) {
  TRegistryRoot root = CurrentUserRoot();
  EXPECT_TRUE(WriteRegistryValue(root, "Software\\p\\s\\ole", TVariant::OfString(varOleStr, "x")));
  EXPECT_EQ(ReadRegistryValue(root, "Software\\p\\s\\ole", TVariant::OfString(varOleStr, "d")).AsString(), "d");
  TRegistryRoot none;
  EXPECT_FALSE(WriteRegistryValue(none, "Software\\p\\s\\v", TVariant(1)));
  EXPECT_EQ(ReadRegistryValue(none, "Software\\p\\s\\v", TVariant(3)).AsInteger(), 3);
}

TEST_F(Registry, MultiStringsKeepTheirOrder) {
  TRegistryRoot root = CurrentUserRoot();
  EXPECT_TRUE(ReadRegistryMultiSz(root, "Software\\p", "list").empty());
  ASSERT_TRUE(WriteRegistryMultiSz(root, "Software/p", "list", {"one", "zwei drei", "€"}));
  EXPECT_EQ(ReadRegistryMultiSz(root, "Software\\p", "list"), (std::vector<std::string>{"one", "zwei drei", "€"}));
  WriteRegistryValue(root, "Software\\p\\single", TVariant("x"));
  EXPECT_THROW(ReadRegistryMultiSz(root, "Software\\p", "single"), ERegistryException);
}
