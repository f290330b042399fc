// System information: user and computer, administrator state, remote sessions, program images, the system's
// language, environment variables, command-line switches and the pixel scaling between 96 dpi and a monitor.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The login name of the effective user; throws std::system_error when it cannot be read.
std::string GetWindowsUserName();
// The computer's host name (at most 255 characters); empty after an error, which is written to standard error.
std::string GetComputer();
// The question about the original platform's version: this system is newer.
bool IsWindowsXPOrLater();
// True for a 32-bit process on a 64-bit kernel.
bool IsWow64();
// True for a 32-bit program image: a PE image whose machine field has bit 256 set (x86), or a 32-bit ELF image.
// Only the first 32768 bytes are read; the running program when the name is empty.
bool IsExecutable32Bit(const std::string& fileName);
bool IsExecutable32BitImage(std::string_view firstBytes);
// 2: the process runs as root; 1: its user may become root (member of "sudo", "wheel" or "admin"); 0: neither.
int GetAdminState();
// True in a session opened over the network (SSH, or an X display on another host).
bool IsRemoteSession();
int IsRemoteControlled();
// The name of the system's language as the locale names it ("Deutsch (Deutschland)"); from LC_ALL, LC_MESSAGES
// or LANG, "English" when none is set.
std::string GetSystemLanguageName();
// The language code of the system locale ("de", "en"); "en" for the C/POSIX locale.
std::string GetSystemLanguageCode();
// The value of an environment variable, whatever its length; empty when not set.
std::string GetEnvVar(const std::string& name);

// The command line: the program's arguments without the program itself. Set once at start-up; without that the
// process's own command line (/proc/self/cmdline) is read.
void SetProgramArguments(int argc, const char* const* argv);
std::vector<std::string> ProgramArguments();
// A switch "-name=value", "/name:value", "\name", ...: the value (quotes removed, at most 255 characters), "TRUE"
// for the bare switch, empty when absent or when the first matching switch only starts with the name.
std::string GetParamValue(const std::string& name);
std::string GetParamValue(const std::vector<std::string>& arguments, const std::string& name);

// The system's version for the information window: the PRETTY_NAME of /etc/os-release and the kernel's release.
std::string GetSystemVersionText();

// Pixel values at 96 dpi and at a monitor's resolution (integer multiply-divide).
int ScaleToDPI(int value, int dpi);      // value * dpi / 96 when dpi differs from 96
int UnscaleFromDPI(int value, int dpi);  // value * 96 / dpi only when dpi is above 96
