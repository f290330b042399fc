// Reading the update page's meta tags.
#include <gtest/gtest.h>

#include "server/core/OVDateTime.h"
#include "server/status/OVCloudStatus.h"

namespace {

struct PageCase {
  const char* name;
  std::vector<std::string> lines;
  std::string version;
  double date;
  int patchlevel;
};

double Date(int y, int m, int d, int h = 0, int n = 0) { return TDateTime::fromParts(y, m, d, h, n).toDays(); }

const std::string kStartVersion = "1.0.0.0";
const double kStartDate = 40000.5;
const int kStartPatchlevel = 7;

class ParseUpdateInfo : public testing::TestWithParam<PageCase> {};

}  // namespace

TEST_P(ParseUpdateInfo, Page) {
  const PageCase& c = GetParam();
  TOVUpdateInfo info{kStartVersion, kStartDate, kStartPatchlevel};
  TOVCloudStatus::ParseUpdateInfo(c.lines, info);
  EXPECT_EQ(info.Version, c.version);
  EXPECT_EQ(info.VersionDate, c.date);
  EXPECT_EQ(info.Patchlevel, c.patchlevel);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ParseUpdateInfo,
    testing::Values(
        PageCase{"Version",
                 {R"(<META HTTP-EQUIV="dfs-version" CONTENT="2.5.1.100">)"},
                 "2.5.1.100",
                 kStartDate,
                 kStartPatchlevel},
        // The tag is found in any case, the name compared exactly.
        PageCase{"LowerCaseTag",
                 {R"(<meta http-equiv="dfs-version" CONTENT="2.5.1.101">)"},
                 "2.5.1.101",
                 kStartDate,
                 kStartPatchlevel},
        PageCase{"UpperCaseName",
                 {R"(<META HTTP-EQUIV="DFS-VERSION" CONTENT="9.9.9.9">)"},
                 kStartVersion,
                 kStartDate,
                 kStartPatchlevel},
        // "CONTENT=" is looked for with exact case.
        PageCase{"LowerCaseContent",
                 {R"(<META HTTP-EQUIV="dfs-version" content="9.9.9.9">)"},
                 "",
                 kStartDate,
                 kStartPatchlevel},
        PageCase{"Date",
                 {R"(<META HTTP-EQUIV="dfs-versiondate" CONTENT="24.12.2024 13:45">)"},
                 kStartVersion,
                 Date(2024, 12, 24, 13, 45),
                 kStartPatchlevel},
        PageCase{"DateWithoutTime",
                 {R"(<META HTTP-EQUIV="dfs-versiondate" CONTENT="01.02.2025">)"},
                 kStartVersion,
                 Date(2025, 2, 1),
                 kStartPatchlevel},
        PageCase{"BadDate",
                 {R"(<META HTTP-EQUIV="dfs-versiondate" CONTENT="32.13.2024">)"},
                 kStartVersion,
                 kStartDate,
                 kStartPatchlevel},
        PageCase{"Patchlevel", {R"(<META HTTP-EQUIV="dfs-patchlevel" CONTENT="91">)"}, kStartVersion, kStartDate, 91},
        PageCase{"BadPatchlevel", {R"(<META HTTP-EQUIV="dfs-patchlevel" CONTENT="x">)"}, kStartVersion, kStartDate, 0},
        PageCase{"PatchlevelTooLarge",
                 {R"(<META HTTP-EQUIV="dfs-patchlevel" CONTENT="99999999999">)"},
                 kStartVersion,
                 kStartDate,
                 0},
        PageCase{"TwoVersionsLastWins",
                 {R"(<META HTTP-EQUIV="dfs-version" CONTENT="2.0.0.1">)",
                  R"(<META HTTP-EQUIV="dfs-version" CONTENT="2.0.0.2">)"},
                 "2.0.0.2",
                 kStartDate,
                 kStartPatchlevel},
        // A name or content without its closing quote reads as empty.
        PageCase{"MissingQuoteAfterName",
                 {R"(<META HTTP-EQUIV="dfs-version CONTENT=2.6>)"},
                 kStartVersion,
                 kStartDate,
                 kStartPatchlevel},
        PageCase{"MissingQuoteAfterContent",
                 {R"(<META HTTP-EQUIV="dfs-version" CONTENT="2.6>)"},
                 "",
                 kStartDate,
                 kStartPatchlevel},
        PageCase{"TagAtTheEnd",
                 {"<META HTTP-EQUIV", "META HTTP-EQUIV=", "x META HTTP-EQUIV=\""},
                 kStartVersion,
                 kStartDate,
                 kStartPatchlevel},
        PageCase{"IsBetaIgnored",
                 {R"(<META HTTP-EQUIV="dfs-isbeta" CONTENT="1">)"},
                 kStartVersion,
                 kStartDate,
                 kStartPatchlevel},
        PageCase{"NoTags", {"<html>", "", "dfs-version CONTENT=\"3.0\""}, kStartVersion, kStartDate, kStartPatchlevel},
        PageCase{"WholePage",
                 {"<html><head>", R"(<META HTTP-EQUIV="dfs-version" CONTENT="2.5.1.100">)",
                  R"(<META HTTP-EQUIV="dfs-versiondate" CONTENT="24.12.2024">)",
                  R"(<META HTTP-EQUIV="dfs-patchlevel" CONTENT="90">)", "</head>"},
                 "2.5.1.100",
                 Date(2024, 12, 24),
                 90}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(ParseUpdateInfo, ExtractMetaContent) {
  EXPECT_EQ(TOVCloudStatus::ExtractMetaContent(R"(<META CONTENT="abc" x="y">)"), "abc");
  EXPECT_EQ(TOVCloudStatus::ExtractMetaContent(R"(CONTENT="")"), "");
  EXPECT_EQ(TOVCloudStatus::ExtractMetaContent(R"(CONTENT=")"), "");
  EXPECT_EQ(TOVCloudStatus::ExtractMetaContent("CONTENT="), "");
  EXPECT_EQ(TOVCloudStatus::ExtractMetaContent(R"(content="abc")"), "");
}
