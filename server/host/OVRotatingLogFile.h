// The framework log's file, appended to line by line. A line that would take it beyond `maxSize` first moves it to
// "<stem>.1<extension>" (each older one a number up, the one numbered `backups` dropped) and begins a new one.
// Names are opened only with O_NOFOLLOW, the file readable by its owner's group at most, and moved with rename,
// which moves a link itself: a link planted in the folder never leads a line into another file. While no file is
// open (it could not be opened, or not be made anew after a rotation), lines are dropped.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <filesystem>
#include <mutex>

class TOVRotatingLogFile final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  TOVRotatingLogFile(std::filesystem::path file, std::size_t maxSize, int backups);
  ~TOVRotatingLogFile() override;
  TOVRotatingLogFile(const TOVRotatingLogFile&) = delete;
  TOVRotatingLogFile& operator=(const TOVRotatingLogFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The system's error of the last open (0: opened).
  int OpenError() const { return openError_; }
  // The file of that number: 0 the one written, 1 the newest backup.
  std::filesystem::path Numbered(int number) const;

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override {}

 private:
  void Open();
  void Close();
  void Rotate();

  const std::filesystem::path file_;
  const std::size_t maxSize_;
  const int backups_;
  int fd_ = -1;
  int openError_ = 0;
  std::size_t size_ = 0;
};
