#include "server/status/OVCloudStatus.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <condition_variable>

#include "platform/base/Text.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVLog.h"
#include "server/core/datefunc.h"
#include "server/status/OVStatusMapping.h"

namespace {

std::atomic<std::shared_ptr<TOVCloudStatus>> theStatus;

// The first dotted IPv4-like address in the text ("\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}"); empty when none.
std::string FirstIPv4(const std::string& text) {
  struct Pattern {
    pcre2_code* code = nullptr;
    Pattern() {
      int error = 0;
      PCRE2_SIZE offset = 0;
      code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"), PCRE2_ZERO_TERMINATED,
                           0, &error, &offset, nullptr);
    }
    ~Pattern() { pcre2_code_free(code); }
  };
  static const Pattern pattern;  // a compiled pattern may be used by many threads at once
  if (!pattern.code) return {};
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(pattern.code, nullptr);
  if (!match) return {};
  std::string found;
  if (pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match, nullptr) > 0) {
    PCRE2_SIZE* range = pcre2_get_ovector_pointer(match);
    found = text.substr(range[0], range[1] - range[0]);
  }
  pcre2_match_data_free(match);
  return found.substr(0, 20);
}

// Lines ended by CR LF, LF or CR.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The text from `start` up to the next double quote; empty when start lies past the end or no quote follows.
std::string UpToQuote(const std::string& line, std::size_t start) {
  if (start > line.size()) return {};
  std::size_t end = line.find('"', start);
  return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

}  // namespace

TOVCloudStatus::TOVCloudStatus(TOVStatusConfiguration config) : config_(std::move(config)) {
  OVMMFSetGroup(config_.SharedMemoryGroup);
}

TOVCloudStatus::~TOVCloudStatus() { MMFClose(); }

void TOVCloudStatus::CountCommand(std::size_t bytesReceived, std::size_t bytesSent) {
  // Two's-complement wrap-around, as the 32-bit fields of the record have it.
  commandCount_.fetch_add(1);
  bytesReceived_.fetch_add(static_cast<std::int32_t>(static_cast<std::uint32_t>(bytesReceived)));
  bytesSent_.fetch_add(static_cast<std::int32_t>(static_cast<std::uint32_t>(bytesSent)));
}

void TOVCloudStatus::CheckExternalIP(std::stop_token stop) {
  {
    std::lock_guard lock(mutex_);
    externalIP_.clear();
  }
  std::string body;
  if (!OVHttpGet(config_.ExternalIPUrl, body, stop, config_.Http)) return;
  std::string address = FirstIPv4(body);
  if (address.empty()) return;
  std::lock_guard lock(mutex_);
  externalIP_ = address;
  dateTimeExternalIPCheck_ = OVNow().toDays();
}

void TOVCloudStatus::CheckUpdate(std::stop_token stop) {
  std::string body;
  if (!OVHttpGet(config_.UpdateUrl, body, stop, config_.Http)) return;
  TOVUpdateInfo info = UpdateInfo();
  ParseUpdateInfo(SplitLines(body), info);
  std::lock_guard lock(mutex_);
  update_ = std::move(info);
}

std::string TOVCloudStatus::ExtractMetaContent(const std::string& line) {
  std::size_t at = line.find("CONTENT=");
  return at == std::string::npos ? std::string() : UpToQuote(line, at + 9);
}

void TOVCloudStatus::ParseUpdateInfo(const std::vector<std::string>& lines, TOVUpdateInfo& info) {
  for (const std::string& line : lines) {
    std::string upper = line;
    // ASCII only, so positions in the upper-case copy are positions in the line.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    std::size_t at = upper.find("META HTTP-EQUIV");
    if (at == std::string::npos) continue;
    // Past the 15 letters and the blank, the equals sign and the opening quote.
    std::string name = UpToQuote(line, at + 17);
    if (name == "dfs-version") {
      info.Version = ExtractMetaContent(line);
    } else if (name == "dfs-versiondate") {
      try {
        info.VersionDate = ParseGermanDateTime(ExtractMetaContent(line)).toDays();
      } catch (const std::exception&) {}
    } else if (name == "dfs-patchlevel") {
      info.Patchlevel = platform::parseInteger<std::int32_t>(ExtractMetaContent(line)).value_or(0);
    }
  }
}

std::string TOVCloudStatus::ExternalIP() const {
  std::lock_guard lock(mutex_);
  return externalIP_;
}

