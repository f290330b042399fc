#include "server/reports/OVFuncsFRUserFuncs.h"

#include "server/core/vxServiceFuncs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

using platform::report::ExpressionError;
using platform::report::FormatSettings;
using platform::report::FunctionRegistry;
using platform::report::LowerName;
using platform::report::Value;

namespace {

const std::vector<TOVFRFunctionsNew::Entry> kFunctions = {
    {"OVShortenString", "function OVShortenString(s: string;count: integer): string", "Shorten String to x characters",
     true},
    {"OVBleachColor", "function OVBleachColor(color: TColor;blend: double): TColor", "Make Color lighter", true},
    {"OVDarkenColor", "function OVDarkenColor(color: TColor;v: byte): TColor", "Make Color darker", true},
    {"OVLightenColor", "function OVLightenColor(color: TColor;v: byte): TColor", "Make Color lighter", true},
    {"OVGetClientname", "function OVGetClientname(client_nr: string) : string", "Get Clientname from database", false},
    {"OVGetContact", "function OVGetContact(contact_nr: string) : string", "Get name of contact from database", false},
    {"OVGetUsername",
     "function OVGetUsername(user_nr: string;ShowPersNr: boolean = true;ShortenFirstName: boolean = true) : string",
     "Get Username from database", false},
    {"OVGetProjectname",
     "function OVGetProjectname(project_nr: string;IncludeClientname: boolean = true;IncludeProjectnumber: boolean = "
     "True):string",
     "Get projectname from database", false},
    {"OVRoundCurrencySwiss", "function OVRoundCurrencySwiss(value: currency) : currency", "Round value to 0,05", false},
    {"OVFormatCurrency", "function OVFormatCurrency(value: currency;currency_lcid: integer) : string",
     "Format Currency with different local_id", false},
    {"OVGetCurrency", "function OVGetCurrency(currency_lcid: integer) : string", "Get Currency with different local_id",
     false},
    {"OVGetSecuritytext", "function OVGetSecuritytext(securitylevel: integer;emptywhennone: Boolean = false) : string",
     "Get text of securitylevel", false},
    {"OVGetFulltimestampmodeText", "function OVGetFulltimestampmodeText(fulltimestampmode: integer) : string",
     "Get text of fulltimestampmode", false},
    {"OVGetAccountmodetext", "function OVGetAccountmodetext(accountmode: integer) : string", "Get text of Accountmode",
     true},
    {"OVGetPrioritytext", "function OVGetPrioritytext(priority: integer) : string", "Get text of priority", false},
    {"OVGetTimestampStateText", "function OVGetTimestampStateText(timestampstate: integer) : string",
     "Get text of timestamp state", true},
    {"OVGetProjectstateText", "function OVGetProjectstateText(projectstate: integer) : string",
     "Get text of projectstate", true},
    {"OVGetTaskstateText", "function OVGetTaskstateText(taskstate: integer) : string", "Get text of taskstate", true},
    {"OVBuildClientname", "function OVBuildClientname(clientname: string;clientid: integer = 0):string",
     "Build clientname from different name parts", true},
    {"OVBuildProjectname",
     "function OVBuildProjectname(clientname:string;mainprojectname:string;projectname: string;Projectnumber: "
     "string;Clientnumber: integer;MainProjectnumber: string):string",
     "Build projectname from different name parts", true},
    {"OVBuildUsername",
     "function OVBuildUsername(firstname,lastname,title,nickname: string;persnr: integer = 0):string",
     "Build username from different name parts", true},
    {"OVBuildUsernameShort",
     "function OVBuildUsernameShort(firstname,lastname,title,nickname: string;persnr: integer = 0):string",
     "Build username from different name parts. Shorten firstname.", true},
    {"OVBuildContactname",
     "function OVBuildContactname(firstname,lastname: string;salutation: integer;title: string;description: "
     "string):string",
     "Build contactname from different name parts", false},
    {"OVBuildContactnameShort",
     "function OVBuildContactnameShort(firstname,lastname: string;salutation: integer;title: string):string",
     "Build contactname from different name parts. Firstname and Salutation will be shortened.", false},
    {"OVMinutesToTimeString", "function OVMinutesToTimeString(minuten: Integer):string", "Render minutes to time",
     true},
    {"OVMinutesToTimeStringTextual",
     "function OVMinutesToTimeStringTextual(minuten: Integer;short: boolean = True;hourstodays: Boolean = true):string",
     "Render minutes to time with unit", true},
    {"OVMinutesToTimeStringDecimal",
     "function OVMinutesToTimeStringDecimal(minuten: Integer;Decimals: integer;ShowUnit:boolean):string",
     "Render minutes to time decimal", true},
    {"OVMinutesToTimeStringNotDecimal", "function OVMinutesToTimeStringNotDecimal(minuten: Integer):string",
     "Render minutes to time", true},
    {"OVTimeToMinutes", "function OVTimeToMinutes(atime: TDatetime):integer", "Render time to minutes", true},
    {"OVParseLinefeeds", "function OVParseLinefeeds(s: string):string", "Parse <b> and /n, /r to linefeed", true},
};

// Parameter list of a declaration: how many there are and the defaults of the trailing ones.
struct Signature {
  size_t required = 0;
  std::vector<Value> defaults;  // for the parameters after the required ones
};

Signature ParseSignature(const std::string& declaration) {
  Signature sig;
  size_t open = declaration.find('('), close = declaration.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return sig;
  std::string params = declaration.substr(open + 1, close - open - 1);
  size_t start = 0;
  while (start <= params.size()) {
    size_t end = params.find(';', start);
    std::string group = params.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t colon = group.find(':');
    std::string names = group.substr(0, colon);
    size_t count = static_cast<size_t>(std::count(names.begin(), names.end(), ',')) + 1;
    size_t eq = group.find('=');
    if (eq == std::string::npos) {
      sig.required += count;
    } else {
      std::string d = LowerName(TrimSpaces(group.substr(eq + 1)));
      Value v = d == "true" ? Value(true) : d == "false" ? Value(false) : Value(static_cast<int64_t>(std::stoll(d)));
      for (size_t i = 0; i < count; ++i) sig.defaults.push_back(v);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return sig;
}

struct Registered {
  const TOVFRFunctionsNew::Entry* entry;
  Signature signature;
};

const std::map<std::string, Registered>& Table() {
  static const std::map<std::string, Registered> table = [] {
    std::map<std::string, Registered> t;
    for (const auto& e : kFunctions) t.emplace(LowerName(e.name), Registered{&e, ParseSignature(e.declaration)});
    return t;
  }();
  return table;
}

std::string Text(const Value& v, const FormatSettings& fs) { return platform::report::ValueToText(v, fs); }

// UTF-8 code points, so that shortening never cuts a character in half.
std::vector<std::string> CodePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xE0) == 0xC0)
      len = 2;
    else if ((c & 0xF0) == 0xE0)
      len = 3;
    else if ((c & 0xF8) == 0xF0)
      len = 4;
    len = std::min(len, s.size() - i);
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string ShortenString(const std::string& s, int64_t count) {
  std::vector<std::string> cps = CodePoints(s);
  if (static_cast<int64_t>(cps.size()) <= count) return s;
  std::string out;
  for (int64_t i = 0; i < count - 3 && i < static_cast<int64_t>(cps.size()); ++i) out += cps[static_cast<size_t>(i)];
  return out + "...";
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string AccountModeText(int64_t mode) {
  switch (mode) {
    case 0: return "Nicht verrechnen";
    case 1: return "Nur interne Kalkulation";
    case 2: return "Verrechnen";
  }
  return "";
}

std::string TimestampStateText(int64_t state) {
  switch (state) {
    case 0: return "Verrechnen";
    case 1: return "Nicht verrechnen";
    case 2: return "Bereits verrechnet";
  }
  return "";
}

std::string TaskStateText(int64_t state) {
  switch (state) {
    case 0: return "Nicht begonnen";
    case 1: return "Wird geprüft";
    case 2: return "In Bearbeitung";
    case 3: return "Zurückgestellt";
    case 4: return "Warte auf Rückmeldung";
    case 5: return "Zurückgewiesen";
    case 6: return "Erledigt";
    case 7: return "Testen";
    case 8: return "Test nicht bestanden";
    case 9: return "Test bestanden";
    case 10: return "Problem";
    case 11: return "Kann begonnen werden";
    case 20: return "Läuft";
  }
  return "";
}

std::string ProjectStateText(int64_t state) {
  switch (state) {
    case 0: return "Aktiv";
    case 1: return "Pausiert";
    case 2: return "Abgebrochen";
    case 3: return "Abgeschlossen";
    case 4: return "Inaktiv";
    case 5: return "Abgerechnet";
    case 6: return "Freigegeben";
  }
  return "";
}

std::string PersNr(int64_t persnr) { return persnr > 0 ? " [" + std::to_string(persnr) + "]" : ""; }

std::string BuildUsername(const std::string& first, const std::string& last, const std::string& title,
                          const std::string& nick, int64_t persnr, bool shortFirst) {
  std::string name;
  if (!nick.empty()) {
    name = nick;
  } else {
    if (shortFirst && !first.empty())
      name = CodePoints(first).front() + "." + TrimSpaces(last);
    else if (shortFirst)
      name = TrimSpaces(last);  // no first name: the last name alone, as the long form gives
    else
      name = TrimSpaces(first + " " + last);
    name = TrimSpaces(name);
    if (!title.empty()) name = title + " " + name;
  }
  return name + PersNr(persnr);
}

std::string BuildProjectname(const std::string& client, const std::string& main, const std::string& project,
                             const std::string& projectNumber, int64_t clientNumber, const std::string& mainNumber) {
  std::string out;
  if (!client.empty()) {
    if (clientNumber != 0) out += "[" + std::to_string(clientNumber) + "] ";
    out += client;
    if (!main.empty() || !project.empty()) out += " » ";
  }
  if (!main.empty() && main != project) {
    if (!mainNumber.empty()) out += "[" + mainNumber + "] ";
    out += main;
    if (!project.empty()) out += " » ";
  }
  if (!projectNumber.empty()) out += "[" + projectNumber + "] ";
  return out + project;
}

std::string FormatFixed2(double v, const FormatSettings& fs, bool dropZeroDecimals) {
  std::string s = platform::report::FormatText("%.2f", {Value(v)}, fs);
  if (dropZeroDecimals) s = ReplaceAll(s, std::string(1, fs.decimalSeparator) + "00", "");
  return s;
}

std::string MinutesTextual(int64_t minutes, bool shortForm, bool hoursToDays, const FormatSettings& fs) {
  if (minutes == 0) return "";
  std::string sign = minutes < 0 ? "-" : "";
  int64_t m = minutes < 0 ? -minutes : minutes;
  if (m >= 1440 && hoursToDays)
    return sign + FormatFixed2(static_cast<double>(m) / 1440, fs, !shortForm) + " " + (shortForm ? "d" : "Tage");
  if (m < 60) return sign + std::to_string(m) + " " + (shortForm ? "min." : "Minuten");
  return sign + FormatFixed2(static_cast<double>(m) / 60, fs, !shortForm) + " " + (shortForm ? "h" : "Stunden");
}

}  // namespace

int OVReportDarkenColor(int color, int amount) {
  return static_cast<int>(DarkenColor(static_cast<TColor>(color), amount));
}

int OVReportLightenColor(int color, int amount) {
  return static_cast<int>(LightenColor(static_cast<TColor>(color), amount));
}

int OVReportScaleColorValue(int color, double factor) {
  try {
    return static_cast<int>(ScaleColorValue(static_cast<TColor>(color), factor));
  } catch (const std::out_of_range&) {
    throw std::range_error("Range check error");  // the text report scripts have always shown
  }
}

std::string OVReportMinutesToTimeText(int64_t minutes, bool decimal, int minDecimals, int maxDecimals,
                                      const FormatSettings& fs) {
  // Reports clamp both bounds to 0..9 before taking the optional places, so a negative minimum cannot widen them.
  const int required = std::clamp(minDecimals, 0, 9);
  const int places = std::clamp(std::max(minDecimals, maxDecimals), 0, 9);
  return MinutesToTimeText(minutes, decimal, required, places, fs.decimalSeparator);
}

const std::vector<TOVFRFunctionsNew::Entry>& TOVFRFunctionsNew::Functions() { return kFunctions; }

TOVFRFunctionsNew::TOVFRFunctionsNew(FunctionRegistry& script) {
  for (const auto& e : kFunctions) {
    std::string name = e.name;
    script.add(name,
               [name](const std::vector<Value>& args, const FormatSettings& fs) { return CallMethod(name, args, fs); });
  }
}

Value TOVFRFunctionsNew::CallMethod(const std::string& methodName, const std::vector<Value>& params,
                                    const FormatSettings& fs) {
  auto it = Table().find(LowerName(methodName));
  if (it == Table().end()) throw ExpressionError("Undeclared identifier: '" + methodName + "'");
  const Registered& reg = it->second;
  if (!reg.entry->works) return std::string();  // whatever its arguments
  const size_t total = reg.signature.required + reg.signature.defaults.size();
  if (params.size() < reg.signature.required || params.size() > total)
    throw ExpressionError("Wrong number of arguments for " + std::string(reg.entry->name));
  std::vector<Value> a = params;
  for (size_t i = a.size(); i < total; ++i) a.push_back(reg.signature.defaults[i - reg.signature.required]);

  const std::string name = it->first;
  if (name == "ovshortenstring") return ShortenString(Text(a[0], fs), a[1].toInt());
  if (name == "ovbleachcolor") {
    try {
      return static_cast<int64_t>(OVReportScaleColorValue(static_cast<int>(a[0].toInt()), a[1].toDouble()));
    } catch (const std::range_error& e) {
      throw ExpressionError(std::string("OVBleachColor: ") + e.what());
    }
  }
  if (name == "ovdarkencolor")
    return static_cast<int64_t>(
        OVReportDarkenColor(static_cast<int>(a[0].toInt()), static_cast<int>(a[1].toInt() & 0xFF)));
  if (name == "ovlightencolor")
    return static_cast<int64_t>(
        OVReportLightenColor(static_cast<int>(a[0].toInt()), static_cast<int>(a[1].toInt() & 0xFF)));
  if (name == "ovgetaccountmodetext") return AccountModeText(a[0].toInt());
  if (name == "ovgettimestampstatetext") return TimestampStateText(a[0].toInt());
  if (name == "ovgetprojectstatetext") return ProjectStateText(a[0].toInt());
  if (name == "ovgettaskstatetext") return TaskStateText(a[0].toInt());
  if (name == "ovbuildclientname") {
    std::string out = TrimSpaces(Text(a[0], fs));
    int64_t id = a[1].toInt();
    return id > 0 ? out + " [" + std::to_string(id) + "]" : out;
  }
  if (name == "ovbuildprojectname")
    return BuildProjectname(Text(a[0], fs), Text(a[1], fs), Text(a[2], fs), Text(a[3], fs), a[4].toInt(),
                            Text(a[5], fs));
  if (name == "ovbuildusername")
    return BuildUsername(Text(a[0], fs), Text(a[1], fs), Text(a[2], fs), Text(a[3], fs), a[4].toInt(), false);
  if (name == "ovbuildusernameshort")
    return BuildUsername(Text(a[0], fs), Text(a[1], fs), Text(a[2], fs), Text(a[3], fs), a[4].toInt(), true);
  if (name == "ovminutestotimestring") {
    int64_t m = a[0].toInt();
    return m == 0 ? std::string() : OVReportMinutesToTimeText(m, true, 2, 2, fs);
  }
  if (name == "ovminutestotimestringtextual") return MinutesTextual(a[0].toInt(), a[1].toBool(), a[2].toBool(), fs);
  if (name == "ovminutestotimestringdecimal") {
    int64_t m = a[0].toInt();
    if (m == 0) return std::string();
    int decimals = static_cast<int>(a[1].toInt());
    std::string text = OVReportMinutesToTimeText(m, true, decimals == -1 ? 2 : decimals, std::max(decimals, 2), fs);
    return a[2].toBool() && !text.empty() ? text + " h" : text;
  }
  if (name == "ovminutestotimestringnotdecimal") {
    int64_t m = a[0].toInt();
    if (m == 1) m = 0;
    return m == 0 ? std::string() : OVReportMinutesToTimeText(m, false, 0, 0, fs);
  }
  if (name == "ovtimetominutes") {
    double t = a[0].toDouble();
    if (t == 0) return static_cast<int64_t>(0);
    platform::report::DateParts p = platform::report::DecodeDateTime(t);
    return static_cast<int64_t>(std::trunc(t)) * 1440 + p.hour * 60 + p.minute;
  }
  if (name == "ovparselinefeeds") {
    std::string s = ReplaceAll(Text(a[0], fs), "<br>", "\r\n");
    s = ReplaceAll(s, "/n", "\r\n");
    return ReplaceAll(s, "/r", "\r\n");
  }
  return std::string();
}

std::shared_ptr<const FunctionRegistry> OVReportFunctionRegistry() {
  static const std::shared_ptr<const FunctionRegistry> registry = [] {
    auto r = std::make_shared<FunctionRegistry>(FunctionRegistry::WithBuiltins());
    TOVFRFunctionsNew functions(*r);
    return std::shared_ptr<const FunctionRegistry>(std::move(r));
  }();
  return registry;
}
