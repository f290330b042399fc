/*
 * Turns the ini text of the system settings into typed fields of TSysConfiguration. Entries() is a
 * table built once, whose rows come from Row. Each row's assign closure converts the stored text
 * to its member's type, and on a missing or unconvertible value it converts the row's default
 * after expanding "{year}", "{programfolder}" and "{lcid}". ReadParamsFromBlobField loads the text
 * into sysparams, and ReadConfig must follow it to walk the table and normalize ReportPath. The
 * program folder is process-wide state behind a mutex, set by SetProgramFolder or else read from
 * the executable's path.
 */
#include "server/core/OVSysConfig.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/base/Text.h"
#include "server/core/OVDateTime.h"
#include "server/core/vxServiceFuncs.h"

namespace {

// Guards gProgramFolder, which SetProgramFolder writes and ProgramFolder reads, possibly from
// different threads.
std::mutex gFolderMutex;
std::string gProgramFolder;

std::string ProgramFolder() {
  std::lock_guard lock(gFolderMutex);
  // An empty folder means none was set, so SetProgramFolder("") goes back to the executable's
  // folder.
  if (!gProgramFolder.empty()) return gProgramFolder;
  std::error_code ec;
  // Without an override the link is read again on each call; if it cannot be read, the result is
  // "./".
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The result always ends in "/": an executable at /opt/app/bin/server gives "/opt/app/bin/".
  return ec ? std::string("./") : exe.parent_path().string() + "/";
}

// The Windows locale identifier of the process's locale, as the stored currency settings use it.
int ProcessLocaleId() {
  // The first set, non-empty variable wins, in the order LC_ALL, LC_MONETARY, LANG.
  const char* names[] = {std::getenv("LC_ALL"), std::getenv("LC_MONETARY"), std::getenv("LANG")};
  std::string name;
  for (const char* n : names)
    if (n != nullptr && *n != '\0') {
      name = n;
      break;
    }
  struct Mapping {
    const char* prefix;
    int lcid;
  };
  // The matching is a case-sensitive prefix test, tried in this order, so region entries must stay
  // before their language: "de_AT.UTF-8" gives 3079, while "de_DE.UTF-8" skips "de_AT" and "de_CH"
  // and gives 1031.
  static const Mapping mappings[] = {{"de_AT", 3079}, {"de_CH", 2055}, {"de", 1031}, {"en_GB", 2057},
                                     {"en", 1033},    {"fr", 1036},    {"it", 1040}, {"nl", 1043}};
  for (const Mapping& m : mappings)
    if (name.rfind(m.prefix, 0) == 0) return m.lcid;
  // No variable set, or a locale such as "C" or "POSIX" that matches no prefix, gives 1031.
  return 1031;
}

std::string ExpandDefault(std::string_view text) {
  std::string out(text);
  auto replace = [&out](std::string_view token, const std::string& value) {
    // The search goes on after the inserted value, so a value that itself contains the token is
    // not expanded again and the loop always ends.
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + value.size()))
      out.replace(at, token.size(), value);
  };
  // The year is taken from the service clock each time a default is expanded, that is on every
  // ReadConfig that needs the default.
  replace("{year}", std::to_string(OVNow().year()));
  // ProgramFolder ends in "/", so "{programfolder}Reports/" becomes a path such as
  // "/opt/app/Reports/".
  replace("{programfolder}", ProgramFolder());
  replace("{lcid}", std::to_string(ProcessLocaleId()));
  return out;
}