double TOVCloudStatus::DateTimeExternalIPCheck() const {
  std::lock_guard lock(mutex_);
  return dateTimeExternalIPCheck_;
}

TOVUpdateInfo TOVCloudStatus::UpdateInfo() const {
  std::lock_guard lock(mutex_);
  return update_;
}

TOVUpdateCheckValues TOVCloudStatus::UpdateCheckValues() const {
  std::lock_guard lock(mutex_);
  return {update_.Version, update_.VersionDate};
}

TOVWebserverInfo TOVCloudStatus::BuildStatus() const {
  const TOVStatusConfiguration& c = config_;
  TOVWebserverInfo r;
  r.DateTimeCreated = OVNow().toDays();
  r.Exename = c.Exename;
  r.Version = c.Version;
  r.IP = c.IP;
  r.DocumentRoot = c.DocumentRoot;
  r.UseIntegratedWebserver = c.UseIntegratedWebserver;
  r.Port = c.Port;
  r.CommandCount = commandCount_.load();
  r.ErrorCount = errorCount_.load();
  r.BytesReceived = bytesReceived_.load();
  r.BytesSent = bytesSent_.load();
  r.DateTimeStarted = c.DateTimeStarted;
  // TLS shows what the server speaks (sslactive exactly 1). The desktop program reads the compression bit as
  // always set and WebserverUseSSL as never set.
  // Logging is on only while the day's file is written: a log switched on whose file cannot be opened is off.
  r.Options = OVStatusOptions(c.useauthorization, c.UseLogger && !OVIsFileLogOff(), c.UseSSL);
  r.DatabaseInifile = c.DatabaseInifile;
  r.Database = c.Database;
  r.ApiUrl = c.ApiUrl;
  r.APIKey = c.ApiKey;
  r.useApiKey = c.useApiKey;
  r.PatchlevelApplication = kOVPatchlevelApplication;
  r.PatchlevelDatabase = c.PatchlevelDatabase;
  r.REST_API_LEVEL = c.REST_API_LEVEL;
  std::lock_guard lock(mutex_);
  r.ExternalIP = externalIP_;
  r.DateTimeExternalIPCheck = dateTimeExternalIPCheck_;
  r.VersionAvailable = update_.Version;
  r.VersionDateAvailable = update_.VersionDate;
  r.VersionPLAvailable = update_.Patchlevel;
  return r;
}

bool TOVCloudStatus::MMFWriteStatus() {
  TOVWebserverInfo record = BuildStatus();
  return OVMMFWrite(record, config_.ServiceName);
}

void TOVCloudStatus::MMFClose() { OVMMFClose(); }

std::shared_ptr<TOVCloudStatus> OVCloudStatus() { return theStatus.load(); }

void OVSetCloudStatus(std::shared_ptr<TOVCloudStatus> status) { theStatus.store(std::move(status)); }

TOVCheckStatusThread::TOVCheckStatusThread(std::shared_ptr<TOVCloudStatus> status) : status_(std::move(status)) {}

TOVCheckStatusThread::~TOVCheckStatusThread() { Stop(); }

void TOVCheckStatusThread::Start() {
  if (thread_.joinable()) return;
  // Published before the start returns, so that whoever is told the service is ready finds its record; the first
  // checks, which may take their time-outs, come on the thread.
  status_->MMFWriteStatus();
  thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TOVCheckStatusThread::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void TOVCheckStatusThread::Execute(std::stop_token stop) {
  TOVCloudStatus& status = *status_;
  const TOVStatusConfiguration& config = status.Config();
  const int ipInterval = config.CheckIPInterval;
  const int updateInterval = config.CheckUpdateInterval;
  std::mutex mutex;
  std::condition_variable_any wake;

  if (ipInterval >= 0 && status.ExternalIP().empty()) status.CheckExternalIP(stop);
  if (updateInterval >= 0) status.CheckUpdate(stop);

  int ipCounter = 0;
  int updateCounter = 0;
  while (!stop.stop_requested()) {
    passes_.fetch_add(1);
    ++ipCounter;
    ++updateCounter;
    if ((ipInterval >= 0 && ipCounter < 10 && status.ExternalIP().empty()) ||
        (ipInterval > 0 && ipCounter >= ipInterval)) {
      status.CheckExternalIP(stop);
      ipCounter = 0;
    }
    if (updateInterval > 0 && updateCounter >= updateInterval) {
      status.CheckUpdate(stop);
      updateCounter = 0;
    }
    status.MMFWriteStatus();
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, config.PassPeriod, [] { return false; });
  }
}
