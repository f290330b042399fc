/*
 * Gathers facts about this machine and program into TSystemInfoProviders and turns them into the
 * lines of the system-info page. MachineSystemInfo fills the providers from the running system,
 * while SystemInfoLines only reads them, so any set of providers can be passed in. The web-help
 * part reads the ShowWebHelp flag from the service settings file, lets DecideWebHelp choose and
 * writes 0 back when needed. PlaceWebHelp and PlaceWebHelpBeside compute the help window's
 * rectangle, and the dialog's, from outer sizes and the work area.
 */
#include "config/OVInfo.h"

#include <algorithm>

#include <unistd.h>

#include <filesystem>

#include "common/vxFiles.h"
#include "common/vxIniFile.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "common/vxSysInfo.h"
#include "common/vxTranslate.h"
#include "config/OVConfigStatus.h"
#include "config/OVWebAddresses.h"
#include "platform/base/Text.h"

// The information dialog shows these texts.
constexpr TTextContext kInfoTexts{"TfrmInfoDlg"};

TSystemInfoProviders MachineSystemInfo(const std::string& programName) {
  TSystemInfoProviders p;
  p.envVar = [](const std::string& name) { return GetEnvVar(name); };
  p.programName = programName;
  p.programVersion = GetFileVersionText("", true);
  std::error_code ec;
  // The program's path is the link target of /proc/self/exe; on failure the error code is set and
  // the path stays empty.
  p.programPath = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  // A value of another type in the user's store must not keep the window from opening.
  try {
    // A throw leaves the value that failed, and those read after it, at their defaults.
    p.lastUpdateCheck = ReadRegUserParam("General", "LastUpdateCheck", TVariant(0.0)).AsDouble();
    p.nextUpdateCheck = ReadRegUserParam("General", "NextUpdateCheck", TVariant(0.0)).AsDouble();
    p.updateCheckActive = ReadRegUserParam("General", "UpdateCheckActive", TVariant(false)).AsBoolean();
  } catch (const std::exception&) {}
  p.formatDate = [](double days) { return FormatLocalDateTime(days); };
  p.systemVersion = GetSystemVersionText();
  p.languageName = GetSystemLanguageName();
  p.languageCode = GetSystemLanguageCode();
  p.wow64 = IsWow64();
  p.remoteControlled = IsRemoteControlled() != 0;
  p.terminalSession = IsRemoteSession();
  p.userName = GetWindowsUserName();
  p.adminState = GetAdminState();
  p.programFolderWritable = !IsFolderNotWritable(std::filesystem::path(p.programPath).parent_path().string());
  return p;
}

std::vector<std::string> SystemInfoLines(const TSystemInfoProviders& p) {
  std::vector<std::string> lines;
  // Both lambdas tolerate providers left empty: a missing environment function gives "", and a
  // missing date formatter falls back to the plain number.
  auto env = [&p](const char* name) { return p.envVar ? p.envVar(name) : std::string(); };
  auto detail = [&lines](const char* label, const std::string& value) {
    lines.push_back("  " + kInfoTexts(label) + " " + value);
  };
  const std::string serial = env("U3_DEVICE_SERIAL");
  // The U3 section appears only when the device serial variable is set.
  if (!serial.empty()) {
    lines.push_back("U3");
    detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Hersteller:"), env("U3_DEVICE_VENDOR") + " - " + env("U3_DEVICE_PRODUCT"));
    detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Stick-ID:"), serial);
    detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Version:"), env("U3_ENV_VERSION"));
    lines.push_back(" ");
  }
  lines.push_back(kInfoTexts("PROGRAMM"));
  detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Programmname:"), p.programName);
  detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Programmversion:"), p.programVersion);
  detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Programmpfad:"), p.programPath);
  auto date = [&p](double d) { return p.formatDate ? p.formatDate(d) : std::to_string(d); };
  // Dates of 0 or less count as never; the next check is also shown only while checking is active.
  if (p.lastUpdateCheck > 0) detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Letzter Updatecheck:"), date(p.lastUpdateCheck));
  if (p.nextUpdateCheck > 0 && p.updateCheckActive)
    detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Nächster Updatecheck:"), date(p.nextUpdateCheck));
  lines.push_back("  ");
  lines.push_back(kInfoTexts("SYSTEMINFO"));
  lines.push_back("  " + p.systemVersion);
  detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Betriebssystemsprache:"), p.languageName + " (" + p.languageCode + ")");
  if (p.wow64) lines.push_back("  " + kInfoTexts("WOW64 aktiv (64bit Windows)"));
  if (p.remoteControlled) lines.push_back("  " + kInfoTexts("Windows-Fernsteuerung aktiv"));
  if (p.terminalSession) lines.push_back("  " + kInfoTexts("Terminalserversession aktiv"));
  detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Benutzername:"), p.userName);
  static const char* const kRights[] = {OV_TRANSLATE_NOOP("TfrmInfoDlg", "Benutzer (Eingeschränkt)"),
                                        OV_TRANSLATE_NOOP("TfrmInfoDlg", "Administrator (Eingeschränkt)"),
                                        OV_TRANSLATE_NOOP("TfrmInfoDlg", "Administrator (Uneingeschränkt)")};
  // An out-of-range state is shown as a plain user, index 0.
  const int state = p.adminState < 0 || p.adminState > 2 ? 0 : p.adminState;
  lines.push_back("  " + kInfoTexts("Benutzerrechte:") + " " + kInfoTexts(kRights[state]));
  detail(OV_TRANSLATE_NOOP("TfrmInfoDlg", "Schreibrechte in Programmverzeichnis:"),
         p.programFolderWritable ? kInfoTexts("vorhanden") : kInfoTexts("nicht vorhanden"));
  return lines;
}

