#include "server/core/OVLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "common/vxFiles.h"
#include "server/core/OVDateTime.h"
#include "platform/base/Text.h"

namespace {

std::atomic<bool> gLogging{false};
std::atomic<bool> gDayFileOff{false};  // the last try to open the day's file failed
std::mutex gMutex;                     // guards the settings and the open file below and serialises the writes
std::string gFolder;
std::string gProgramName;
std::string gOpenPath;  // the day's file held open in gOpenFd
int gOpenFd = -1;
int gKeepDays = 0;
bool gToStandardError = false;

void CloseOpenFile() {
  if (gOpenFd >= 0) ::close(gOpenFd);
  gOpenFd = -1;
  gOpenPath.clear();
}

// Deletes the daily files of `program` in `folder` whose date lies `keepDays` days or more before `today`.
// Only names of the form "<program> yyyy-mm-dd.log" count; anything else in the folder stays.
void PruneDailyFiles(const std::filesystem::path& folder, const std::string& program, const TDateTime& today,
                     int keepDays) {
  if (keepDays <= 0) return;
  const std::string oldest = today.date().addDays(-(keepDays - 1)).toDateText();
  const std::string prefix = program + " ";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 14 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".log") != 0)
      continue;
    const std::string date = name.substr(prefix.size(), 10);
    const auto parsed = TDateTime::parseSqlText(date);
    if (!parsed || parsed->toDateText() != date || date >= oldest) continue;
    std::error_code removeError;
    if (it->is_regular_file(removeError)) std::filesystem::remove(it->path(), removeError);
  }
}

std::filesystem::path ProgramPath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("OVCloudService") : exe;
}

// The day's file, kept open between lines; a new day, folder or name opens the next one. -1 when it cannot be
// opened. Called under gMutex.
int OpenDayFile(const TDateTime& now) {
  const std::filesystem::path folder =
      gFolder.empty() ? ProgramPath().parent_path() / "logs" : std::filesystem::path(gFolder);
  const std::string program = gProgramName.empty() ? ProgramPath().stem().string() : gProgramName;
  const std::filesystem::path file = folder / (program + " " + now.toDateText() + ".log");
  if (gOpenFd >= 0 && gOpenPath == file.string()) return gOpenFd;
  CloseOpenFile();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  gOpenFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR | S_IRGRP);
  gDayFileOff.store(gOpenFd < 0);
  if (gOpenFd < 0) {
    const int error = errno;
    OVReportFileLogOff(TOVFileLog::Day, "cannot open \"" + file.string() + "\" for writing: " + std::strerror(error));
    return -1;
  }
  gOpenPath = file.string();
  // A new day's file: the days no longer kept go.
  PruneDailyFiles(folder, program, now, gKeepDays);
  return gOpenFd;
}

}  // namespace

void OVSetLogging(bool enabled) { gLogging.store(enabled); }
bool OVIsLogging() { return gLogging.load(); }
bool OVIsFileLogOff() { return gDayFileOff.load(); }

void OVSetLogFolder(std::string folder) {
  std::lock_guard lock(gMutex);
  gFolder = std::move(folder);
  CloseOpenFile();
}

void OVSetLogProgramName(std::string name) {
  std::lock_guard lock(gMutex);
  gProgramName = std::move(name);
  CloseOpenFile();
}

void OVSetLogToStandardError(bool enabled) {
  std::lock_guard lock(gMutex);
  gToStandardError = enabled;
  CloseOpenFile();
}

void OVSetLogDays(int days) {
  std::lock_guard lock(gMutex);
  gKeepDays = days > 0 ? days : 0;
}

void OVReportFileLogOff(TOVFileLog log, const std::string& reason) {
  static std::atomic<bool> dayReported{false};
  static std::atomic<bool> frameworkReported{false};
  const bool day = log == TOVFileLog::Day;
  if ((day ? dayReported : frameworkReported).exchange(true)) return;
  const std::string line =
      std::string("OVCloudService: the ") + (day ? "file log" : "framework log") + " is off: " + reason + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

std::string OVMaskPasswords(std::string_view text) {
  std::string out(text);
  std::size_t i = 0;
  while (i < out.size()) {
    std::size_t valueStart = std::string::npos;
    if (platform::startsWithNoCase(std::string_view(out).substr(i), "password=")) {
      valueStart = i + 9;
    } else if (platform::startsWithNoCase(std::string_view(out).substr(i), "pwd=")) {
      valueStart = i + 4;
    }
    if (valueStart == std::string::npos) {
      ++i;
      continue;
    }
    std::size_t end = valueStart;
    while (end < out.size() && out[end] != ';' && out[end] != '\r' && out[end] != '\n') ++end;
    // One "*" per character: UTF-8 continuation bytes are dropped so a multi-byte character counts once.
    std::string stars;
    for (std::size_t k = valueStart; k < end; ++k)
      if ((static_cast<unsigned char>(out[k]) & 0xC0) != 0x80) stars += '*';
    out.replace(valueStart, end - valueStart, stars);
    i = valueStart + stars.size();
  }
  return out;
}

void OVLog(std::string_view text) {
  if (!OVIsLogging()) return;
  try {
    const TDateTime now = OVNow();
    std::string line = now.toSqlText() + ": " + OVMaskPasswords(text) + "\n";
    std::lock_guard lock(gMutex);
    const int fd = gToStandardError ? STDERR_FILENO : OpenDayFile(now);
    if (fd < 0) return;
    if (WriteWhole(fd, line) != line.size() && fd == gOpenFd) CloseOpenFile();  // opened anew with the next line
  } catch (...) {
    // The log must never take a request down; the line is lost.
  }
}
