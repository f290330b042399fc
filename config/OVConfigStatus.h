// What the main window of the configuration program shows and enables, decided without a window: the service state
// text, the caption, the buttons for a state, the status record read from the running service and the texts of the
// status labels, the connection-test addresses.
#pragma once

#include "common/OVStatusRecord.h"
#include "common/vxVariant.h"

#include <string>
#include <vector>

// "SERVICE_NOT_FOUND" (0) ... "SERVICE_PAUSED" (7).
const char* ServiceStateText(int res);
// "OVCloudserver-Konfiguration", with ': "<name>"' for a service name other than "OVCloudServer".
std::string MainWindowCaption(const std::string& serviceName);
// "OVCloudserver Config", with " - <name>" for a non-empty name.
std::string ApplicationTitle(const std::string& serviceName);

struct TMainButtons {
  bool start = false, stop = false, restart = false, install = false, uninstall = false;
  bool connectionTests = false;  // "Lokal", "Externe IP", "URL"
  bool boldConfig = false, boldInstall = false, boldStart = false;
};
TMainButtons UpdateButtonsState(int res, bool configured);

// Every character after the first "password=" (any case) up to the next ";" or the end becomes "*"; then the same
// for the first "pwd=".
std::string MaskConnectionPassword(const std::string& text);

// The running service's record; a zero record when there is none or it is shorter than the record. Never creates
// the block and never writes to it. When the block is there but this user may not read it, `unreadable` (when
// given) gets the German text that says so, why and what helps; otherwise it is cleared.
TOVWebserverInfo ReadStatusRecord(const std::string& serviceName, std::string* unreadable = nullptr);

// The first address of a list the service publishes (it joins several with line breaks).
std::string FirstAddress(const std::string& addresses);
// "http(s)://<address>:<port>/api/system"; an IPv6 address in brackets; empty without an address.
std::string ConnectionTestUrl(const std::string& address, int port, bool tls);
// The API address followed by "/system" (its path kept, one "/" between); empty without an address.
std::string ApiSystemUrl(const std::string& apiUrl);

enum class TLabelColour { Normal, Red, Green };
struct TLabelText {
  std::string text;
  TLabelColour colour = TLabelColour::Normal;
};
struct TStatusLabels {
  TLabelText ip, version, exename, database, databaseHint, inifile, port, documentRoot, apiUrl, apiKey;
  TLabelText commands, errors, started, received, sent, options, tls, compression, logger;
  bool updateVisible = false;
  std::string updateText;
};
// The separators of the numbers shown, as the program's format settings have them at the moment.
struct TNumberFormat {
  char thousandSeparator = '.';
  char decimalSeparator = ',';
};
// The label texts for the state and record; `now` and the record's times are local date-times (days since
// 1899-12-30); `timeZone` is the display name and abbreviation of the local time zone; `exeDate` the date-time of the
// program file (0 when unknown); counts and byte amounts in `format`; the TLS text names the TLS libraries that this
// program could not load (" [a, b]").
TStatusLabels FormatStatusLabels(const TOVWebserverInfo& record, int res, TDateTimeDays now,
                                 const std::string& timeZone, TDateTimeDays exeDate, const TNumberFormat& format,
                                 const std::vector<std::string>& failedTlsLibraries = {});
// A running service whose record may not be read shows that instead of waiting for a start time that never
// comes: "IP:" says "Status nicht lesbar", "Gestartet:" gives the reason; both red. Other states stay as they are.
void MarkStatusUnreadable(TStatusLabels& labels, int res, const std::string& reason);
// A running service whose settings (`iniFile`, [general] uselogger) switch its file log on while its record says
// logging is off (its day's file cannot be opened) shows ", Protokollierung aus: <reason>" in red, the reason as
// ServiceLogOffReason gives it. Other states and records stay as they are.
void MarkLogOff(TStatusLabels& labels, const TOVWebserverInfo& record, int res, const std::string& iniFile);
// Why the service of `iniFile` cannot write its day's log file, as far as this program can tell from outside:
// its log folder (OVServiceLogFolder) cannot be made, or the account it runs under (OVServiceRunAccount; none
// named: this program's own) may not make or write it; else the settings changed after the start (`started`,
// the record's start time) and wait for a restart; else the service's standard error tells.
std::string ServiceLogOffReason(const std::string& iniFile, TDateTimeDays started);

// The TLS libraries the service loads (OpenSSL's, of the major version both programs are built with).
std::vector<std::string> ServiceTlsLibraries();
// "dd.mm.yyyy hh:nn:ss" / "dd.mm.yyyy" of a local date-time.
std::string FormatLocalDateTime(TDateTimeDays value);
std::string FormatLocalDate(TDateTimeDays value);
// A count with the thousands separator.
std::string FormatThousands(long long value, char thousandSeparator = '.');
