// The system settings of the time-recording database: the ini text in column `settings` of table `system`
// (section "Config"), held in a memory settings store and turned into typed fields with their defaults.
//
// Every field that is read from the settings is declared once in TSysConfiguration::Entries(): its key, its
// type and its default. ReadConfig walks that table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/vxMemIniFile.h"
#include "server/core/OVIncludes.h"

enum TOVInvoiceRoundMode : std::uint8_t { ovivrmRoundItems = 0, ovivrmRoundTotal = 1 };
enum TOVPasswordComplexity : std::uint8_t { ovpwcNone = 0, ovpwcLow = 1, ovpwcMedium = 2, ovpwcHigh = 3 };
enum TOVBusinessTranslationsClient : std::uint8_t { btcKeine = 0, btcMandant = 1, btcAuftraggeber = 2 };
enum TOVBusinessTranslationsProject : std::uint8_t { btpKeine = 0, btpAkte = 1, btpAuftrag = 2 };
enum TOVBusinessTranslationsTask : std::uint8_t { bttKeine = 0, bttTaetigkeit = 1, bttVorgang = 2, bttTicket = 3 };
enum TOVBusinessTranslationsUser : std::uint8_t { btuKeine = 0, btuBenutzer = 1, btuAnwalt = 2, btuMonteur = 3 };
enum TOVBusinessTranslationsProjectitem : std::uint8_t { btpiKeine = 0, btpiLeistung = 1, btpiAuslage = 2 };
enum TOVBusinessTranslationsWorkgroup : std::uint8_t { btwgKeine = 0, btwgAbteilung = 1, btwgTeam = 2 };

class TSysConfiguration;

// One row of the settings table. `key` is the name in section "Config" (nullptr: not read, the field keeps
// `defaultText` after ReadConfig). Defaults are texts in the stored form; "{year}" stands for the current
// year, "{programfolder}" for the program's folder with a trailing "/", "{lcid}" for the process's locale
// identifier.
struct TSysConfigEntry {
  enum Kind { Boolean, Integer, Unsigned, Float, Currency, Text, HexText, Enumeration };
  const char* field;
  const char* key;
  Kind kind;
  const char* defaultText;
  int maxEnum = 0;  // Enumeration: the largest valid ordinal
  // Sets the field from the stored text (nullptr: the key is missing), falling back to the default.
  std::function<void(TSysConfiguration&, const std::string* stored)> assign;
};

class TSysConfiguration {
 public:
  // Empty store; ReportPathNotFound false, PasswordMinimumLength 4, PasswordComplexity ovpwcNone, every other
  // field empty, 0 or false (the values of the table arrive with ReadConfig).
  TSysConfiguration();

  // The settings table, in declaration order.
  static const std::vector<TSysConfigEntry>& Entries();

  // Clears the store and loads the whole text into it. Always true.
  bool ReadParamsFromBlobField(const std::string& text);
  // Reads every key of the table from section "Config", each with its default (a missing key, or a value that
  // does not convert, gives the default). Always true.
  bool ReadConfig();

  // For tests and for callers that know the program folder (default: the running program's folder).
  static void SetProgramFolder(std::string folder);

  bool ModuleActiveNotes = false;
  bool ModuleActiveHistory = false;
  bool ModuleActiveTodo = false;
  bool ModuleActiveClients = false;
  bool ModuleActiveDMS = false;
  bool ModuleActiveSync = false;
  bool ModuleActiveReporting = false;
  bool ModuleActiveInvoice = false;
  bool ModuleActiveReminders = false;
  bool ModuleActiveProjectItems = false;
  bool ModuleActiveCTI = false;
  bool ModuleActiveOutlook = false;
  bool ModuleActivePricetables = false;
  bool ModuleActiveBookingArchive = false;
  bool ModuleActiveApplog = false;
  bool ModuleActiveWorkgroups = false;
  int DMSTypes = 0;
  std::string DMSIncludeFiles;
  std::string DMSExcludefiles;
  int DMSMaxSize = 0;
  bool DMSAutoCheckIn = false;
  bool DMSAutoCheckOut = false;
  bool DMSArchivierung = false;
  std::string DMSServerPath;
  bool DMSImportEmailsAsFilelink = false;
  std::string invoice_prefix;
  int invoice_next_number = 0;
  int invoice_leading_zeros = 0;
  double invoice_default_vat = 0;
  std::string invoice_template;
  TOVInvoiceRoundMode invoice_roundmode = ovivrmRoundItems;
  std::string quote_prefix;
  int quote_next_number = 0;
  int quote_leading_zeros = 0;
  std::string quote_template;
  double invoicereminder_fee_level1 = 0;
  double invoicereminder_fee_level2 = 0;
  double invoicereminder_fee_level3 = 0;
  double invoicereminder_fee_level4 = 0;
  int invoicereminder_days_level1 = 0;
  int invoicereminder_days_level2 = 0;
  int invoicereminder_days_level3 = 0;
  int invoicereminder_days_level4 = 0;
  std::string invoicereminder_template;
  std::string OrderConfirmation_Title;
  std::string OrderConfirmation_TextBefore;
  std::string OrderConfirmation_TextAfter;
  std::string OrderConfirmation_Template;
  bool applog_active = false;
  int currency_lcid = 0;
  std::string pricetable_id_nr;
  TOVBusinessTranslationsClient BusinessTranslationsClient = btcKeine;
  TOVBusinessTranslationsProject BusinessTranslationsProject = btpKeine;
  TOVBusinessTranslationsTask BusinessTranslationsTask = bttKeine;
  TOVBusinessTranslationsUser BusinessTranslationsUser = btuKeine;
  TOVBusinessTranslationsProjectitem BusinessTranslationsProjectitem = btpiKeine;
  TOVBusinessTranslationsWorkgroup BusinessTranslationsWorkgroup = btwgKeine;
  std::string ReportPath;
  bool ReportPathNotFound = false;
  bool ReportsShowInPM = false;
  bool ReportsGroupedMenu = false;
  std::string template_Addressline;
  std::string template_AddressBlock;
  std::string template_Logofilename;
  int template_color = 0;
  std::string Printtemplate;
  std::string Templatepath;
  std::string TicketsystemURL;
  bool ManualEntryRangeActive = false;
  unsigned ManualEntryRange = 0;
  bool EditTimesRangeActive = false;
  unsigned EditTimesRange = 0;
  bool ProjectsAutoIncNumber = false;
  bool ProjectsSetProjectNumberToMP = false;
  unsigned ProjectNewGetPriceMode = 0;
  double ProjectNewGetPriceValue = 0;
  bool ProjectsDeleteAskForCode = false;
  TOVWorkgroupMode WorkgroupMode = ovwmOff;
  int PasswordMinimumLength = 4;
  TOVPasswordComplexity PasswordComplexity = ovpwcNone;
  std::string salutation;
  TvxMemIniFile sysparams;
};

// The one global instance, created at start-up with the constructor's values; nothing loads the database's
// settings into it (the list-report builder reads its empty templates).
TSysConfiguration& SysConfiguration();
