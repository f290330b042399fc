#pragma once
// What the info window and the web-help window show and decide, without Qt.

#include <functional>
#include <string>
#include <vector>

// Everything the "Systeminfo" page reports, each as a function so that tests put in their own machine.
struct TSystemInfoProviders {
  std::function<std::string(const std::string&)> envVar;  // "" when unset
  std::string programName;                                // the application title
  std::string programVersion;                             // the program file's version text
  std::string programPath;
  double lastUpdateCheck = 0;  // per-user [General] values (dates as days)
  double nextUpdateCheck = 0;
  bool updateCheckActive = false;
  std::function<std::string(double)> formatDate;
  std::string systemVersion;  // OS name, version, kernel
  std::string languageName, languageCode;
  bool wow64 = false;
  bool remoteControlled = false;
  bool terminalSession = false;
  std::string userName;
  int adminState = 0;  // 0 user, 1 admin restricted, 2 admin unrestricted
  bool programFolderWritable = false;
};

// The providers of this machine and program.
TSystemInfoProviders MachineSystemInfo(const std::string& programName);

// The lines of the "Systeminfo" page.
std::vector<std::string> SystemInfoLines(const TSystemInfoProviders& p);

// The info window shows "Historie" only with this file beside the program.
std::string HistoryFileName(const std::string& programFolder);

// Decides whether the quick-start help is shown and what the service settings file needs.
struct TWebHelpDecision {
  bool show = false;
  std::string url;         // empty when not shown or not an http/https address
  bool writeFlag = false;  // [General] ShowWebHelp must become 0
};
// `storedFlag`: [General] ShowWebHelp of the service settings file (1 when missing); an empty address is the
// manual's page "quick-start.htm" (OVWebAddresses).
TWebHelpDecision DecideWebHelp(int storedFlag, bool onlyOnce, const std::string& address);

// Only http and https addresses are handed to the browser.
bool IsWebAddress(const std::string& url);

struct TRect {
  int left = 0, top = 0, width = 0, height = 0;
};
// The help window at the dialog's top, left of it; right of it when the left place starts left of the work area.
TRect PlaceWebHelp(const TRect& dialog, const TRect& helpSize, const TRect& workArea);

// Help and dialog side by side on the work area: the help on the side PlaceWebHelp chooses, else on the other,
// narrowed to the room there (not below `minWidth`). Where neither side has that room, the help goes to the work
// area's left edge and the dialog moves right beside it as far as the work area lets it; what overlaps then is the
// dialog's left edge, never its buttons at the bottom right. Sizes are outer sizes (with frames).
struct TWebHelpPlacement {
  TRect help;
  TRect dialog;
};
TWebHelpPlacement PlaceWebHelpBeside(const TRect& dialog, const TRect& helpSize, const TRect& workArea, int minWidth);

// The whole web-help step on the service settings file: reads [General] ShowWebHelp (1 when missing),
// decides, and writes 0 only when the stored value changes. A failed write leaves the decision standing and
// its reason in *writeError for the user.
TWebHelpDecision WebHelpFromSettings(const std::string& serviceIniFile, bool onlyOnce, const std::string& address,
                                     std::string* writeError);
