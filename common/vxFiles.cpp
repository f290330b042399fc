#include "common/vxFiles.h"

#include "common/vxString.h"
#include "common/vxTranslate.h"
#include "platform/os/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#ifndef OV_VERSION_TEXT
#define OV_VERSION_TEXT "0.0.0.0"
#endif

namespace fs = std::filesystem;

namespace {

bool IsTrailingJunk(char c) { return c == ' ' || c == '/' || c == '\\'; }

class TTempFileList {
 public:
  ~TTempFileList() { DeleteAll(); }
  void Add(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
  }
  void DeleteAll() {
    std::lock_guard lock(mutex_);
    for (const std::string& name : names_) ::unlink(name.c_str());
    names_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

TTempFileList& TempFiles() {
  static TTempFileList list;
  return list;
}

}  // namespace

std::string ModuleFileName() {
  // Looked up once: the running program stays the file it was started from, and the settings are read beside
  // it on every request (two system calls each time otherwise).
  static const std::string name = [] {
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return std::string();
    return LongPathName(std::string(buffer, static_cast<std::size_t>(n)));
  }();
  return name;
}

std::string LongPathName(const std::string& path) {
  char resolved[PATH_MAX + 1];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string ModuleFolder() { return AddBackslash(fs::path(ModuleFileName()).parent_path().string()); }

std::string ModuleName() { return fs::path(ModuleFileName()).stem().string(); }

std::string RemoveBackslash(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && IsTrailingJunk(path[end - 1])) --end;
  return std::string(path.substr(0, end));
}

std::string AddBackslash(std::string_view path) { return RemoveBackslash(path) + "/"; }

std::string AddBackslashNonEmpty(std::string_view path) { return path.empty() ? std::string() : AddBackslash(path); }

bool ForceDirectories(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

std::size_t WriteWhole(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  return written;
}

int AppendLineToFile(const std::string& fileName, std::string_view line) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return errno ? errno : EIO;
  std::string text(line);
  text += '\n';
  // One write call: with O_APPEND the line lands whole or (on error) not at all in practice.
  ssize_t n = ::write(fd, text.data(), text.size());
  int result = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
  if (::close(fd) != 0 && result == 0) result = errno;
  return result;
}

TDateTimeDays FileDateTime(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return 0;
  std::tm local{};
  if (!localtime_r(&st.st_mtim.tv_sec, &local)) return 0;
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
}

bool IsNetworkDrive(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9p
    case 0x65735546:  // FUSE (sshfs and its like)
      return true;
    default: return false;
  }
}

std::string ExecuteCommandCaptured(const std::vector<std::string>& argv, const std::string& workingFolder,
                                   std::chrono::milliseconds timeout) {
  std::string output;
  try {
    platform::os::RunCommand(argv, &output, timeout, workingFolder);
  } catch (const platform::os::ProcessStartError&) {
    return {};
  }
  return output;
}

void ParseVersionNumbers(std::string_view text, int& major, int& minor, int& release, int& build) {
  major = GetDelimitedFieldInt(text, 1, ".");
  minor = GetDelimitedFieldInt(text, 2, ".");
  release = GetDelimitedFieldInt(text, 3, ".");
  build = GetDelimitedFieldInt(text, 4, ".");
}

bool GetFileVersionNumbers(const std::string& fileName, int& major, int& minor, int& release, int& build) {
  major = minor = release = build = 0;
  std::string own = ModuleFileName();
  if (!fileName.empty() && LongPathName(fileName) != own) return false;
  ParseVersionNumbers(OV_VERSION_TEXT, major, minor, release, build);
  return true;
}

std::string FormatVersionText(int major, int minor, int release, int build, bool withBuildWord) {
  std::string head = std::to_string(major) + "." + std::to_string(minor);
  if (build != 0)
    return head + "." + std::to_string(release) + (withBuildWord ? " Build " : ".") + IntToStrPadded(build, 3);
  if (release != 0) return head + "." + std::to_string(release);
  return head;
}

std::string GetFileVersionText(const std::string& fileName, bool withBuildWord) {
  std::error_code ec;
  if (!fileName.empty() && !fs::exists(fileName, ec)) return {};
  int major, minor, release, build;
  if (!GetFileVersionNumbers(fileName, major, minor, release, build)) return "0.0";
  return FormatVersionText(major, minor, release, build, withBuildWord);
}

std::string GetVersionText(bool withBuildWord) { return "Version " + GetFileVersionText("", withBuildWord); }

bool IsVersionNewer(std::string_view a, std::string_view b, bool compareRelease, bool compareBuild) {
  int a1, a2, a3, a4, b1, b2, b3, b4;
  ParseVersionNumbers(a.empty() ? "0.0.0.0" : a, a1, a2, a3, a4);
  ParseVersionNumbers(b.empty() ? "0.0.0.0" : b, b1, b2, b3, b4);
  if (a1 != b1) return a1 > b1;
  if (a2 > b2) return true;
  if (a2 < b2 || !compareRelease) return false;
  if (a3 > b3) return true;
  if (a3 < b3 || !compareBuild) return false;
  return a4 > b4;
}

void RegisterTempFile(const std::string& fileName) { TempFiles().Add(fileName); }

void DeleteTempFiles() { TempFiles().DeleteAll(); }

namespace {

constexpr TTextContext kSettingsRefusalTexts{"TvxSettingsFiles"};

// The user or group as its name says it, with its number.
std::string AccountText(unsigned id, bool group) {
  std::string name;
  if (group) {
    if (const ::group* g = ::getgrgid(id)) name = g->gr_name;
  } else if (const ::passwd* p = ::getpwuid(id)) {
    name = p->pw_name;
  }
  return name.empty() ? std::to_string(id) : "\"" + name + "\" (" + std::to_string(id) + ")";
}

// The first path on the way from the file up to the root that another user could change, with the reason; the
// path is empty when there is none.
struct TUnsafePath {
  std::string path;
  std::string reason;
};

TUnsafePath FindUnsafePath(const std::string& fileName) {
  if (::geteuid() != 0) return {};
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(fileName, ec);
  if (ec) return {};
  bool first = true;
  for (std::filesystem::path path = file;; path = path.parent_path()) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
    const std::string shown = path.string();
    if (info.st_uid != 0)
      return {shown, first ? WithArgs(kSettingsRefusalTexts("Sie gehört dem Benutzer %1, nicht root."),
                                      {AccountText(info.st_uid, false)})
                           : WithArgs(kSettingsRefusalTexts("Ihr Ordner \"%1\" gehört dem Benutzer %2, nicht root."),
                                      {shown, AccountText(info.st_uid, false)})};
    if ((info.st_mode & S_IWGRP) && info.st_gid != 0 && !sticky)
      return {shown, first ? WithArgs(kSettingsRefusalTexts("Die Gruppe %1 darf sie ändern."),
                                      {AccountText(info.st_gid, true)})
                           : WithArgs(kSettingsRefusalTexts("Die Gruppe %2 darf ihren Ordner \"%1\" ändern."),
                                      {shown, AccountText(info.st_gid, true)})};
    if ((info.st_mode & S_IWOTH) && !sticky)
      return {shown, first
                         ? kSettingsRefusalTexts("Jeder Benutzer darf sie ändern.")
                         : WithArgs(kSettingsRefusalTexts("Jeder Benutzer darf ihren Ordner \"%1\" ändern."), {shown})};
    first = false;
    if (path == path.root_path()) break;
  }
  return {};
}

}  // namespace