std::string HistoryFileName(const std::string& programFolder) {
  return (std::filesystem::path(programFolder) / "History.txt").string();
}

bool IsWebAddress(const std::string& url) {
  if (url.find_first_of(" \t\r\n") != std::string::npos) return false;
  for (const char* scheme : {"http://", "https://"})
    if (platform::startsWithNoCase(url, scheme) && url.size() > std::char_traits<char>::length(scheme)) return true;
  return false;
}

TWebHelpDecision DecideWebHelp(int storedFlag, bool onlyOnce, const std::string& address) {
  TWebHelpDecision d;
  // With onlyOnce the help appears only while the stored flag is 1: flag 0 shows nothing, flag 0
  // without onlyOnce shows the help and writes nothing, and flag 1 or 2 shows it and asks for 0 to
  // be written.
  if (storedFlag != 1 && onlyOnce) return d;
  const std::string url = address.empty() ? OVWebAddresses().ManualPage("quick-start.htm") : address;
  d.show = true;
  // An address that fails IsWebAddress still shows the help, but with no URL.
  d.url = IsWebAddress(url) ? url : std::string();
  d.writeFlag = storedFlag != 0;  // the file is written only when the value changes
  return d;
}

TRect PlaceWebHelp(const TRect& dialog, const TRect& helpSize, const TRect& workArea) {
  TRect r{dialog.left - helpSize.width, dialog.top, helpSize.width, helpSize.height};
  // The right side is taken without checking the work area's right edge; PlaceWebHelpBeside
  // handles that.
  if (r.left < workArea.left) r.left = dialog.left + dialog.width;
  return r;
}

TWebHelpPlacement PlaceWebHelpBeside(const TRect& dialog, const TRect& helpSize, const TRect& workArea, int minWidth) {
  TWebHelpPlacement p{PlaceWebHelp(dialog, helpSize, workArea), dialog};
  p.help.height = std::min(p.help.height, workArea.height);
  const int workRight = workArea.left + workArea.width;
  const int roomLeft = dialog.left - workArea.left;
  const int roomRight = workRight - (dialog.left + dialog.width);
  // The side the help window takes by itself first, then the other: narrowed to the room there while that is wide
  // enough.
  const bool leftFirst = p.help.left < dialog.left;
  for (const bool left : {leftFirst, !leftFirst}) {
    const int room = left ? roomLeft : roomRight;
    // A side qualifies when it has the smaller of minWidth and the help's width. Dialog left 100,
    // width 600, help 500, work area 0..1920: the left place starts at -400, so the right is tried
    // first, and 1220 pixels of room give width 500 at 700.
    if (room < std::min(minWidth, helpSize.width)) continue;
    p.help.width = std::min(helpSize.width, room);
    p.help.left = left ? dialog.left - p.help.width : dialog.left + dialog.width;
    return p;
  }
  // The fallback for work area 0..1024, dialog at 200 with width 800, help 600, minWidth 300: the
  // help gets width 300 at 0, and the dialog moves to 224, overlapping the help by 76 pixels on
  // its left edge.
  p.help.width = std::min({helpSize.width, std::max(minWidth, workArea.width - dialog.width), workArea.width});
  p.help.left = workArea.left;
  p.dialog.left = std::max(workArea.left, std::min(workArea.left + p.help.width, workRight - dialog.width));
  return p;
}

TWebHelpDecision WebHelpFromSettings(const std::string& serviceIniFile, bool onlyOnce, const std::string& address,
                                     std::string* writeError) {
  if (writeError) writeError->clear();
  TMemIniFile ini;
  int flag = 1;
  // A settings file the program refuses (run as root, others may write it) is neither read nor written; the start
  // said why.
  if (!AcceptSettingsFileAsRoot(serviceIniFile)) {
    TWebHelpDecision d = DecideWebHelp(flag, onlyOnce, address);
    d.writeFlag = false;
    return d;
  }
  try {
    ini.LoadFromFile(serviceIniFile);
    // The flag defaults to "1" when missing; atoi turns non-numeric text into 0.
    flag = std::atoi(ini.ReadString("General", "ShowWebHelp", "1").c_str());
  } catch (const std::exception& e) {
    // Unreadable: show the help; writing is not attempted over a file we could not read.
    TWebHelpDecision d = DecideWebHelp(1, onlyOnce, address);
    d.writeFlag = false;
    if (writeError) *writeError = ShownMessage(e);
    return d;
  }
  TWebHelpDecision d = DecideWebHelp(flag, onlyOnce, address);
  if (d.writeFlag) {
    try {
      ini.WriteString("General", "ShowWebHelp", "0");
      // The whole loaded file is saved again with only the flag changed; a failure is reported but
      // does not change the decision.
      ini.SaveToFile(serviceIniFile);
    } catch (const std::exception& e) {
      if (writeError) *writeError = ShownMessage(e);
    }
  }
  return d;
}
