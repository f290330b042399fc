// The event log of a service: information, warning and error entries under the service's name.
// Entries go to a sink; production writes to syslog (journald picks it up), tests install a sink they
// can read back. The sink is shared and thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::os {

enum class EventType { Information, Warning, Error };

// "information", "warning", "error": the words the file sink writes and tests compare.
const char* EventTypeName(EventType type);

struct EventRecord {
  std::string source;  // the service name the entry was written under
  EventType type = EventType::Information;
  std::string text;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void write(const EventRecord& record) = 0;
};

// syslog(3) with the record's source as ident and facility daemon.
class SyslogEventSink : public EventSink {
 public:
  void write(const EventRecord& record) override;
};

// Keeps every record in memory; for tests in the same process.
class MemoryEventSink : public EventSink {
 public:
  void write(const EventRecord& record) override;
  std::vector<EventRecord> records() const;
  // True when an entry of that type holds the text.
  bool contains(EventType type, const std::string& text) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<EventRecord> records_;
};

// Appends one line per record, "<source>\t<type>\t<text>", with CR and LF of the text shown as blanks.
// Lets tests read the entries of a service running in another process.
class FileEventSink : public EventSink {
 public:
  explicit FileEventSink(std::filesystem::path file) : file_(std::move(file)) {}
  void write(const EventRecord& record) override;
  // The records of such a file, in order; an absent file gives none.
  static std::vector<EventRecord> ReadFile(const std::filesystem::path& file);

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
};

// The sink used by event logs that were given none: syslog unless something else was installed.
// The environment variable OV_EVENT_LOG_FILE, when set at the first call, selects a FileEventSink.
std::shared_ptr<EventSink> DefaultEventSink();
void SetDefaultEventSink(std::shared_ptr<EventSink> sink);

class EventLog {
 public:
  // A null sink means the default sink at the time of each write.
  explicit EventLog(std::string source, std::shared_ptr<EventSink> sink = nullptr);

  void setSource(std::string source);
  const std::string& source() const { return source_; }

  void information(const std::string& text) const { write(EventType::Information, text); }
  void warning(const std::string& text) const { write(EventType::Warning, text); }
  void error(const std::string& text) const { write(EventType::Error, text); }
  void write(EventType type, const std::string& text) const;

 private:
  std::string source_;
  std::shared_ptr<EventSink> sink_;
};

}  // namespace platform::os