std::string SettingsFileUnsafeForRoot(const std::string& fileName) { return FindUnsafePath(fileName).reason; }

std::string SettingsFileRefusal(const std::string& fileName) {
  const TUnsafePath unsafe = FindUnsafePath(fileName);
  if (unsafe.reason.empty()) return {};
  // The commands name the file and, where a folder is at fault, that folder too.
  std::error_code ec;
  const std::string file = std::filesystem::canonical(fileName, ec).string();
  std::string paths = "\"" + file + "\"";
  if (unsafe.path != file) paths += " \"" + unsafe.path + "\"";
  return WithArgs(kSettingsRefusalTexts("Die Einstellungsdatei \"%1\" wird nicht verwendet. %2\r\rDas Programm läuft "
                                        "als root und liest keine Einstellungen, die ein anderer Benutzer ändern kann; "
                                        "es schreibt auch nichts hinein.\r\rSo wird die Datei verwendbar: übergeben "
                                        "Sie die Datei und ihre Ordner an root und nehmen Sie den anderen Benutzern "
                                        "das Schreibrecht, zum Beispiel mit\r    chown root: %3\r    chmod go-w "
                                        "%3\roder starten Sie das Programm als der Benutzer, dem die Datei gehört."),
                  {file, unsafe.reason, paths});
}

namespace {

std::mutex gRefusalLock;
std::function<void(const std::string&)> gRefusalHandler;
std::vector<std::string> gRefused;

}  // namespace

void SetSettingsRefusalHandler(std::function<void(const std::string& message)> handler) {
  std::lock_guard guard(gRefusalLock);
  gRefusalHandler = std::move(handler);
}

bool AcceptSettingsFileAsRoot(const std::string& fileName) {
  const std::string message = SettingsFileRefusal(fileName);
  if (message.empty()) return true;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard guard(gRefusalLock);
    if (std::find(gRefused.begin(), gRefused.end(), fileName) != gRefused.end()) return false;
    gRefused.push_back(fileName);
    handler = gRefusalHandler;
  }
  std::fprintf(stderr, "%s\n", ReplaceExact(message, "\r", "\n").c_str());
  if (handler) handler(message);
  return false;
}
