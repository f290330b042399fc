#include "server/domain/Service.System.h"

#include <cstdio>
#include <exception>

#include "common/vxFiles.h"
#include "platform/web/WebContext.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVLog.h"
#include "server/core/OVSysConfig.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/OVUpdateCheck.h"
#include "server/core/vxServiceFuncs.h"

namespace {

void Log(const std::string& line) { OVLog(line); }

std::string TextOf(const platform::db::Query& row, std::string_view field) {
  const int index = row.fieldIndex(field);
  if (index < 0) return {};
  const platform::db::Value& value = row.rows().front()[static_cast<std::size_t>(index)];
  return value.asText();
}

std::int64_t NumberOf(const platform::db::Query& row, std::string_view field) {
  const int index = row.fieldIndex(field);
  if (index < 0) return 0;
  const platform::db::Value& value = row.rows().front()[static_cast<std::size_t>(index)];
  return value.asInt();
}

void CopyConfiguration(const TSysConfiguration& c, TOVSystem& s) {
  s.PRICETABLE_ID_NR = c.pricetable_id_nr;
  s.ModuleActiveCLIENTS = c.ModuleActiveClients;
  s.ModuleActiveTASKS = c.ModuleActiveTodo;
  s.ModuleActiveHISTORY = c.ModuleActiveHistory;
  s.ModuleActiveNOTES = c.ModuleActiveNotes;
  s.ModuleActiveDMS = c.ModuleActiveDMS;
  s.ModuleActiveINVOICE = c.ModuleActiveInvoice;
  s.ModuleActivePROJECTITEMS = c.ModuleActiveProjectItems;
  s.ModuleActiveREMINDERS = c.ModuleActiveReminders;
  s.ModuleActivePRICEGROUPS = c.ModuleActivePricetables;
  s.ModuleActiveWORKGROUPS = c.ModuleActiveWorkgroups;
  s.ModuleActiveBOOKINGARCHIVE = c.ModuleActiveBookingArchive;
  s.projectssetprojectnumbertomp = c.ProjectsSetProjectNumberToMP;
  s.projectsdeleteaskforcode = c.ProjectsDeleteAskForCode;
  s.projectsautoincnumber = c.ProjectsAutoIncNumber;
  s.manualentryrangeactive = c.ManualEntryRangeActive;
  s.manualentryrange = static_cast<int>(c.ManualEntryRange);
  s.edittimesrangeactive = c.EditTimesRangeActive;
  s.edittimesrange = static_cast<int>(c.EditTimesRange);
  s.vatpercentage = static_cast<float>(c.invoice_default_vat);
  s.DMSMaxSize = c.DMSMaxSize;
  s.DMSIncludeFiles = c.DMSIncludeFiles;
  s.DMSExcludeFiles = c.DMSExcludefiles;
  s.PasswordMinimumLength = c.PasswordMinimumLength;
  s.PasswordComplexity = c.PasswordComplexity;
}

}  // namespace

TSystemService::TSystemService(TdmMain* AdmMain) : TServiceBase(AdmMain) {}

bool TSystemService::UpdateAvailable(std::string_view available, std::string_view current) {
  return !available.empty() && IsVersionNewer(available, current, true, true);
}

std::string TSystemService::DateTimeText(double days) {
  if (days == 0) return {};
  return TDateTime::fromDays(days).toLocaleText();
}

std::unique_ptr<TOVSystem> TSystemService::Get() {
  Log("TSystemService.Get: START ");
  struct EndLine {
    ~EndLine() { Log("TSystemService.Get: END\n"); }
  } endLine;
  try {
    auto system = std::make_unique<TOVSystem>();
    platform::db::Connection& connection = GetConnection();
    platform::db::Query row = OVDBOpenSql(connection, Context(), "SELECT s.* FROM {id system} s");
    if (row.eof() || TextOf(row, "system_nr").empty()) {
      Log("  System entry not found");
      throw EServiceNotFound("System entry not found");
    }
    Log("  Record found");
    system->SYSTEM_NR = TextOf(row, "system_nr");
    system->DATABASE_NR = TextOf(row, "database_nr");
    system->ISDEMODB = NumberOf(row, "isdemodb") == 1;
    system->PATCHLEVELDB = static_cast<int>(NumberOf(row, "patchlevel"));
    system->PATCHLEVELSERVER = kOVPatchlevelServer;
    system->RESTAPILEVEL = kOVRestApiLevel;
    system->WORKGROUPMODE = static_cast<int>(NumberOf(row, "workgroupmode"));
    system->CURRENTUSERCOUNT = OVDBOpenSqlGetFieldValue(
        connection, Context(),
        "select count(*) as anzahl from users where (shortcut <> 'OVADMIN' OR shortcut IS null) and"
        " storniert is null and active = 1",
        0, "anzahl");
    system->TIMEZONEBIAS = OVGetTimezoneHours();
    system->TIMEZONENAME = OVGetTimezoneText();
    system->CURRENTSERVERTIME = OVUTCNow();
    system->VERSION = GetVersionNumberText("", false);
    system->VERSIONDATE = DateTimeText(FileDateTime(ModuleFileName()));
    const TOVUpdateCheckValues found = OVUpdateCheckValues();
    system->VERSIONAVAILABLE = found.Version;
    system->VERSIONDATEAVAILABLE = DateTimeText(found.VersionDate);
    system->UPDATEAVAILABLE = UpdateAvailable(system->VERSIONAVAILABLE, system->VERSION);
    if (row.hasField("dblanguageid")) system->DBLANGUAGEID = static_cast<int>(NumberOf(row, "dblanguageid"));

    Log("  Reading configuration");
    if (!row.hasField("settings")) {
      Log(R"(  Database field "SETTINGS" not found in table "SYSTEM")");
      throw std::runtime_error(R"(Database field "SETTINGS" not found in table "SYSTEM")");
    }
    Log(R"(  Reading configuration - Reading settings from table "SYSTEM")");
    TSysConfiguration configuration;  // this call's own; the global one stays as it is
    configuration.ReadParamsFromBlobField(TextOf(row, "settings"));
    if (configuration.ReadConfig()) {
      Log("  Reading configuration - Reading settings - OK");
      CopyConfiguration(configuration, *system);
    }
    return system;
  } catch (const std::exception& e) {
    Log(std::string("  Exception: ") + e.what());
    // Anybody may ask without a login: who has none learns nothing of the database (its file, server or
    // driver); the message stands in the log line above.
    if (!Context() || !Context()->loggedUser().isValid()) throw EServiceNotFound("Database access error");
    throw EServiceNotFound(std::string("Database access error - ") + e.what());
  }
}
