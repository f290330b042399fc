/*
 * Turns the service state code and the status record that the running service publishes in shared
 * memory into what the main window shows: caption, button states and label texts. ReadStatusRecord
 * opens the record read-only and decodes it, and FormatStatusLabels builds every label from that
 * record, the state code and the number format. MarkStatusUnreadable and MarkLogOff then overwrite
 * some of those labels, so they must run after FormatStatusLabels. States 4 to 7 count as a
 * service whose record is shown; any other state gives "-" labels. Date-times are day counts whose
 * fraction is the time of day.
 */
#include "config/OVConfigStatus.h"

#include "platform/base/Calendar.h"
#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"
#include "common/vxFiles.h"
#include "common/vxString.h"
#include "common/vxTranslate.h"
#include "platform/os/SharedMemory.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/opensslv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

// The main window shows these texts.
constexpr TTextContext kStatusTexts{"TfrmMainOVCloudServiceConfig"};

const char* ServiceStateText(int res) {
  static const char* const texts[] = {"SERVICE_NOT_FOUND",     "SERVICE_STOPPED", "SERVICE_START_PENDING",
                                      "SERVICE_STOP_PENDING",  "SERVICE_RUNNING", "SERVICE_CONTINUE_PENDING",
                                      "SERVICE_PAUSE_PENDING", "SERVICE_PAUSED"};
  // Codes outside 0..7, such as -1 or 8, fall back to the "SERVICE_NOT_FOUND" text.
  return res >= 0 && res <= 7 ? texts[res] : texts[0];
}

std::string MainWindowCaption(const std::string& serviceName) {
  std::string caption = kStatusTexts("OVCloudserver-Konfiguration");
  if (serviceName != "OVCloudServer") caption += ": \"" + serviceName + "\"";
  return caption;
}

std::string ApplicationTitle(const std::string& serviceName) {
  return serviceName.empty() ? "OVCloudserver Config" : "OVCloudserver Config - " + serviceName;
}

// By the state table, 1 is stopped, 4 running and 7 paused. Install needs a state of 0 or below
// plus a configuration. Bold marks the next step: configure when unconfigured, else install when
// possible, else start.
TMainButtons UpdateButtonsState(int res, bool configured) {
  TMainButtons b;
  b.start = res == 1 || res == 7;
  b.stop = res == 4 || res == 7;
  b.restart = b.stop;
  b.install = res <= 0 && configured;
  b.uninstall = res == 1 || res == 7;
  b.connectionTests = b.stop;
  b.boldConfig = !configured;
  b.boldInstall = configured && b.install;
  b.boldStart = configured && b.start;
  return b;
}

std::string MaskConnectionPassword(const std::string& text) {
  std::string masked = text;
  // Each key is looked up in a fresh lowercased copy, so it matches in any case while the original
  // is masked. Only the first hit of each key is masked: "Server=x;PWD=abc;User=u" becomes
  // "Server=x;PWD=***;User=u".
  for (const char* key : {"password=", "pwd="}) {
    std::string lower = AnsiLowerCase(masked);
    auto at = lower.find(key);
    if (at == std::string::npos) continue;
    for (size_t i = at + std::char_traits<char>::length(key); i < masked.size() && masked[i] != ';'; ++i)
      masked[i] = '*';
  }
  return masked;
}

TOVWebserverInfo ReadStatusRecord(const std::string& serviceName, std::string* unreadable) {
  if (unreadable) unreadable->clear();
  const std::string name = OVStatusSharedMemoryName(serviceName);
  try {
    // Opening only for reading with the record's size means this program never creates or changes
    // the service's block.
    auto block = platform::os::SharedMemory::OpenReadOnly(name, kOVWebserverInfoSize);
    return OVDecodeWebserverInfo(static_cast<const unsigned char*>(block.Data()));
  } catch (const platform::os::SharedMemoryError& e) {
    // Only a refused access gets an explanation, naming the owner group when one is found. Any
    // other error leaves the text cleared and returns a zero record like a missing block.
    if (unreadable && (e.code() == EACCES || e.code() == EPERM)) {
      const std::string group = platform::os::SharedMemory::OwnerGroup(name);
      *unreadable = WithArgs(
          group.empty()
              ? kStatusTexts(
                    "Der Status des Dienstes kann nicht gelesen werden: Ihr Benutzerkonto hat kein Leserecht auf den "
                    "Statusbereich \"%1\". Abhilfe: das Benutzerkonto in diese Gruppe aufnehmen oder in der "
                    "Konfigurationsdatei des Dienstes unter [general] statusgroup eine Gruppe des Benutzerkontos "
                    "eintragen und den Dienst neu starten.")
              : kStatusTexts(
                    "Der Status des Dienstes kann nicht gelesen werden: Ihr Benutzerkonto hat kein Leserecht auf den "
                    "Statusbereich \"%1\" (Gruppe \"%2\"). Abhilfe: das Benutzerkonto in diese Gruppe aufnehmen "
                    "oder in der Konfigurationsdatei des Dienstes unter [general] statusgroup eine Gruppe des "
                    "Benutzerkontos eintragen und den Dienst neu starten."),
          {name, group});
    }
    return {};
  } catch (const std::exception&) {
    return {};
  }
}

