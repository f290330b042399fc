#include "common/vxSysInfo.h"

#include "tests/support/TempFolder.h"

using ovtest::ScopedEnv;
using ovtest::TempFolder;

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/base/Cores.h"

TEST(GetParamValue, SwitchesValuesAndPrefixes) {
  struct Row {
    std::vector<std::string> arguments;
    const char* expected;
  } rows[] = {
      {{"-localid=9"}, "9"},
      {{"/LocalID:\"7\""}, "7"},
      {{"\\LocalID=8"}, "8"},
      {{"-LocalID"}, "TRUE"},
      {{"\"-LocalID=5\""}, "5"},
      {{"-LocalIDx", "-LocalID=9"}, ""},  // the first match ends the walk
      {{"dev", "-other=1", "-LocalID=3"}, "3"},
      {{"LocalID=3"}, ""},  // no switch character
      {{}, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(GetParamValue(row.arguments, "LocalID"), row.expected) << row.arguments.size();
  std::string longValue(300, 'x');
  EXPECT_EQ(GetParamValue({"-v=" + longValue}, "v").size(), 255u);
}

TEST(GetParamValue, ReadsTheProgramArguments) {
  const char* argv[] = {"prog", "dev", "-LocalID=9"};
  SetProgramArguments(3, argv);
  EXPECT_EQ(ProgramArguments(), (std::vector<std::string>{"dev", "-LocalID=9"}));
  EXPECT_EQ(GetParamValue("localid"), "9");
  SetProgramArguments(1, argv);
  EXPECT_EQ(GetParamValue("LocalID"), "");
}

namespace {

std::string PeImage(std::uint16_t machineCharacteristics, std::uint32_t headerOffset) {
  std::string bytes(std::max<size_t>(headerOffset + 24, 64), '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  std::memcpy(&bytes[60], &headerOffset, 4);
  std::memcpy(&bytes[headerOffset], "PE\0\0", 4);
  std::memcpy(&bytes[headerOffset + 4], &machineCharacteristics, 2);
  return bytes;
}

}  // namespace

TEST(IsExecutable32Bit, ReadsPeAndElfHeaders) {
  EXPECT_TRUE(IsExecutable32BitImage(PeImage(0x014c, 128)));   // x86: bit 256 set
  EXPECT_FALSE(IsExecutable32BitImage(PeImage(0x8664, 128)));  // x64
  EXPECT_FALSE(IsExecutable32BitImage(PeImage(0xaa64, 128)));  // ARM64
  std::string outside = PeImage(0x014c, 128);
  std::uint32_t far = 40000;
  std::memcpy(&outside[60], &far, 4);
  EXPECT_FALSE(IsExecutable32BitImage(outside));
  EXPECT_FALSE(IsExecutable32BitImage("plain text, not a program"));
  EXPECT_TRUE(
      IsExecutable32BitImage(std::string("\x7f"
                                         "ELF\x01\x01",
                                         6)));
  EXPECT_FALSE(
      IsExecutable32BitImage(std::string("\x7f"
                                         "ELF\x02\x01",
                                         6)));

  TempFolder temp;
  TempFolder::WriteFile(temp / "x86.exe", PeImage(0x014c, 128));
  TempFolder::WriteFile(temp / "far.exe", PeImage(0x014c, 33000));  // header beyond the bytes read
  TempFolder::WriteFile(temp / "text.txt", "hello");
  EXPECT_TRUE(IsExecutable32Bit(temp / "x86.exe"));
  EXPECT_FALSE(IsExecutable32Bit(temp / "far.exe"));
  EXPECT_FALSE(IsExecutable32Bit(temp / "text.txt"));
  EXPECT_FALSE(IsExecutable32Bit(temp / "missing"));
  EXPECT_EQ(IsExecutable32Bit(""), sizeof(void*) == 4);  // the running program
}

TEST(DpiScaling, IntegerMultiplyDivide) {
  EXPECT_EQ(UnscaleFromDPI(100, 144), 67);
  EXPECT_EQ(ScaleToDPI(67, 144), 101);
  EXPECT_EQ(ScaleToDPI(100, 96), 100);
  EXPECT_EQ(UnscaleFromDPI(100, 96), 100);
  EXPECT_EQ(ScaleToDPI(96, 72), 72);      // scales down
  EXPECT_EQ(UnscaleFromDPI(96, 72), 96);  // never below 96
}

TEST(SystemInformation, UserComputerAdminAndEnvironment) {
  EXPECT_FALSE(GetWindowsUserName().empty());
  EXPECT_FALSE(GetComputer().empty());
  EXPECT_EQ(GetAdminState() == 2, ::geteuid() == 0);
  EXPECT_TRUE(IsWindowsXPOrLater());
  EXPECT_FALSE(IsWow64() && sizeof(void*) == 8);

  std::string longValue(1000, 'v');
  ScopedEnv variable("OV_TEST_LONG", longValue);
  EXPECT_EQ(GetEnvVar("OV_TEST_LONG"), longValue);
  EXPECT_EQ(GetEnvVar("OV_TEST_SURELY_UNSET_VARIABLE"), "");
  EXPECT_FALSE(GetSystemVersionText().empty());
}

// The cores that size the thread pools are those of the affinity: a thread held to one core counts one.
TEST(SystemInformation, UsableCoresFollowTheAffinity) {
  EXPECT_GE(platform::usableCores(), 1u);
  unsigned held = 0;
  bool pinned = false;
  std::thread([&] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    held = platform::usableCores();
  }).join();
  ASSERT_TRUE(pinned) << "the test thread could not be held to one core";
  EXPECT_EQ(held, 1u);
}

TEST(SystemInformation, LanguageAndRemoteSessionFromTheEnvironment) {
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(GetSystemLanguageCode(), "de");
  EXPECT_EQ(GetSystemLanguageName(), "Deutsch (Deutschland)");
  {
    ScopedEnv c("LC_ALL", "C");
    EXPECT_EQ(GetSystemLanguageCode(), "en");
  }
  ScopedEnv ssh("SSH_CONNECTION", "");
  ScopedEnv client("SSH_CLIENT", "");
  {
    ScopedEnv display("DISPLAY", ":0");
    EXPECT_FALSE(IsRemoteSession());
  }
  {
    ScopedEnv display("DISPLAY", "workstation:10.0");
    EXPECT_TRUE(IsRemoteSession());
  }
  ScopedEnv remote("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22");
  EXPECT_TRUE(IsRemoteSession());
}
