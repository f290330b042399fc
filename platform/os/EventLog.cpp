#include "platform/os/EventLog.h"

#include <syslog.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::os {

const char* EventTypeName(EventType type) {
  switch (type) {
    case EventType::Information: return "information";
    case EventType::Warning: return "warning";
    case EventType::Error: return "error";
  }
  return "information";
}

void SyslogEventSink::write(const EventRecord& record) {
  // openlog keeps the ident pointer, so the ident must outlive the calls; one lock serialises sources.
  static std::mutex mutex;
  static std::string ident;
  int priority = record.type == EventType::Error ? LOG_ERR : record.type == EventType::Warning ? LOG_WARNING : LOG_INFO;
  std::lock_guard lock(mutex);
  if (ident != record.source) {
    closelog();
    ident = record.source;
    openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  }
  syslog(priority, "%s", record.text.c_str());
}

void MemoryEventSink::write(const EventRecord& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<EventRecord> MemoryEventSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

bool MemoryEventSink::contains(EventType type, const std::string& text) const {
  std::lock_guard lock(mutex_);
  for (const auto& record : records_) {
    if (record.type == type && record.text.find(text) != std::string::npos) return true;
  }
  return false;
}

void MemoryEventSink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

namespace {
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return text;
}
}  // namespace

void FileEventSink::write(const EventRecord& record) {
  std::lock_guard lock(mutex_);
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  out << OneLine(record.source) << '\t' << EventTypeName(record.type) << '\t' << OneLine(record.text) << '\n';
}

std::vector<EventRecord> FileEventSink::ReadFile(const std::filesystem::path& file) {
  std::vector<EventRecord> records;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto first = line.find('\t');
    auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    EventRecord record;
    record.source = line.substr(0, first);
    std::string type = line.substr(first + 1, second - first - 1);
    record.type = type == "error" ? EventType::Error : type == "warning" ? EventType::Warning : EventType::Information;
    record.text = line.substr(second + 1);
    records.push_back(std::move(record));
  }
  return records;
}

namespace {
std::mutex defaultSinkMutex;
std::shared_ptr<EventSink>& DefaultSinkSlot() {
  static std::shared_ptr<EventSink> sink = []() -> std::shared_ptr<EventSink> {
    if (const char* file = std::getenv("OV_EVENT_LOG_FILE"); file && *file) {
      return std::make_shared<FileEventSink>(file);
    }
    return std::make_shared<SyslogEventSink>();
  }();
  return sink;
}
}  // namespace

std::shared_ptr<EventSink> DefaultEventSink() {
  std::lock_guard lock(defaultSinkMutex);
  return DefaultSinkSlot();
}

void SetDefaultEventSink(std::shared_ptr<EventSink> sink) {
  std::lock_guard lock(defaultSinkMutex);
  DefaultSinkSlot() = sink ? std::move(sink) : std::make_shared<SyslogEventSink>();
}

EventLog::EventLog(std::string source, std::shared_ptr<EventSink> sink)
    : source_(std::move(source)), sink_(std::move(sink)) {}

void EventLog::setSource(std::string source) { source_ = std::move(source); }

void EventLog::write(EventType type, const std::string& text) const {
  auto sink = sink_ ? sink_ : DefaultEventSink();
  // An event log that cannot be written must never take the service down.
  try {
    sink->write(EventRecord{source_, type, text});
  } catch (...) {}
}

}  // namespace platform::os