void MarkStatusUnreadable(TStatusLabels& labels, int res, const std::string& reason) {
  // Acts only for states 4 to 7 with a reason, replacing the "Bitte warten ..." that a zero record
  // gives those labels.
  if (reason.empty() || res < 4 || res > 7) return;
  labels.ip = {kStatusTexts("Status nicht lesbar"), TLabelColour::Red};
  labels.started = {reason, TLabelColour::Red};
}

namespace {

// Whether `account` (empty: this program's own) may make and remove entries in the folder, by the folder's
// owner, group and mode as the kernel decides it (root may always).
bool AccountMayWriteIn(const std::filesystem::path& folder, const std::string& account) {
  // With no account named, access() answers for this process itself.
  if (account.empty()) return ::access(folder.c_str(), W_OK | X_OK) == 0;
  const passwd* user = ::getpwnam(account.c_str());
  // An account that is not there cannot start the service at all: nothing to say about its log.
  if (!user || user->pw_uid == 0) return true;
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  // Making or removing entries needs both the write and the search bit of the class that applies.
  const auto allows = [&](mode_t write, mode_t search) { return (info.st_mode & write) && (info.st_mode & search); };
  // The kernel's order is kept: owner bits when the uid matches, else group bits for the primary
  // or any supplementary group, else the bits for others.
  if (info.st_uid == uid) return allows(S_IWUSR, S_IXUSR);
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // With more than 64 groups getgrouplist fails and sets count to the number needed, so the list
  // is enlarged and read again.
  if (::getgrouplist(account.c_str(), gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    ::getgrouplist(account.c_str(), gid, groups.data(), &count);
  }
  // A negative count would turn into a huge size, so it is clamped to zero before resizing.
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  if (info.st_gid == gid || std::find(groups.begin(), groups.end(), info.st_gid) != groups.end())
    return allows(S_IWGRP, S_IXGRP);
  return allows(S_IWOTH, S_IXOTH);
}

}  // namespace

std::string ServiceLogOffReason(const std::string& iniFile, TDateTimeDays started) {
  namespace fs = std::filesystem;
  const fs::path folder = OVServiceLogFolder(iniFile);
  const std::string account = OVServiceRunAccount(iniFile);
  // The service makes a missing folder with the folders above it: the nearest one there decides.
  fs::path existing = folder;
  std::error_code ec;
  while (!fs::exists(existing, ec) && existing.has_relative_path()) existing = existing.parent_path();
  // A file standing where a folder of the path should be means the folder can never be made,
  // whoever asks.
  if (!fs::is_directory(existing, ec))
    return WithArgs(kStatusTexts("das Protokollverzeichnis \"%1\" kann nicht angelegt werden: \"%2\" ist kein "
                                 "Verzeichnis"),
                    {folder.string(), existing.string()});
  if (!AccountMayWriteIn(existing, account)) {
    // When the nearest existing folder is an ancestor, the log folder itself is missing and would
    // have to be created there.
    if (existing != folder)
      return account.empty()
                 ? WithArgs(kStatusTexts("das Protokollverzeichnis \"%1\" fehlt und darf nicht angelegt werden"),
                            {folder.string()})
                 : WithArgs(kStatusTexts("das Protokollverzeichnis \"%1\" fehlt und das Dienstkonto \"%2\" darf es "
                                         "nicht anlegen"),
                            {folder.string(), account});
    return account.empty()
               ? WithArgs(kStatusTexts("in das Protokollverzeichnis \"%1\" darf nicht geschrieben werden"),
                          {folder.string()})
               : WithArgs(kStatusTexts("das Dienstkonto \"%2\" darf nicht in das Protokollverzeichnis \"%1\" "
                                       "schreiben"),
                          {folder.string(), account});
  }
  // A settings file newer than the recorded start means the service still runs with the old
  // settings; without a start time this case is skipped.
  if (started > 0 && FileDateTime(iniFile) > started)
    return kStatusTexts("die Einstellung wurde nach dem Start des Dienstes geändert, bitte den Dienst neu starten");
  return kStatusTexts("die Protokolldatei kann nicht geöffnet werden (siehe Fehlerausgabe des Dienstes)");
}

void MarkLogOff(TStatusLabels& labels, const TOVWebserverInfo& record, int res, const std::string& iniFile) {
  // Only a service that runs or is paused, has a start time and reports its logger off needs an
  // explanation.
  if (res < 4 || res > 7 || record.DateTimeStarted <= 0 || (record.Options & ovsoLogger)) return;
  TOVServiceSettings settings(TOVSettingsReader::Config, std::filesystem::path(iniFile).parent_path().string());
  settings.Load(iniFile);
  // When the settings do not ask for a file log, logging off is expected and nothing is marked.
  if (settings.Integer(TOVSetting::General_UseLogger) != 1) return;
  labels.logger = {
      ", " + kStatusTexts("Protokollierung aus") + ": " + ServiceLogOffReason(iniFile, record.DateTimeStarted),
      TLabelColour::Red};
}

std::string FirstAddress(const std::string& addresses) {
  // Without a line break npos makes substr take the whole string.
  auto end = addresses.find_first_of("\r\n");
  return Trim(addresses.substr(0, end));
}

std::string ConnectionTestUrl(const std::string& address, int port, bool tls) {
  std::string host = FirstAddress(address);
  if (host.empty()) return {};
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port) + "/api/system";
}

