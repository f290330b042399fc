#pragma once
// Report documents built in code for the printed lists and the exports of the REST controllers.
//
// A printed list: CreateListReport, GetReportPage, AddColumnHeaderBand, AddMasterDataBand,
// GetAlternateRowColor, per column AddColumnHeaderMemo and AddDataMemo, for totals AddReportSummaryBand and
// AddSummaryMemo, AddSignatureImage, AdjustReportBandMemos, BuildReportScript (its text goes into
// report->script), ExportReportToPDF. An export: CreateExportReport, the bands and cells as above,
// ExportReportToFile. The caller owns the report and the written file (it streams and deletes it).
// Every operation throws on failure (std::exception); nothing is caught here.

#include <functional>
#include <memory>
#include <string>

#include "platform/report/Model.h"
#include "platform/report/RowSet.h"

// Export file kinds, numbered as TOVExportType: etExcelXML 0 (XLSX), etODS 1, etCSV 2, etExcel97 3 (XLS).
constexpr int kOVExportXLSX = 0;
constexpr int kOVExportODS = 1;
constexpr int kOVExportCSV = 2;
constexpr int kOVExportXLS = 3;

// What the builder reads from the service, set once at start-up (OVSetReportSettings) and then only read.
struct TOVReportSettings {
  std::string reportFolder;  // where report files are written; empty: the folder of the program file
  // Section "ReportOptions" of the service's ini file: value of key, or the default when it is not set.
  std::function<std::string(const std::string& key, const std::string& defaultValue)> readReportOption;
  // template_Addressline / template_AddressBlock of the system configuration, read when a report is made.
  std::function<std::string()> addressLine;
  std::function<std::string()> addressBlock;
  platform::report::FormatSettings formats = platform::report::FormatSettings::German();
};
void OVSetReportSettings(TOVReportSettings settings);
const TOVReportSettings& OVGetReportSettings();

// The built-in demo address line; a configured line equal to it gets a hint where to change it.
extern const char* const kOVDemoAddressLine;

// ---- list reports

std::unique_ptr<platform::report::Report> CreateListReport(
    std::shared_ptr<const platform::report::RowSet> dataSet, const std::string& title, const std::string& clientName,
    const std::string& projectName, const std::string& userName, const std::string& workgroupName,
    const std::string& dateRange, const std::string& filterName, bool showHeader, int orientation, bool showSignature,
    const std::string& projectNumber, const std::string& taskSubject, const std::string& description,
    const std::string& bookingArchiveName, const std::string& qrCodeText);

platform::report::Page* GetReportPage(platform::report::Report& report);
platform::report::Band* AddColumnHeaderBand(platform::report::Page& page, int fontSize, double heightCm);
// With SQL text and no data set this throws: the engine runs no SQL of its own, callers pass their rows.
platform::report::Band* AddMasterDataBand(platform::report::Report& report, platform::report::Page& page,
                                          const std::string& dataSetName, const std::string& sql, double topCm,
                                          double heightCm, std::shared_ptr<const platform::report::RowSet> dataSet,
                                          const std::string& bandName);
platform::report::Band* AddReportSummaryBand(platform::report::Page& page, double heightCm);

// The caption is printed literally (never evaluated as an expression).
platform::report::Memo* AddColumnHeaderMemo(platform::report::Band& band, const std::string& caption,
                                            platform::report::HAlign hAlign, double widthCm, double leftUnits,
                                            platform::report::BandAlign bandAlign, int gapX, int frameSides,
                                            bool leftStyle);
platform::report::Memo* AddDataMemo(platform::report::Band& band, const std::string& expression,
                                    platform::report::HAlign hAlign, double widthCm, double leftCm,
                                    platform::report::BandAlign bandAlign, int gapX, const std::string& displayFormat,
                                    int fontStyle, bool suppressRepeated, int fontSize);
platform::report::Memo* AddSummaryMemo(platform::report::Band& band, const std::string& expression,
                                       platform::report::HAlign hAlign, double widthCm, double topCm, double leftCm,
                                       platform::report::BandAlign bandAlign, int gapX,
                                       const std::string& displayFormat, int fontStyle, int fontSize, bool shaded);
// The picture is a data URL ("data:image/png;base64,...") of a PNG or JPEG of at most 5 MB; anything else
// throws std::invalid_argument.
platform::report::Picture* AddSignatureImage(platform::report::Band& band, const std::string& dataUrl,
                                             platform::report::BandAlign bandAlign, double topCm, double leftCm,
                                             double heightCm, double widthCm);
// The same check without a report, so that a controller can refuse a bad picture before any work.
void OVCheckSignatureImage(const std::string& dataUrl);

// A TColor (0x00BBGGRR): the style "alternaterowcolor" when the report has it, else #F4F4F4.
int GetAlternateRowColor(const platform::report::Report& report);
void AdjustReportBandMemos(platform::report::Report& report, int mode, double factor);
void BuildReportScript(const std::string& headingName, int alternateRowColor, bool groupFooters, bool reportFooter,
                       bool alignFiller, const std::string& existingScript, std::string& script);

// Styles of the builders (9 points for lists, 10 for exports; -1 means 10).
void AddReportStyles(platform::report::Report& report, int fontSize);

// ---- exports

std::unique_ptr<platform::report::Report> CreateExportReport(std::shared_ptr<const platform::report::RowSet> dataSet,
                                                             const std::string& title);
// The name is "" unless a file was written: <report folder>/report<unique>.pdf
void ExportReportToPDF(platform::report::Report& report, std::string& fileName);
// exportType: kOVExportXLSX, kOVExportODS, kOVExportCSV, kOVExportXLS; any other value writes nothing and leaves
// fileName untouched.
void ExportReportToFile(platform::report::Report& report, int exportType, std::string& fileName);
// A new, empty, exclusively created file "report<unique><extension>" in the report folder, registered as a
// temporary file (platform/os/TempFiles.h): whoever is done with it removes it with RemoveTempFile.
void GetReportFileName(const std::string& extension, std::string& fileName);

// Dates are days since 1899-12-30 (0 = none). kind: 0 short date, 1 "MMMM YYYY", 2 "YYYY", 3 long date,
// 4 calendar week.
void BuildDaterangeText(bool fileNameSafe, int kind, bool noneIsEmpty, double fromDate, double tillDate,
                        std::string& text);