// Floats and currency are written with the writer's decimal separator: "," and "." both count.
std::optional<double> ParseFloat(std::string_view text) {
  // Every comma becomes a point, so "1,5" reads as 1.5. "1.234,5" becomes "1.234.5", which
  // from_chars stops reading at the second point, so the check below rejects it.
  std::string normalized(platform::trimmed(text));
  for (char& c : normalized)
    if (c == ',') c = '.';
  if (normalized.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
  // Trailing garbage, an empty text or an out-of-range number all give nullopt, which makes the
  // caller fall back to the default.
  if (ec != std::errc() || end != normalized.data() + normalized.size()) return std::nullopt;
  return value;
}

using Entry = TSysConfigEntry;
using C = TSysConfiguration;

// A row whose assigner converts the stored text to the member's type, or takes the default.
template <typename T>
Entry Row(T C::*member, const char* field, const char* key, Entry::Kind kind, const char* defaultText,
          int maxEnum = 0) {
  // The assigner is filled in below; field, key and kind are kept for callers that inspect the
  // table.
  Entry entry{field, key, kind, defaultText, maxEnum, {}};
  // The captures are by value, because the closure lives as long as the static table.
  entry.assign = [member, kind, defaultText, maxEnum](C& config, const std::string* stored) {
    auto convert = [&](std::string_view text) -> std::optional<T> {
      // Any non-zero integer is true. A word such as "yes" does not parse, so the default applies.
      if constexpr (std::is_same_v<T, bool>) {
        const auto v = platform::parseInteger(platform::trimmed(text));
        if (!v) return std::nullopt;
        return *v != 0;
      } else if constexpr (std::is_same_v<T, std::string>) {
        // Only stored HexText values are decoded by HexToString; defaults never reach this path
        // for strings (see below).
        return kind == Entry::HexText ? HexToString(text) : std::string(text);
      } else if constexpr (std::is_same_v<T, double>) {
        return ParseFloat(text);
      } else if constexpr (std::is_same_v<T, unsigned>) {
        const auto v = platform::parseInteger(platform::trimmed(text));
        // The accepted range is 0 to 4294967295; "-1" or a larger number falls back to the
        // default.
        if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return std::nullopt;
        return static_cast<unsigned>(*v);
      } else if constexpr (std::is_enum_v<T>) {
        const auto v = platform::parseInteger(platform::trimmed(text));
        // An ordinal from 0 to maxEnum is accepted. For invoice_roundmode (maxEnum 1) a stored "2"
        // is rejected and the default "0" is used.
        if (!v || *v < 0 || *v > maxEnum) return std::nullopt;
        return static_cast<T>(*v);
      } else {
        const auto v = platform::parseInteger(platform::trimmed(text));
        // The remaining rows are int fields and must fit in 32 bits; "4294967296" falls back to
        // the default.
        if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
        return static_cast<T>(*v);
      }
    };
    std::optional<T> value;
    // stored is null when the row has no key or the key is missing from section "Config".
    if (stored != nullptr) value = convert(*stored);
    if (!value) {
      // Defaults are plain texts, also for the hex-coded templates.
      const std::string fallback = ExpandDefault(defaultText);
      if constexpr (std::is_same_v<T, std::string>) {
        value = fallback;
      } else {
        // The default goes through the same conversion: currency_lcid's "{lcid}" becomes, for
        // example, "1031" and then 1031.
        value = convert(fallback);
      }
    }
    // If neither text converts, the member keeps whatever it held, from the constructor or from an
    // earlier ReadConfig.
    if (value) config.*member = *value;
  };
  return entry;
}

// #field turns the member name into the row's field text. The settings key is separate and may
// differ: ReportsGroupedMenu reads "ReportsGroupedMenue".
#define OV_ROW(field, key, kind, ...) Row(&C::field, #field, key, Entry::kind, __VA_ARGS__)

}  // namespace

