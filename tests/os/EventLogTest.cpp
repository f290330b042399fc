/*
 * Checks that EventLog hands each entry to the sink it was given, tagged with the current source
 * and the event type, that a process-wide default sink can be set and cleared again, and that
 * FileEventSink stores one line per entry which ReadFile parses back into records.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/os/EventLog.h"

namespace fs = std::filesystem;
using namespace platform::os;

TEST(EventLog, EntriesReachTheInjectedSinkWithSourceAndType) {
  auto sink = std::make_shared<MemoryEventSink>();
  EventLog log("Second", sink);
  log.information("OVCloudService started successfully");
  log.error("Error starting OVCloudServer: bind: Address already in use");
  // setSource affects only entries written after it, so the two earlier records keep "Second"
  // while the warning carries "Third".
  log.setSource("Third");
  log.warning("careful");

  auto records = sink->records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].source, "Second");
  EXPECT_EQ(records[0].type, EventType::Information);
  EXPECT_EQ(records[0].text, "OVCloudService started successfully");
  EXPECT_EQ(records[1].type, EventType::Error);
  EXPECT_EQ(records[2].source, "Third");
  EXPECT_EQ(records[2].type, EventType::Warning);
  // contains matches on both type and text, so the same words under Information are not found.
  EXPECT_TRUE(sink->contains(EventType::Error, "Address already in use"));
  EXPECT_FALSE(sink->contains(EventType::Information, "Address already in use"));
}

TEST(EventLog, DefaultSinkCanBeReplacedAndRestored) {
  auto sink = std::make_shared<MemoryEventSink>();
  SetDefaultEventSink(sink);
  EventLog("X").information("to the default");
  // Passing nullptr clears the default, so the next EventLog no longer reaches the memory sink and
  // its record count stays at one.
  SetDefaultEventSink(nullptr);
  EventLog("X").information("to syslog, not the memory sink");
  ASSERT_EQ(sink->records().size(), 1u);
  EXPECT_EQ(sink->records()[0].text, "to the default");
}

TEST(EventLog, FileSinkRoundTripsOneLinePerEntry) {
  // The process id keeps parallel test processes from sharing one file, and remove clears a file
  // left behind by an aborted run.
  fs::path file = fs::temp_directory_path() / ("ov_eventlog_" + std::to_string(::getpid()) + ".txt");
  fs::remove(file);
  {
    EventLog log("Svc", std::make_shared<FileEventSink>(file));
    log.information("line one");
    log.error("two\r\nlines\tand a tab");
  }
  // The file is read only after the inner scope has destroyed the log and its sink.
  auto records = FileEventSink::ReadFile(file);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].source, "Svc");
  EXPECT_EQ(records[0].text, "line one");
  EXPECT_EQ(records[1].type, EventType::Error);
  // A line break in a text must not forge a second entry.
  EXPECT_EQ(records[1].text, "two  lines and a tab");
  fs::remove(file);
}
