// The system configuration: defaults of every key, typed reads, hex templates, and the settings of table
// `system`.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "db/DatabaseSetup.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSysConfig.h"
#include "server/core/vxServiceFuncs.h"
#include "tests/support/TestDatabase.h"

namespace {

TEST(TSysConfiguration, ConstructorSetsOnlyThePasswordPolicy) {
  const TSysConfiguration config;
  EXPECT_FALSE(config.ModuleActiveClients);
  EXPECT_FALSE(config.ReportPathNotFound);
  EXPECT_EQ(config.PasswordMinimumLength, 4);
  EXPECT_EQ(config.PasswordComplexity, ovpwcNone);
  EXPECT_EQ(config.DMSTypes, 0);
  EXPECT_EQ(config.template_Addressline, "");
  EXPECT_EQ(SysConfiguration().template_AddressBlock, "");
}

TEST(TSysConfiguration, EmptySettingsGiveEveryDefault) {
  TOVClockPin pin(TDateTime::fromParts(2024, 5, 2, 10, 0, 0));
  TSysConfiguration::SetProgramFolder("/opt/ovcloud");
  TSysConfiguration config;
  ASSERT_TRUE(config.ReadParamsFromBlobField(""));
  ASSERT_TRUE(config.ReadConfig());

  EXPECT_TRUE(config.ModuleActiveNotes && config.ModuleActiveHistory && config.ModuleActiveTodo &&
              config.ModuleActiveClients && config.ModuleActiveDMS && config.ModuleActiveSync &&
              config.ModuleActiveReporting && config.ModuleActiveInvoice && config.ModuleActiveReminders &&
              config.ModuleActiveProjectItems && config.ModuleActiveCTI && config.ModuleActiveOutlook &&
              config.ModuleActivePricetables && config.ModuleActiveBookingArchive && config.ModuleActiveApplog &&
              config.ModuleActiveWorkgroups);
  EXPECT_EQ(config.DMSTypes, 55);
  EXPECT_EQ(config.DMSExcludefiles, "*.DLL;*.EXE");
  EXPECT_EQ(config.DMSMaxSize, 1048576);
  EXPECT_EQ(config.invoice_prefix, "2024-");
  EXPECT_EQ(config.quote_prefix, "2024-");
  EXPECT_EQ(config.invoice_leading_zeros, 4);
  EXPECT_DOUBLE_EQ(config.invoice_default_vat, 19);
  EXPECT_EQ(config.invoice_template, "OV_INVOICE");
  EXPECT_EQ(config.quote_template, "OV_QUOTE");
  EXPECT_EQ(config.invoicereminder_template, "OV_REMINDER");
  EXPECT_EQ(config.OrderConfirmation_Title, "Auftragsbestätigung");
  EXPECT_EQ(config.OrderConfirmation_Template, "OV_QUOTE");
  EXPECT_TRUE(config.applog_active);
  EXPECT_EQ(config.ReportPath, "/opt/ovcloud/Reports/");
  EXPECT_EQ(config.Templatepath, "/opt/ovcloud/templates/");
  EXPECT_FALSE(config.template_Addressline.empty());
  EXPECT_FALSE(config.ManualEntryRangeActive);
  EXPECT_EQ(config.ManualEntryRange, 14u);
  EXPECT_FALSE(config.EditTimesRangeActive);
  EXPECT_EQ(config.EditTimesRange, 14u);
  EXPECT_EQ(config.PasswordMinimumLength, 4);
  EXPECT_EQ(config.WorkgroupMode, ovwmOff);
  EXPECT_EQ(config.salutation, "Sehr geehrte(r) %%lastname%%,");
  EXPECT_GT(config.currency_lcid, 0);
}

// The table of keys is the one declaration: 82 fields, 74 of them read from the settings, each key once, spelled
// as the stored settings spell them.
TEST(TSysConfiguration, TheKeyTableDeclaresEveryField) {
  std::set<std::string> keys;
  std::set<std::string> fields;
  for (const TSysConfigEntry& entry : TSysConfiguration::Entries()) {
    EXPECT_TRUE(fields.insert(entry.field).second) << entry.field;
    if (entry.key == nullptr) continue;
    std::string lower = entry.key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(keys.insert(lower).second) << entry.key;
  }
  EXPECT_EQ(fields.size(), 81u);  // the 82nd field is the settings store itself
  EXPECT_EQ(keys.size(), 74u);
  for (const char* key : {"reportsgroupedmenue", "orderconfirmation_textbefore", "orderconfirmation_textafter",
                          "orderconfirmation_template", "printtemplate", "pricegroupsactive", "notizenaktiv"})
    EXPECT_EQ(keys.count(key), 1u) << key;
}

TEST(TSysConfiguration, TypedReads) {
  struct Case {
    const char* text;
    std::function<void(const TSysConfiguration&)> check;
  };
  const std::vector<Case> cases = {
      {"KundenAktiv=0", [](const auto& c) { EXPECT_FALSE(c.ModuleActiveClients); }},
      {"kundenaktiv=2", [](const auto& c) { EXPECT_TRUE(c.ModuleActiveClients); }},   // keys ignore case
      {"KundenAktiv=ja", [](const auto& c) { EXPECT_TRUE(c.ModuleActiveClients); }},  // no number: default
      {"DMSTypes=abc", [](const auto& c) { EXPECT_EQ(c.DMSTypes, 55); }},
      {"DMSTypes=", [](const auto& c) { EXPECT_EQ(c.DMSTypes, 55); }},
      {"invoice_default_vat=19,5", [](const auto& c) { EXPECT_DOUBLE_EQ(c.invoice_default_vat, 19.5); }},
      {"invoice_default_vat=7.5", [](const auto& c) { EXPECT_DOUBLE_EQ(c.invoice_default_vat, 7.5); }},
      {"DMSExcludefiles=", [](const auto& c) { EXPECT_EQ(c.DMSExcludefiles, ""); }},  // present: stays empty
      {"PasswordComplexity=3", [](const auto& c) { EXPECT_EQ(c.PasswordComplexity, ovpwcHigh); }},
      {"PasswordComplexity=9", [](const auto& c) { EXPECT_EQ(c.PasswordComplexity, ovpwcNone); }},
      {"BusinessTranslationsClient=1", [](const auto& c) { EXPECT_EQ(c.BusinessTranslationsClient, btcMandant); }},
      {"ManualEntryRange=-3", [](const auto& c) { EXPECT_EQ(c.ManualEntryRange, 14u); }},
      {"ReportsGroupedMenue=1", [](const auto& c) { EXPECT_TRUE(c.ReportsGroupedMenu); }},
      {"Template_Addressline=41", [](const auto& c) { EXPECT_EQ(c.template_Addressline, "A"); }},
      {"Template_AddressBlock=4DFC6C6C6572", [](const auto& c) { EXPECT_EQ(c.template_AddressBlock, "Müller"); }},
      {"Template_Logofilename=414", [](const auto& c) { EXPECT_EQ(c.template_Logofilename, "A\x04"); }},
      {"ReportPath=D:\\Reports///", [](const auto& c) { EXPECT_EQ(c.ReportPath, "D:\\Reports/"); }},
      {"ReportPath=/srv/reports", [](const auto& c) { EXPECT_EQ(c.ReportPath, "/srv/reports/"); }},
      {"ReportPath=", [](const auto& c) { EXPECT_EQ(c.ReportPath, ""); }},
  };
  for (const Case& c : cases) {
    TSysConfiguration config;
    config.ReadParamsFromBlobField(std::string("[Config]\r\n") + c.text + "\r\n");
    config.ReadConfig();
    SCOPED_TRACE(c.text);
    c.check(config);
  }
  EXPECT_EQ(StringToHex("Müller"), "4DFC6C6C6572");
  EXPECT_EQ(HexToString(StringToHex("Straße 1")), "Straße 1");
}

TEST(TSysConfiguration, ReadsTheSettingsColumnOfTableSystem) {
  for (ovdbtest::Backend backend : {ovdbtest::Backend::SQLite, ovdbtest::Backend::MariaDB}) {
    if (backend == ovdbtest::Backend::MariaDB && !ovdbtest::mariaDbAvailable()) continue;
    ovdbtest::TestDatabase db(backend);
    auto connection = db.connect();
    schema::CreateSchema(*connection, false);
    OVDBExecuteSQL(*connection, nullptr, "update {id system} set settings = :s",
                   {platform::db::Value("[Config]\r\nKundenAktiv=0\r\nPasswordMinimumLength=8\r\n")});
    const platform::db::Query row = OVDBOpenSql(*connection, nullptr, "SELECT s.* FROM {id system} s");
    ASSERT_TRUE(row.hasField("settings"));
    TSysConfiguration config;
    config.ReadParamsFromBlobField(row["settings"].asText());
    config.ReadConfig();
    EXPECT_FALSE(config.ModuleActiveClients) << ovdbtest::backendName(backend);
    EXPECT_EQ(config.PasswordMinimumLength, 8);
    EXPECT_TRUE(config.ModuleActiveNotes);
  }
}

}  // namespace