const std::vector<TSysConfigEntry>& TSysConfiguration::Entries() {
  // Built on first call. ReadConfig assigns in this order, and rows with a nullptr key get their
  // default on every ReadConfig (invoice_next_number always becomes 0).
  static const std::vector<Entry> entries = {
      OV_ROW(ModuleActiveNotes, "NotizenAktiv", Boolean, "1"),
      OV_ROW(ModuleActiveHistory, "HistorieAktiv", Boolean, "1"),
      OV_ROW(ModuleActiveTodo, "AufgabenAktiv", Boolean, "1"),
      OV_ROW(ModuleActiveClients, "KundenAktiv", Boolean, "1"),
      OV_ROW(ModuleActiveDMS, "DMSAktiv", Boolean, "1"),
      OV_ROW(ModuleActiveSync, "SyncAktiv", Boolean, "1"),
      OV_ROW(ModuleActiveReporting, nullptr, Boolean, "1"),
      OV_ROW(ModuleActiveInvoice, "InvoiceActive", Boolean, "1"),
      OV_ROW(ModuleActiveReminders, "RemindersActive", Boolean, "1"),
      OV_ROW(ModuleActiveProjectItems, "ProjectItemsActive", Boolean, "1"),
      OV_ROW(ModuleActiveCTI, "CTIActive", Boolean, "1"),
      OV_ROW(ModuleActiveOutlook, "OutlookActive", Boolean, "1"),
      OV_ROW(ModuleActivePricetables, "PricegroupsActive", Boolean, "1"),
      OV_ROW(ModuleActiveBookingArchive, "BookingarchiveActive", Boolean, "1"),
      OV_ROW(ModuleActiveApplog, "ApplogActive", Boolean, "1"),
      OV_ROW(ModuleActiveWorkgroups, "WorkgroupsActive", Boolean, "1"),
      OV_ROW(DMSTypes, "DMSTypes", Integer, "55"),
      OV_ROW(DMSIncludeFiles, "DMSIncludeFiles", Text, ""),
      OV_ROW(DMSExcludefiles, "DMSExcludefiles", Text, "*.DLL;*.EXE"),
      OV_ROW(DMSMaxSize, "DMSMaxSize", Integer, "1048576"),
      OV_ROW(DMSAutoCheckIn, "DMSAutoCheckIn", Boolean, "0"),
      OV_ROW(DMSAutoCheckOut, "DMSAutoCheckOut", Boolean, "0"),
      OV_ROW(DMSArchivierung, "DMSArchivierung", Boolean, "0"),
      OV_ROW(DMSServerPath, "DMSServerPath", Text, ""),
      OV_ROW(DMSImportEmailsAsFilelink, "DMSImportEmailsAsFilelink", Boolean, "0"),
      OV_ROW(invoice_prefix, "invoice_prefix", Text, "{year}-"),
      OV_ROW(invoice_next_number, nullptr, Integer, "0"),
      OV_ROW(invoice_leading_zeros, "invoice_leading_zeros", Integer, "4"),
      OV_ROW(invoice_default_vat, "invoice_default_vat", Float, "19"),
      OV_ROW(invoice_template, "invoice_template", Text, "OV_INVOICE"),
      OV_ROW(invoice_roundmode, "invoice_roundmode", Enumeration, "0", 1),
      OV_ROW(quote_prefix, "quote_prefix", Text, "{year}-"),
      OV_ROW(quote_next_number, nullptr, Integer, "0"),
      OV_ROW(quote_leading_zeros, "quote_leading_zeros", Integer, "4"),
      OV_ROW(quote_template, "quote_template", Text, "OV_QUOTE"),
      OV_ROW(invoicereminder_fee_level1, "invoicereminder_fee_level1", Currency, "0"),
      OV_ROW(invoicereminder_fee_level2, "invoicereminder_fee_level2", Currency, "0"),
      OV_ROW(invoicereminder_fee_level3, "invoicereminder_fee_level3", Currency, "0"),
      OV_ROW(invoicereminder_fee_level4, "invoicereminder_fee_level4", Currency, "0"),
      OV_ROW(invoicereminder_days_level1, "invoicereminder_days_level1", Integer, "0"),
      OV_ROW(invoicereminder_days_level2, "invoicereminder_days_level2", Integer, "0"),
      OV_ROW(invoicereminder_days_level3, "invoicereminder_days_level3", Integer, "0"),
      OV_ROW(invoicereminder_days_level4, "invoicereminder_days_level4", Integer, "0"),
      OV_ROW(invoicereminder_template, "invoicereminder_template", Text, "OV_REMINDER"),
      OV_ROW(OrderConfirmation_Title, "OrderConfirmation_Title", Text, "Auftragsbestätigung"),
      OV_ROW(OrderConfirmation_TextBefore, "orderconfirmation_textbefore", Text, ""),
      OV_ROW(OrderConfirmation_TextAfter, "orderconfirmation_textafter", Text, ""),
      OV_ROW(OrderConfirmation_Template, "orderconfirmation_template", Text, "OV_QUOTE"),
      OV_ROW(applog_active, "applog_active", Boolean, "1"),
      OV_ROW(currency_lcid, "currency_lcid", Integer, "{lcid}"),
      OV_ROW(pricetable_id_nr, "pricetable_id_nr", Text, ""),
      OV_ROW(BusinessTranslationsClient, "BusinessTranslationsClient", Enumeration, "0", 2),
      OV_ROW(BusinessTranslationsProject, "BusinessTranslationsProject", Enumeration, "0", 2),
      OV_ROW(BusinessTranslationsTask, "BusinessTranslationsTask", Enumeration, "0", 3),
      OV_ROW(BusinessTranslationsUser, "BusinessTranslationsUser", Enumeration, "0", 3),
      OV_ROW(BusinessTranslationsProjectitem, "BusinessTranslationsProjectitem", Enumeration, "0", 2),
      OV_ROW(BusinessTranslationsWorkgroup, "BusinessTranslationsWorkgroup", Enumeration, "0", 2),
      OV_ROW(ReportPath, "ReportPath", Text, "{programfolder}Reports/"),
      OV_ROW(ReportPathNotFound, nullptr, Boolean, "0"),
      OV_ROW(ReportsShowInPM, "ReportsShowInPM", Boolean, "0"),
      OV_ROW(ReportsGroupedMenu, "ReportsGroupedMenue", Boolean, "0"),
      OV_ROW(template_Addressline, "Template_Addressline", HexText, "Muster GmbH · Musterstraße 1 · 12345 Musterstadt"),
      OV_ROW(template_AddressBlock, "Template_AddressBlock", HexText, ""),
      OV_ROW(template_Logofilename, "Template_Logofilename", HexText, ""),
      OV_ROW(template_color, nullptr, Integer, "0"),
      OV_ROW(Printtemplate, "printtemplate", Text, ""),
      OV_ROW(Templatepath, "Templatepath", Text, "{programfolder}templates/"),
      OV_ROW(TicketsystemURL, nullptr, Text, ""),
      OV_ROW(ManualEntryRangeActive, "ManualEntryRangeActive", Boolean, "0"),
      OV_ROW(ManualEntryRange, "ManualEntryRange", Unsigned, "14"),
      OV_ROW(EditTimesRangeActive, "EditTimesRangeActive", Boolean, "0"),
      OV_ROW(EditTimesRange, "EditTimesRange", Unsigned, "14"),
      OV_ROW(ProjectsAutoIncNumber, "ProjectsAutoIncNumber", Boolean, "0"),
      OV_ROW(ProjectsSetProjectNumberToMP, "ProjectsSetProjectNumberToMP", Boolean, "0"),
      OV_ROW(ProjectNewGetPriceMode, "ProjectNewGetPriceMode", Unsigned, "0"),
      OV_ROW(ProjectNewGetPriceValue, "ProjectNewGetPriceValue", Currency, "0"),
      OV_ROW(ProjectsDeleteAskForCode, "ProjectsDeleteAskForCode", Boolean, "0"),
      // The database's workgroup mode reaches the services through the session, not through this class.
      OV_ROW(WorkgroupMode, nullptr, Enumeration, "0", 2),
      OV_ROW(PasswordMinimumLength, "PasswordMinimumLength", Integer, "4"),
      OV_ROW(PasswordComplexity, "PasswordComplexity", Enumeration, "0", 3),
      OV_ROW(salutation, "salutation", Text, "Sehr geehrte(r) %%lastname%%,"),
  };
  return entries;
}