std::string ApiSystemUrl(const std::string& apiUrl) {
  std::string url = Trim(apiUrl);
  if (url.empty()) return {};
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/system";
}

std::string FormatLocalDate(TDateTimeDays value) {
  // floor drops the time of day, so 45000.75 gives the date of day 45000.
  auto date = CivilFromDayNumber(static_cast<std::int64_t>(std::floor(value)));
  char day[16], month[16], year[24];
  std::snprintf(day, sizeof day, "%02d", date.day);
  std::snprintf(month, sizeof month, "%02d", date.month);
  std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(date.year));
  // The language's order and separators: "dd", "mm" and "yyyy" in the pattern stand for the parts.
  std::string text = kStatusTexts("dd.mm.yyyy");
  // Each token is replaced once in the translated pattern; a pattern without a token leaves that
  // part out.
  for (const auto& [token, part] : {std::pair<std::string, const char*>{"yyyy", year}, {"mm", month}, {"dd", day}})
    if (const std::size_t at = text.find(token); at != std::string::npos) text.replace(at, token.size(), part);
  return text;
}

std::string FormatLocalDateTime(TDateTimeDays value) {
  double day = std::floor(value);
  // Rounding can reach a full day, as with a fraction of 0.999999, so 86400 seconds carry into the
  // next date. 45000.5 gives 43200 seconds, " 12:00:00".
  long long seconds = std::llround((value - day) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;
  }
  char time[64];
  std::snprintf(time, sizeof time, " %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return FormatLocalDate(day) + time;
}

std::string FormatThousands(long long value, char thousandSeparator) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that starts a group of three counted from the right:
    // 1234567 with '.' gives "1.234.567", and -1000 gives "-1.000".
    if (i && (digits.size() - i) % 3 == 0) out += thousandSeparator;
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

TStatusLabels FormatStatusLabels(const TOVWebserverInfo& r, int res, TDateTimeDays now, const std::string& timeZone,
                                 TDateTimeDays exeDate, const TNumberFormat& format,
                                 const std::vector<std::string>& failedTlsLibraries) {
  TStatusLabels l;
  // Labels outside this list, such as tls, logger and documentRoot, stay empty.
  if (res < 4 || res > 7) {
    for (TLabelText* t : {&l.ip, &l.version, &l.exename, &l.database, &l.inifile, &l.apiUrl, &l.apiKey, &l.port,
                          &l.commands, &l.errors, &l.started, &l.received, &l.sent, &l.options})
      t->text = "-";
    return l;
  }
  // Days are counted inclusively by calendar date: a start at 23:00 on day 45000 seen on day 45001
  // gives 2, and a clock behind the start is clamped to 1.
  long long days =
      r.DateTimeStarted > 0 ? static_cast<long long>(std::floor(now) - std::floor(r.DateTimeStarted)) + 1 : 1;
  if (days < 1) days = 1;
  // A zero start time means the service has not yet filled its record.
  if (r.DateTimeStarted == 0) {
    l.ip.text = kStatusTexts("Bitte warten ...");
  } else {
    l.ip.text = r.IP == "0.0.0.0" ? kStatusTexts("Auto") : r.IP;
    if (!r.ExternalIP.empty()) l.ip.text += " (" + kStatusTexts("Extern") + ": " + r.ExternalIP + ")";
  }
  // The version line is only built when the record names a program file.
  if (!r.Exename.empty()) {
    l.version.text = WithArgs(kStatusTexts("%1 | Patchlevel %2 | REST-API-Level %3 | Erstellt: %4"),
                              {r.Version, std::to_string(r.PatchlevelApplication), std::to_string(r.REST_API_LEVEL),
                               FormatLocalDateTime(exeDate)});
  }
  l.exename.text = r.Exename;
  std::string masked = MaskConnectionPassword(r.Database);
  l.databaseHint.text = masked;
  std::string oneLine;
  // The tooltip keeps the lines; the label joins them with ';', CRLF counting as one break, so
  // "a\r\nb\nc" becomes "a;b;c".
  for (size_t i = 0; i < masked.size(); ++i) {
    if (masked[i] == '\r' && i + 1 < masked.size() && masked[i + 1] == '\n') ++i;
    oneLine += masked[i] == '\r' || masked[i] == '\n' ? ';' : masked[i];
  }
  l.database.text = oneLine;
  l.inifile.text = r.DatabaseInifile;
  l.port.text = std::to_string(r.Port);
  l.documentRoot.text =
      "[" + (r.UseIntegratedWebserver ? kStatusTexts("Integriert") : kStatusTexts("Extern")) + "] " + r.DocumentRoot;
  l.apiUrl.text = r.ApiUrl;
  l.apiKey.text = r.useApiKey ? "[" + kStatusTexts("Aktiv") + "] " + r.APIKey : "[" + kStatusTexts("Aus") + "]";
  l.commands.text = FormatThousands(r.CommandCount, format.thousandSeparator);
  if (r.DateTimeLastCommand != 0) l.commands.text += "  (" + FormatLocalDateTime(r.DateTimeLastCommand) + ")";
  l.errors.text = FormatThousands(r.ErrorCount, format.thousandSeparator);
  if (r.DateTimeLastError != 0) l.errors.text += "  (" + FormatLocalDateTime(r.DateTimeLastError) + ")";
  l.errors.colour = r.ErrorCount >= 1 ? TLabelColour::Red : TLabelColour::Normal;
  if (r.DateTimeStarted != 0)
    l.started.text = FormatLocalDateTime(r.DateTimeStarted) + " (\"" + timeZone + "\")";
  else
    l.started.text = kStatusTexts("Bitte warten ...");
  // Traffic, options, TLS, compression and logger labels are only filled once a start time is
  // there.
  if (r.DateTimeStarted > 0) {
    const char decimal = format.decimalSeparator;
    // Amounts below a kilobyte carry the language's word for bytes.
    auto BytesToStr = [](std::int64_t bytes, char decimalSeparator) {
      return bytes < 1024 ? std::to_string(bytes) + " " + kStatusTexts("Byte") : ::BytesToStr(bytes, decimalSeparator);
    };
    const std::string perDay = "/" + kStatusTexts("Tag") + ")";
    l.received.text =
        BytesToStr(r.BytesReceived, decimal) + " (" + BytesToStr(r.BytesReceived / days, decimal) + perDay;
    l.sent.text = BytesToStr(r.BytesSent, decimal) + " (" + BytesToStr(r.BytesSent / days, decimal) + perDay;
    // A record without the authorization flag gets a red warning.
    if (r.Options & ovsoAuthorization) {
      l.options.text = "";
    } else {
      l.options = {kStatusTexts("LOGIN INAKTIV!"), TLabelColour::Red};
    }
    l.tls = r.Options & ovsoTLS ? TLabelText{kStatusTexts("SSL aktiv"), TLabelColour::Green}
                                : TLabelText{kStatusTexts("SSL INAKTIV!"), TLabelColour::Red};
    if (!failedTlsLibraries.empty()) {
      std::string names;
      for (const std::string& name : failedTlsLibraries) names += (names.empty() ? "" : ", ") + name;
      l.tls.text += " [" + names + "]";
    }
    if (r.Options & ovsoCompression) l.compression.text = ", " + kStatusTexts("Komprimierung aktiv");
    // Active file logging is also shown in red.
    if (r.Options & ovsoLogger) l.logger = {", " + kStatusTexts("Protokollierung aktiv"), TLabelColour::Red};
  }
  if (!r.VersionAvailable.empty() && IsVersionNewer(r.VersionAvailable, r.Version, true, true)) {
    l.updateVisible = true;
    l.updateText =
        kStatusTexts("Es ist eine neuere Programmversion verfügbar.") + " " +
        WithArgs(kStatusTexts("v%1 (PL%2) vom %3"),
                 {r.VersionAvailable, std::to_string(r.VersionPLAvailable), FormatLocalDate(r.VersionDateAvailable)});
  }
  return l;
}

std::vector<std::string> ServiceTlsLibraries() {
  // The major version comes from the OpenSSL headers at build time: with 3 the names are
  // "libssl.so.3" and "libcrypto.so.3".
  const std::string version = std::to_string(OPENSSL_VERSION_MAJOR);
  return {"libssl.so." + version, "libcrypto.so." + version};
}
