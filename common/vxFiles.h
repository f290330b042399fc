// Files, folders, log files and version information.
//
// Paths use "/"; the folder helpers strip both "/" and "\" so that texts written on the original platform still
// normalise. Version numbers exist for the own programs only: they come from the build (OV_VERSION_TEXT).
#pragma once

#include "common/vxVariant.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The full path of the running program (/proc/self/exe), resolved.
std::string ModuleFileName();
// The canonical form of an existing path (symbolic links and ".." resolved); the path itself otherwise.
std::string LongPathName(const std::string& path);
// The folder of the running program, with trailing "/".
std::string ModuleFolder();
// The program's file name without folder and extension, in its own case.
std::string ModuleName();

// Removes all trailing blanks, "/" and "\" and appends one "/"; an empty text gives "/".
std::string AddBackslash(std::string_view path);
// As AddBackslash, but an empty text stays empty.
std::string AddBackslashNonEmpty(std::string_view path);
// Removes all trailing blanks, "/" and "\".
std::string RemoveBackslash(std::string_view path);
// Creates the folder and all missing parents; false when it does not exist afterwards.
bool ForceDirectories(const std::string& folder);

// Writes all of `bytes` to the open file `fd`, again where a signal cut a write short; returns how many were
// written before the first failure (errno says why), `bytes.size()` when all were.
std::size_t WriteWhole(int fd, std::string_view bytes);

// Appends the line and a line break; returns 0 or the errno of the failure. Never throws, takes no lock.
// The file is opened without following a symbolic link and created with mode 0640.
int AppendLineToFile(const std::string& fileName, std::string_view line);

// Last modification as a local date-time; 0 when the file is missing or its time cannot be read.
TDateTimeDays FileDateTime(const std::string& fileName);
// True when the path lies on a network file system (NFS, SMB/CIFS, AFS, Ceph, 9p, FUSE-sshfs...).
bool IsNetworkDrive(const std::string& path);

// Runs the program (argv[0], searched in PATH) in `workingFolder` without a shell and returns what it wrote to
// standard output and standard error. A program still running after `timeout` is killed. Empty when it cannot start.
std::string ExecuteCommandCaptured(const std::vector<std::string>& argv, const std::string& workingFolder,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Version of a file: only the running program (empty name or its own path) has one.
bool GetFileVersionNumbers(const std::string& fileName, int& major, int& minor, int& release, int& build);
// Parses "major.minor.release.build" (missing parts 0) into the four numbers.
void ParseVersionNumbers(std::string_view text, int& major, int& minor, int& release, int& build);
// "%d.%d.%d Build %03d" / "%d.%d.%d.%03d" / "%d.%d.%d" / "%d.%d"; "0.0" without version; empty when missing.
std::string GetFileVersionText(const std::string& fileName, bool withBuildWord);
std::string FormatVersionText(int major, int minor, int release, int build, bool withBuildWord);
// "Version " + the running program's version text.
std::string GetVersionText(bool withBuildWord);
// True when version A is newer than B; the release counts only with `compareRelease`, the build only with both flags.
bool IsVersionNewer(std::string_view a, std::string_view b, bool compareRelease, bool compareBuild);

// Why a settings file must not be acted on by a program run as root, or empty when it may: the file, or a folder
// on its way, belongs to another user, or another user may write it (group write for a group other than root's,
// write for all others; a folder with the sticky bit may be writable by all, as it lets no one replace another's
// file). Empty also for a missing file and for a process that does not run as root. In the current language.
std::string SettingsFileUnsafeForRoot(const std::string& fileName);
// The whole message of such a refusal, in the current language: the file, why it is not used (owner, who may
// write it), that it is neither read nor written, and what makes it usable. Empty when the file may be used.
std::string SettingsFileRefusal(const std::string& fileName);
// SettingsFileRefusal, said once per file on standard error and to the handler when one is set: the caller then
// reads the file as if it were missing. True when the file may be read.
bool AcceptSettingsFileAsRoot(const std::string& fileName);
// Where refusals are told besides standard error (the desktop program shows them).
void SetSettingsRefusalHandler(std::function<void(const std::string& message)> handler);

// The process-wide list of temporary files, deleted by DeleteTempFiles (also at program end).
void RegisterTempFile(const std::string& fileName);
void DeleteTempFiles();