TSysConfiguration::TSysConfiguration() = default;

void TSysConfiguration::SetProgramFolder(std::string folder) {
  // Adds the trailing "/" the "{programfolder}" defaults rely on: "/srv/app" becomes "/srv/app/".
  // An empty folder stays empty.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::lock_guard lock(gFolderMutex);
  gProgramFolder = std::move(folder);
}

bool TSysConfiguration::ReadParamsFromBlobField(const std::string& text) {
  // Clears the store first, so keys from an earlier text do not survive into the new one.
  sysparams.Clear();
  sysparams.SetText(text);
  return true;
}

// Meant to run after ReadParamsFromBlobField; on an empty store every field gets its default.
bool TSysConfiguration::ReadConfig() {
  for (const Entry& entry : Entries()) {
    std::optional<std::string> stored;
    // The existence check tells a missing key from an empty value. For a Text row an empty stored
    // value stays "" instead of the default; for numeric rows "" fails to convert and the default
    // applies.
    if (entry.key != nullptr && sysparams.ValueExists("Config", entry.key))
      stored = sysparams.ReadString("Config", entry.key, "");
    // The pointer is valid only during the call, so assign must not keep it.
    entry.assign(*this, stored ? &*stored : nullptr);
  }
  // A configured report path ends in exactly one separator; an empty one stays empty.
  std::string_view path = ReportPath;
  while (!path.empty() && (path.back() == ' ' || path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  path = platform::trimmed(path);
  if (!path.empty()) ReportPath = std::string(path) + "/";
  return true;
}

TSysConfiguration& SysConfiguration() {
  // A function-local static, created on the first call.
  static TSysConfiguration instance;
  return instance;
}
