/*
 * Writes each formatted log line straight to a descriptor and keeps a running byte count, taken
 * from fstat at each open, so the file is rotated before the line that would pass maxSize.
 */
#include "server/host/OVRotatingLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "common/vxFiles.h"

TOVRotatingLogFile::TOVRotatingLogFile(std::filesystem::path file, std::size_t maxSize, int backups)
    : file_(std::move(file)), maxSize_(maxSize), backups_(backups) {
  Open();
}

TOVRotatingLogFile::~TOVRotatingLogFile() { Close(); }

std::filesystem::path TOVRotatingLogFile::Numbered(int number) const {
  if (number == 0) return file_;
  std::filesystem::path name = file_;
  return name.replace_filename(file_.stem().string() + "." + std::to_string(number) + file_.extension().string());
}

void TOVRotatingLogFile::sink_it_(const spdlog::details::log_msg& message) {
  spdlog::memory_buf_t line;
  formatter_->format(message, line);
  // The size_ > 0 test lets a single line longer than maxSize go into an empty file instead of
  // rotating again and again.
  if (fd_ >= 0 && size_ > 0 && size_ + line.size() > maxSize_) Rotate();
  if (fd_ < 0) return;
  size_ += WriteWhole(fd_, std::string_view(line.data(), line.size()));
}

void TOVRotatingLogFile::Open() {
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR | S_IRGRP);
  openError_ = fd_ < 0 ? errno : 0;
  struct stat info {};
  size_ = fd_ >= 0 && ::fstat(fd_, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

void TOVRotatingLogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TOVRotatingLogFile::Rotate() {
  Close();
  // Counting down, backup n-1 moves to n before n-2 moves to n-1, so only the oldest is
  // overwritten; a failed rename is ignored.
  for (int number = backups_; number > 0; --number)
    (void)::rename(Numbered(number - 1).c_str(), Numbered(number).c_str());
  Open();
}
