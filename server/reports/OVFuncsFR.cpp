/*
 * Builds and exports the report-engine documents of the list and export prints, and keeps the
 * process-wide report settings. CreateListReport and CreateExportReport start a report on the page
 * "Page1" with its styles, title band and footer. A list report can also get a header band of
 * label/value rows. Callers then add column header, master data and summary bands through the Add…
 * helpers. AdjustReportBandMemos scales and frames them, and BuildReportScript produces the script
 * text. ExportReportToPDF and ExportReportToFile write the finished report to a fresh file from
 * GetReportFileName. Settings set through OVSetReportSettings are read by nearly every step, under
 * one mutex.
 */
#include "server/reports/OVFuncsFR.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "platform/base/Base64.h"
#include "platform/base/Text.h"
#include "platform/os/TempFiles.h"
#include "platform/report/Layout.h"
#include "platform/report/Writers.h"
#include "server/reports/OVFuncsFRUserFuncs.h"

using namespace platform::report;

// CreateListReport compares the configured address line with this text and adds a hint when they
// match.
const char* const kOVDemoAddressLine = "Musterfirma GmbH - Musterstraße 1 - 12345 Musterstadt";

namespace {

// Guards gSettings for both the setter and the getter; the reference the getter returns is used
// after the lock is released, which holds because entries are never removed.
std::mutex gSettingsMutex;
// Settings are set at start-up (and by tests); earlier ones stay alive so that a reference handed out never dangles.
std::vector<std::unique_ptr<const TOVReportSettings>> gSettings;

const char* const kAddressHint =
    "   <- Diese Adresszeile können Sie in der Konfiguration in den Systemeinstellungen ändern ->";
// The default text of the signature row: 32 underscores to sign on.
const std::string kSignatureLine(32, '_');

// The fill of the header style families and of shaded summary memos; darkened by 30 it gives the
// header frame colour.
constexpr Color kHeaderGrey = 0xF9F9F9;

// Used when no report folder is configured: the folder of the running executable as resolved
// through /proc/self/exe, or "." if that link cannot be read.
std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

// Report options come from the settings' callback; without a callback every option is its default.
std::string Option(const std::string& key, const std::string& defaultValue) {
  const TOVReportSettings& s = OVGetReportSettings();
  return s.readReportOption ? s.readReportOption(key, defaultValue) : defaultValue;
}

// Milliseconds of the steady clock, used only to make a report's name differ from earlier ones.
int64_t TickCount() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lowers each 8-bit channel by the amount and clamps at zero; 0x102030 darkened by 0x20 gives
// 0x000010.
Color DarkenRgb(Color c, int amount) {
  int r = std::max(0, ((c >> 16) & 0xFF) - amount), g = std::max(0, ((c >> 8) & 0xFF) - amount),
      b = std::max(0, (c & 0xFF) - amount);
  return (r << 16) | (g << 8) | b;
}

// Swaps the red and blue bytes: 0x112233 becomes 0x332211, while greys such as 0xF4F4F4 stay
// unchanged.
int RgbToTColor(Color c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The report carries the configured number and date formats, which FormatDateTime and FormatText
// in BuildDaterangeText also use.
std::unique_ptr<Report> NewReport() {
  auto report = std::make_unique<Report>(OVReportFunctionRegistry());
  report->formats = OVGetReportSettings().formats;
  report->name = report->uniqueName("frxReport") + "_" + std::to_string(TickCount());
  return report;
}

// Each memo gets a name unique in the report and starts with the page's font, which callers then
// change per field.
std::unique_ptr<Memo> NewMemo(Report& report, const Page& page) {
  auto memo = std::make_unique<Memo>();
  memo->name = report.uniqueName("Memo");
  memo->font = page.font;
  return memo;
}

// Both strings are lowered byte by byte; an empty needle is always found.
bool ContainsIgnoreCase(const std::string& haystack, const std::string& needle) {
  std::string h = haystack, n = needle;
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return h.find(n) != std::string::npos;
}

// Date checks come before numeric ones, so "hh:nn" is a date and "%d%%" is numeric. "dd" marks a
// date only with withDays set; otherwise "dd" alone is text, as is anything else such as "#,##0".
DisplayFormat::Kind FormatKind(const std::string& format, bool withDays) {
  std::string f = format;
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&](const char* s) { return f.find(s) != std::string::npos; };
  if (has("mm") || has("nn") || has("yy") || (withDays && has("dd"))) return DisplayFormat::Kind::DateTime;
  if (has(".2m") || has(".2f") || has("%d")) return DisplayFormat::Kind::Numeric;
  return DisplayFormat::Kind::Text;
}

// Accepts a data URL or bare Base64; only the part after the first comma is decoded. Overlong,
// undecodable or empty input throws invalid_argument.
std::string SignatureBytes(const std::string& dataUrl) {
  // 5 MB of picture is at most about 6.7 MB of Base64; anything longer is refused before decoding.
  if (dataUrl.size() > kMaxPictureBytes / 3 * 4 + 4096)
    throw std::invalid_argument("The signature picture is larger than 5 MB");
  size_t comma = dataUrl.find(',');
  std::optional<std::string> bytes = platform::Base64Decode(
      comma == std::string::npos ? std::string_view(dataUrl) : std::string_view(dataUrl).substr(comma + 1));
  if (!bytes) throw std::invalid_argument("The signature picture is not valid Base64");
  if (bytes->empty()) throw std::invalid_argument("The signature picture is empty");
  return std::move(*bytes);
}

// Adds the hidden-until-filled child band under the title that prints one bold label and its value
// per filled field, an optional signature row and an optional QR code.
void AddReportHeaderBand(Report& report, Page& page, Band& titleBand, const std::string& title,
                         const std::string& clientName, const std::string& projectName, const std::string& userName,
                         const std::string& workgroupName, const std::string& dateRange, const std::string& filterName,
                         bool showSignature, const std::string& projectNumber, const std::string& taskSubject,
                         const std::string& description, const std::string& bookingArchiveName,
                         const std::string& qrCodeText) {
  enum RowKind {
    BookingArchive,
    Client,
    Project,
    ProjectNumber,
    Task,
    Description,
    User,
    Workgroup,
    DateRange,
    Filter,
    Signature
  };
  struct Row {
    RowKind kind;
    const char* key;
    std::string defaultLabel;
    std::string value;
    double minLabelWidth;
  };
  // The order of the rows is the order they print in; each label may be replaced through the
  // report option named by its key.
  std::vector<Row> rows = {
      {BookingArchive, "ReportHeader_Bookingarchive", "Buchungsarchiv:", bookingArchiveName, 3.5},
      {Client, "ReportHeader_Client", "Kunde:", clientName, 2.0},
      {Project, "ReportHeader_Project", "Projekt:", projectName, 2.0},
      {ProjectNumber, "ReportHeader_Projectnumber", "Projektnummer:", projectNumber, 3.5},
      {Task, "ReportHeader_Task", "Aufgabe:", taskSubject, 3.0},
      {Description, "ReportHeader_Description", "Beschreibung:", description, 3.0},
      {User, "ReportHeader_User", "Mitarbeiter:", userName, 2.5},
      {Workgroup, "ReportHeader_Workgroup", "Arbeitsgruppe:", workgroupName, 3.5},
      {DateRange, "ReportHeader_DateRange", "Zeitraum:", dateRange, 3.0},
      {Filter, "ReportHeader_Filter", "Auswahl:", filterName, 3.0},
      {Signature, "ReportHeader_Signature", "Unterschrift:", Option("ReportHeader_Signature_Text", kSignatureLine),
       2.7},
  };
  // A label set for the signature row in the ini asks for the row on every header, as the request's switch does.
  const bool signatureRow = showSignature || !Option("ReportHeader_Signature", "").empty();
  // Value rows show only when their value is non-empty; the signature row shows on request or when
  // the ini sets its label.
  auto shown = [&](const Row& r) { return r.kind == Signature ? signatureRow : !r.value.empty(); };

  // The label column is at least as wide as each shown label's minimum and, up to a third of the page, as the
  // widest word of a label (one set in the ini may be longer than the minimum foresees): a word wider than the
  // column would break.
  double labelWidth = 2.0;
  TextMeasurer measurer;
  for (const Row& r : rows) {
    if (!shown(r)) continue;
    Font font = page.font;
    font.size = (r.kind == Client || r.kind == Project) ? 11 : 10;
    font.style = kFontBold;
    // The label's longest word is measured in the font it will print in, plus the label's
    // horizontal gap of 10 set below and 2 more units.
    const double word = LongestWord(measurer, Option(r.key, r.defaultLabel), font) + 10 + 2;
    // The measured word is capped at a third of the content width before units become centimetres;
    // a word of 4 cm on a 19 cm wide content area counts as 4, while one of 8 counts as about
    // 6.33.
    labelWidth = std::max({labelWidth, r.minLabelWidth, std::min(word, page.contentWidthUnits() / 3) / kUnitsPerCm});
  }

  // A band already named ChildReportHeader is reused and forced to be a child band, so the header
  // is never added twice.
  Band* header = report.findBand("ChildReportHeader");
  if (!header) header = page.addBand(BandKind::Child, "ChildReportHeader", 5, 0);
  header->kind = BandKind::Child;
  // The spacer sits one centimetre below the header's top and keeps half a centimetre between the
  // header and whatever follows.
  header->top = 5 * kUnitsPerCm;
  Band* spacer =
      page.addBand(BandKind::Child, report.uniqueName("Child"), header->top + kUnitsPerCm, 0.5 * kUnitsPerCm);
  header->child = spacer;
  // The band stays hidden until rows are counted at the end.
  header->visible = false;
  // A header taller than a page (a long search text) goes on over the next pages, as the title does.
  header->stretch = true;
  header->allowSplit = true;
  // Chains title → header → spacer; CreateListReport later puts its own spacer between title and
  // header.
  titleBand.child = header;
  header->outlineText = title;

  // The rounded background spans the band's width and takes its look from the "reportheader"
  // style, else it is white on white.
  auto shape = std::make_unique<Shape>();
  std::string shapeName = report.uniqueName("Shape");
  shape->name = "ShapeReportHeader_" + shapeName;
  shape->form = Shape::Form::RoundRectangle;
  shape->curve = 2;
  shape->bandAlign = BandAlign::Client;
  shape->width = page.contentWidthUnits();
  shape->frame.color = kColorNone;
  shape->frame.width = 0;
  if (const Style* s = report.findStyle("reportheader")) {
    shape->fill = s->fill;
    shape->frame.color = s->frame.color;
    shape->frame.style = s->frame.style;
    shape->frame.width = s->frame.width;
  } else {
    shape->fill = kColorWhite;
    shape->frame.color = kColorWhite;
  }
  Shape* background = header->add(std::move(shape));

  // y is the running top in centimetres; each shown row moves it down by its height.
  double y = 0.18;
  for (const Row& r : rows) {
    if (!shown(r)) continue;
    bool big = r.kind == Client || r.kind == Project || r.kind == Signature;
    double height = big ? 0.6 : 0.55;
    auto label = NewMemo(report, page);
    label->text = Option(r.key, r.defaultLabel);
    label->height = height * kUnitsPerCm;
    label->width = labelWidth * kUnitsPerCm;
    label->top = y * kUnitsPerCm;
    label->font.size = (r.kind == Client || r.kind == Project) ? 11 : 10;
    label->font.style = kFontBold;
    label->gapX = 10;
    label->allowExpressions = true;
    // The project row stretches to its tallest memo, the others to their own text.
    label->stretch = r.kind == Project ? StretchMode::Max : StretchMode::Actual;
    label->shiftMode = ShiftMode::Always;
    Memo* labelMemo = header->add(std::move(label));

    auto value = NewMemo(report, page);
    value->text = r.value;
    // Values print as given, while labels may hold expressions from the ini.
    value->allowExpressions = false;
    value->height = labelMemo->height;
    value->width = 15 * kUnitsPerCm;
    value->top = labelMemo->top;
    // The value starts one unit left of the label's right edge, so the two memos overlap slightly.
    value->left = labelMemo->left + labelMemo->width - 1;
    if (r.kind == Client) {
      value->font = labelMemo->font;
    } else if (r.kind == Project) {
      value->font = labelMemo->font;
      value->font.size = 10;
    } else {
      value->font.size = 9;
    }
    // Every value wraps: a search text (a client's, a project's) may be a word longer than the page is wide.
    value->wordWrap = true;
    if (r.kind != Client && r.kind != Project) value->gapY = 2;
    value->stretch = labelMemo->stretch;
    value->shiftMode = ShiftMode::Always;
    value->tag = 1;
    Memo* valueMemo = header->add(std::move(value));
    // A client row of 0.6 cm after the start of 0.18 moves y to 0.78.
    y += valueMemo->height / kUnitsPerCm;
  }
  // An empty text or "0" means no QR code.
  if (!qrCodeText.empty() && qrCodeText != "0") {
    auto code = std::make_unique<QRCode>();
    code->name = report.uniqueName("QRCode");
    code->moduleSize = 2;
    SetQRCodeText(*code, qrCodeText);
    code->bandAlign = BandAlign::Right;
    code->top = 0;
    code->left = 0;
    header->add(std::move(code));
  }
  // With one client row the band is 0.88 cm high; with no rows y stays at 0.18 and the band stays
  // hidden.
  header->height = (y + 0.1) * kUnitsPerCm;
  header->visible = y > 0.18 + 1e-9;
  background->height = header->height;
}

// Detaches memos from their styles, scales them by the mode and closes frames across a row. Mode 1
// shrinks to 70% at font size 6; mode 2 scales by factor; any other mode or a factor of 1 leaves
// sizes alone.
void AdjustBandMemos(Report& report, Band& band, int mode, double factor, bool completeFrames) {
  for (auto& obj : band.objects) {
    if (obj->kind() != Object::Kind::Memo) continue;
    auto& memo = static_cast<Memo&>(*obj);
    // Memos styled "reportsum" first take the colheader look, so they keep it after the style name
    // is cleared.
    if (platform::equalsNoCase(memo.styleName, "reportsum")) report.applyStyle(memo, "colheader");
    memo.styleName.clear();  // detached; the looks the style gave stay on the memo
    if (mode == 1) {
      memo.font.size = 6;
      memo.width *= 0.7;
      memo.height *= 0.7;
      memo.top *= 0.7;
      // The band height is rewritten for every memo, so the last memo decides it: a 0.55 cm memo
      // becomes 0.385 cm and the band 0.585 cm.
      band.height = 0.2 * kUnitsPerCm + memo.height;
    } else if (mode == 2 && factor != 1.0) {
      // The font size is truncated: size 9 by a factor of 0.8 gives 7.2, which prints as 7.
      memo.font.size = std::trunc(factor * memo.font.size);
      memo.width *= factor;
      memo.height *= factor;
      memo.top *= factor;
      band.height = 0.2 * kUnitsPerCm + memo.height;
    }
    // Memos outside data rows are centred vertically.
    if (band.kind != BandKind::MasterData) memo.vAlign = VAlign::Center;
  }

  // A framed row cell is a visible memo with both top and bottom frame lines.
  auto framedRow = [](const Object& o) {
    if (o.kind() != Object::Kind::Memo || !o.visible) return false;
    const auto& m = static_cast<const Memo&>(o);
    return (m.frame.sides & kFrameTop) && (m.frame.sides & kFrameBottom);
  };
  // A framed memo whose name contains "background" (in any case) draws the row's outline, so the
  // last cell then gets no right line of its own.
  bool hasBackground = false;
  for (auto it = band.objects.rbegin(); it != band.objects.rend(); ++it)
    if (framedRow(**it) && ContainsIgnoreCase((*it)->name, "background")) {
      hasBackground = true;
      break;
    }
  // Scaling and style detaching happen even when frames are not completed.
  if (!completeFrames) return;

  // n counts every object on the band, while i counts only the framed cells handled below.
  const size_t n = band.objects.size();
  size_t i = 0;
  Memo* last = nullptr;
  for (auto& obj : band.objects) {
    // Hidden bands are left alone, and background memos keep their own frames.
    if (!band.visible || !framedRow(*obj) || ContainsIgnoreCase(obj->name, "background")) continue;
    auto& memo = static_cast<Memo&>(*obj);
    memo.styleName.clear();
    int& sides = memo.frame.sides;
    // The first cell opens the row with a left line and drops its right one unless it is the
    // band's only object.
    if (i == 0) {
      sides |= kFrameLeft;
      if (n > 1)
        sides &= ~kFrameRight;
      else
        sides |= kFrameRight;
    } else if (i == n - 1) {
      if (!hasBackground) sides |= kFrameRight;
      if (n > 1) sides &= ~kFrameLeft;
    } else {
      // Middle cells lose both side lines, so neighbouring cells never draw a vertical line twice.
      sides &= ~(kFrameLeft | kFrameRight);
    }
    // Frames of width 1 are thinned to 0.5.
    if (memo.frame.width == 1) memo.frame.width = 0.5;
    last = &memo;
    ++i;
  }
  // Whatever cell was handled last closes the row on the right, unless a background draws the
  // outline.
  if (!hasBackground && last) {
    last->frame.sides |= kFrameRight;
    if (n > 1) last->frame.sides &= ~kFrameLeft;
  }
}

// fileName is cleared first, so a failed write leaves it empty. An exception from the writer
// removes the temp file and propagates. The name is set only if the file exists afterwards.
void WriteReportFile(Report& report, const std::string& extension, std::string& fileName,
                     const std::function<void(const std::string&)>& write) {
  fileName.clear();
  std::string path;
  GetReportFileName(extension, path);
  try {
    write(path);
  } catch (...) {
    platform::os::RemoveTempFile(path);  // no partial file stays behind
    throw;
  }
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) fileName = path;
  (void)report;
}

}  // namespace

// Each call adds a new entry that the getter then returns; earlier entries stay alive for
// references already handed out.
void OVSetReportSettings(TOVReportSettings settings) {
  auto s = std::make_unique<const TOVReportSettings>(std::move(settings));
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  gSettings.push_back(std::move(s));
}

// Before any settings are set, a default-constructed entry is created and kept, so callers always
// get an object.
const TOVReportSettings& OVGetReportSettings() {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  if (gSettings.empty()) gSettings.push_back(std::make_unique<const TOVReportSettings>());
  return *gSettings.back();
}

// Creates the header, group, footer and data styles in the font of Page1, or Arial without it; a
// fontSize of -1 means 10.
void AddReportStyles(Report& report, int fontSize) {
  const Page* page = report.findPage("Page1");
  Font base;
  base.name = page ? page->font.name : "Arial";
  base.size = fontSize == -1 ? 10 : fontSize;
  auto make = [&](const char* name, bool bold, int sides, double width, Color fill, Color frameColor) {
    Style s;
    s.name = name;
    s.font = base;
    s.font.style = bold ? kFontBold : 0;
    s.fill = fill;
    s.frame.sides = sides;
    s.frame.width = width;
    s.frame.color = frameColor;
    return s;
  };
  const Color headerFrame = DarkenRgb(kHeaderGrey, 30);  // #DBDBDB
  const Color dataFrame = DarkenRgb(kColorWhite, 30);    // #E1E1E1
  // Left and right forms come only together with their base style.
  auto addFamily = [&](const char* base, const char* left, const char* right, bool bold, Color fill, Color frame) {
    // A family whose base style exists is skipped whole, so its left and right forms come from the
    // same source as the base.
    if (report.findStyle(base)) return;
    report.addStyle(make(base, bold, kFrameAll, 0.3, fill, frame));
    report.addStyle(make(left, bold, kFrameLeft | kFrameTop | kFrameBottom, 0.3, fill, frame));
    report.addStyle(make(right, bold, kFrameRight | kFrameTop | kFrameBottom, 0.3, fill, frame));
  };
  addFamily("colheader", "colheaderleft", "colheaderright", true, kHeaderGrey, headerFrame);
  report.addStyle(make("groupheader", true, kFrameAll, 0.3, kHeaderGrey, headerFrame));
  report.addStyle(make("mastergroupheader", true, kFrameAll, 0.3, kHeaderGrey, headerFrame));
  // Subgroup headers are plain: white, unframed and not bold.
  report.addStyle(make("subgroupheader", false, 0, 0, kColorWhite, kColorWhite));
  addFamily("colfooter", "colfooterleft", "colfooterright", true, kColorNone, dataFrame);
  addFamily("coldata", "coldataleft", "coldataright", false, kColorWhite, dataFrame);
}

// The header fields become report variables as quoted literals, so expressions like
// "[reporttitle]" print them as text.
std::unique_ptr<Report> CreateListReport(std::shared_ptr<const RowSet> dataSet, const std::string& title,
                                         const std::string& clientName, const std::string& projectName,
                                         const std::string& userName, const std::string& workgroupName,
                                         const std::string& dateRange, const std::string& filterName, bool showHeader,
                                         int orientation, bool showSignature, const std::string& projectNumber,
                                         const std::string& taskSubject, const std::string& description,
                                         const std::string& bookingArchiveName, const std::string& qrCodeText) {
  (void)dataSet;  // the rows come with AddMasterDataBand; the engine has no SQL of its own to prepare
  auto report = NewReport();
  const TOVReportSettings& settings = OVGetReportSettings();
  std::string addressLine = settings.addressLine ? settings.addressLine() : "";
  // The unchanged demo address gets a hint pointing to where it can be changed.
  if (addressLine == kOVDemoAddressLine) addressLine += std::string(" ") + kAddressHint;
  report->setVariable("reporttitle", QuotedLiteral(title));
  report->setVariable("addressline", QuotedLiteral(addressLine));
  report->setVariable("addressblock", QuotedLiteral(settings.addressBlock ? settings.addressBlock() : ""));
  report->setVariable("username", QuotedLiteral(userName));
  report->setVariable("clientname", QuotedLiteral(clientName));
  report->setVariable("projectname", QuotedLiteral(projectName));
  report->setVariable("workgroupname", QuotedLiteral(workgroupName));
  report->setVariable("daterange", QuotedLiteral(dateRange));
  report->setVariable("filtername", QuotedLiteral(filterName));
  report->setVariable("projectnumber", QuotedLiteral(projectNumber));
  report->setVariable("todosubject", QuotedLiteral(taskSubject));
  report->setVariable("description", QuotedLiteral(description));
  report->setVariable("bookingarchivename", QuotedLiteral(bookingArchiveName));

  Page* page = report->findPage("Page1");
  if (!page) {
    if (!report->dataPage) report->dataPage = std::make_unique<DataPage>();
    page = report->addPage("Page1");
    // A newly created page gets 10 mm margins and Arial 8; a page already in the report keeps its
    // own.
    page->marginLeftMm = page->marginRightMm = page->marginTopMm = page->marginBottomMm = 10;
    page->font.name = "Arial";
    page->font.size = 8;
  }
  // Only orientation 1 is landscape; every other value prints portrait.
  page->landscape = orientation == 1;
  // Styles are built after the page exists so they take its font.
  AddReportStyles(*report, 9);

  // The title band grows with its title (a long one wraps, one with paragraphs keeps its lines), and whatever
  // follows moves down; a title taller than a page continues on the next. Half a centimetre stays between the
  // title and what follows it, a band of its own below the title's.
  Band* titleBand = page->addBand(BandKind::ReportTitle, "ovreport", 0, 1.5 * kUnitsPerCm);
  titleBand->stretch = true;
  titleBand->allowSplit = true;
  {
    auto memo = NewMemo(*report, *page);
    memo->text = "[reporttitle]";
    memo->autoWidth = true;
    memo->bandAlign = BandAlign::Width;
    memo->height = 0.7 * kUnitsPerCm;
    memo->top = 0.8 * kUnitsPerCm;
    memo->font.size = 16;
    memo->font.style = kFontBold;
    memo->allowExpressions = true;
    memo->allowHtml = true;
    memo->stretch = StretchMode::Actual;
    titleBand->add(std::move(memo));
  }
  // The footer prints the print date on the left and page of total pages in the middle.
  Band* footer = page->addBand(BandKind::PageFooter, "footer", 0, 0.4 * kUnitsPerCm);
  footer->fontSize = 8;
  {
    auto left = NewMemo(*report, *page);
    left->name = "lbFooterLeft";
    left->text = "Druckdatum: [Date]";
    left->autoWidth = true;
    left->bandAlign = BandAlign::Left;
    left->height = 0.4 * kUnitsPerCm;
    left->font.size = 8;
    footer->add(std::move(left));
    auto center = NewMemo(*report, *page);
    center->name = "lbFooterCenter";
    center->text = "[Page#] / [TotalPages#]";
    center->autoWidth = true;
    center->bandAlign = BandAlign::Center;
    center->hAlign = HAlign::Center;
    center->height = 0.4 * kUnitsPerCm;
    center->font.size = 8;
    footer->add(std::move(center));
  }
  // projectNumber and description alone do not count as values that call for a header.
  bool anyValue = !clientName.empty() || !projectName.empty() || !userName.empty() || !workgroupName.empty() ||
                  !dateRange.empty() || !filterName.empty() || !taskSubject.empty() || !bookingArchiveName.empty();
  // A requested signature forces the header even when showHeader is off or every value is empty.
  if ((showHeader && anyValue) || showSignature)
    AddReportHeaderBand(*report, *page, *titleBand, title, clientName, projectName, userName, workgroupName, dateRange,
                        filterName, showSignature, projectNumber, taskSubject, description, bookingArchiveName,
                        qrCodeText);
  // The spacer goes directly under the title and takes over the title's previous child, giving
  // title → spacer → header → header spacer.
  Band* belowTitle = page->addBand(BandKind::Child, report->uniqueName("Child"), 1.5 * kUnitsPerCm, 0.5 * kUnitsPerCm);
  belowTitle->child = titleBand->child;
  titleBand->child = belowTitle;
  return report;
}

// Returns null when the report has no page "Page1".
Page* GetReportPage(Report& report) { return report.findPage("Page1"); }

// A negative fontSize leaves the band's own font size in place.
Band* AddColumnHeaderBand(Page& page, int fontSize, double heightCm) {
  Band* band = page.addBand(BandKind::ColumnHeader, page.report->uniqueName("ColumnHeader"), 5 * kUnitsPerCm,
                            heightCm * kUnitsPerCm);
  if (fontSize >= 0) band->fontSize = fontSize;
  return band;
}

// Registers the rows under dataSetName on the report's data page and binds them to the band. SQL
// text without rows throws, and a band of that name of another kind throws. Without rows the band
// keeps no data set name.
Band* AddMasterDataBand(Report& report, Page& page, const std::string& dataSetName, const std::string& sql,
                        double topCm, double heightCm, std::shared_ptr<const RowSet> dataSet,
                        const std::string& bandName) {
  if (!dataSet && !sql.empty())
    throw std::runtime_error("Reports from SQL text are not supported; pass the rows as a data set");
  if (dataSet) {
    if (!report.dataPage) report.dataPage = std::make_unique<DataPage>();
    report.dataPage->dataSets[dataSetName] = dataSet;
  }
  Band* band = report.findBand(bandName);
  if (band && band->kind != BandKind::MasterData) throw std::runtime_error("Invalid class typecast: " + bandName);
  if (!band) band = page.addBand(BandKind::MasterData, bandName, topCm * kUnitsPerCm, heightCm * kUnitsPerCm);
  band->dataSet = dataSet;
  band->dataSetName = dataSet ? dataSetName : "";
  return band;
}

// Each call adds a new summary band with a fresh name.
Band* AddReportSummaryBand(Page& page, double heightCm) {
  return page.addBand(BandKind::ReportSummary, page.report->uniqueName("ReportSummary"), 9 * kUnitsPerCm,
                      heightCm * kUnitsPerCm);
}

// Header memos are 0.2 cm shorter than their band, the same margin AdjustBandMemos keeps.
// leftUnits is in report units, where the data and summary memos take centimetres.
Memo* AddColumnHeaderMemo(Band& band, const std::string& caption, HAlign hAlign, double widthCm, double leftUnits,
                          BandAlign bandAlign, int gapX, int frameSides, bool leftStyle) {
  Report& report = *band.page->report;
  auto memo = NewMemo(report, *band.page);
  report.applyStyle(*memo, leftStyle ? "colheaderleft" : "colheader");
  memo->text = caption;
  memo->allowExpressions = false;  // captions come from requests ("columnnames") and print as they are
  memo->height = band.height - 0.2 * kUnitsPerCm;
  memo->width = widthCm * kUnitsPerCm;
  memo->gapX = gapX;
  memo->left = leftUnits;
  memo->bandAlign = bandAlign;
  memo->hAlign = hAlign;
  memo->vAlign = VAlign::Center;
  memo->frame.sides = frameSides;
  // Only a positive band font size overrides the style's size.
  if (band.fontSize > 0) memo->font.size = band.fontSize;
  return band.add(std::move(memo));
}

// A width of zero or less makes the memo size itself to its content. Data cells stretch to the
// tallest cell of their row, and the display format decides the value kind with "dd" counting as a
// date.
Memo* AddDataMemo(Band& band, const std::string& expression, HAlign hAlign, double widthCm, double leftCm,
                  BandAlign bandAlign, int gapX, const std::string& displayFormat, int fontStyle, bool suppressRepeated,
                  int fontSize) {
  Report& report = *band.page->report;
  auto memo = NewMemo(report, *band.page);
  report.applyStyle(*memo, "coldata");
  memo->text = expression;
  memo->displayFormat.format = displayFormat;
  memo->displayFormat.kind = FormatKind(displayFormat, true);
  memo->height = 0.55 * kUnitsPerCm;
  if (widthCm > 0)
    memo->width = widthCm * kUnitsPerCm;
  else
    memo->autoWidth = true;
  memo->left = leftCm * kUnitsPerCm;
  memo->top = 0;
  memo->gapX = gapX;
  memo->bandAlign = bandAlign;
  memo->hAlign = hAlign;
  memo->font.style = fontStyle;
  if (fontSize > 0) memo->font.size = fontSize;
  memo->suppressRepeated = suppressRepeated;
  memo->stretch = StretchMode::Max;
  return band.add(std::move(memo));
}

// Summary memos are placed by top as well as left and stretch to their own text. Shading gives the
// header grey fill and a silver frame on every side.
Memo* AddSummaryMemo(Band& band, const std::string& expression, HAlign hAlign, double widthCm, double topCm,
                     double leftCm, BandAlign bandAlign, int gapX, const std::string& displayFormat, int fontStyle,
                     int fontSize, bool shaded) {
  Report& report = *band.page->report;
  auto memo = NewMemo(report, *band.page);
  memo->text = expression;
  memo->displayFormat.format = displayFormat;
  // With withDays off, a format containing only "dd" is treated as text, not as a date.
  memo->displayFormat.kind = FormatKind(displayFormat, false);
  memo->height = 0.55 * kUnitsPerCm;
  if (widthCm > 0)
    memo->width = widthCm * kUnitsPerCm;
  else
    memo->autoWidth = true;
  memo->top = topCm * kUnitsPerCm;
  memo->left = leftCm * kUnitsPerCm;
  memo->gapX = gapX;
  memo->bandAlign = bandAlign;
  memo->hAlign = hAlign;
  memo->font.style = fontStyle;
  if (fontSize > 0) memo->font.size = fontSize;
  memo->stretch = StretchMode::Actual;
  if (shaded) {
    memo->fill = kHeaderGrey;
    memo->frame.color = kColorSilver;
    memo->frame.sides = kFrameAll;
  }
  return band.add(std::move(memo));
}

// Decodes and loads the picture into a throwaway object, so a bad signature throws before any
// report is built.
void OVCheckSignatureImage(const std::string& dataUrl) {
  Picture probe;
  LoadPicture(probe, SignatureBytes(dataUrl));
}

// The picture keeps the given size because autoSize is off; decoding errors propagate before
// anything is added to the band.
Picture* AddSignatureImage(Band& band, const std::string& dataUrl, BandAlign bandAlign, double topCm, double leftCm,
                           double heightCm, double widthCm) {
  auto picture = std::make_unique<Picture>();
  LoadPicture(*picture, SignatureBytes(dataUrl));
  picture->name = band.page->report->uniqueName("Picture");
  picture->top = topCm * kUnitsPerCm;
  picture->left = leftCm * kUnitsPerCm;
  picture->height = heightCm * kUnitsPerCm;
  picture->width = widthCm * kUnitsPerCm;
  picture->bandAlign = bandAlign;
  picture->autoSize = false;
  return band.add(std::move(picture));
}

// The fill of "alternaterowcolor" if the report has that style, else light grey, in either case
// with red and blue swapped for the script.
int GetAlternateRowColor(const Report& report) {
  if (const Style* s = report.findStyle("alternaterowcolor")) return RgbToTColor(s->fill);
  return RgbToTColor(0xF4F4F4);
}

// The report variable CompleteFrames turns frame completion off only when it reads "0", quoted or
// not: "'0'" becomes "0" and switches it off, "'1'" or an absent variable keeps it on.
void AdjustReportBandMemos(Report& report, int mode, double factor) {
  Page* page = report.findPage("Page1");
  if (!page) return;
  const std::string* variable = report.variable("CompleteFrames");
  bool completeFrames = true;
  if (variable) {
    std::string v = *variable;
    if (!v.empty() && v.front() == '\'' && v.back() == '\'' && v.size() >= 2) v = v.substr(1, v.size() - 2);
    completeFrames = v != "0";
  }
  for (auto& band : page->bands) {
    bool adjust = false;
    switch (band->kind) {
      // Visible child bands are adjusted, except the header band under the title.
      case BandKind::Child: adjust = band->visible && band->name != "ChildReportHeader"; break;
      case BandKind::MasterData:
      case BandKind::ReportSummary:
      case BandKind::GroupFooter:
      case BandKind::GroupHeader:
      case BandKind::ColumnHeader: adjust = true; break;
      default: break;
    }
    if (adjust) AdjustBandMemos(report, *band, mode, factor, completeFrames);
  }
}

// Writes a fresh script into script, one line per entry ending in CRLF. existingScript is only
// searched, so Page1OnBeforePrint is not defined a second time.
void BuildReportScript(const std::string& headingName, int alternateRowColor, bool groupFooters, bool reportFooter,
                       bool alignFiller, const std::string& existingScript, std::string& script) {
  std::vector<std::string> l = {"", "",
                                "procedure AlignHeaderAndFooterColumn(memHeader: TfrxmemoView;memGroup1Footer,"
                                "memGroup2Footer,memReportFooter: TfrxmemoView);",
                                "begin"};
  auto footerLines = [&](const std::string& name) {
    l.push_back("  if " + name + " <> nil then");
    l.push_back("  begin");
    l.push_back("    " + name + ".left  := memHeader.left;");
    l.push_back("    " + name + ".width := memHeader.width;");
    l.push_back("    " + name + ".gapx  := memHeader.gapx;");
    l.push_back("  end;");
  };
  // Both group footer memos are aligned or neither is; the generated code skips a nil one.
  if (groupFooters) {
    footerLines("memGroup1Footer");
    l.push_back(" ");
    footerLines("memGroup2Footer");
  }
  if (reportFooter) footerLines("memReportFooter");
  // The filler is moved only together with the report footer, and hidden once it reaches the paper
  // width or lies at the very left.
  if (reportFooter && alignFiller) {
    l.push_back("  // Align Filler to the rightmost side ");
    l.push_back(
        "  if (memReportFooter <> nil) and (memReportFooter.left+memReportFooter.width > memFooterFiller.left) then ");
    l.push_back("  begin");
    l.push_back("     memFooterFiller.left := memReportFooter.left+memReportFooter.width;");
    l.push_back("     if (memFooterFiller.left/fr1cm >= Page1.paperwidth/10) or (memFooterFiller.left <= 0.1) then");
    l.push_back("        memFooterFiller.visible := false;");
    l.push_back("  end;");
  }
  l.push_back("end;");
  l.push_back(" ");
  l.push_back("procedure memLabelOnBeforePrint(Sender: TfrxComponent);");
  l.push_back("begin");
  // The heading width check is only written when a heading name is given. A label is flagged and
  // turned red when it sticks past the paper, has no width or starts left of the page.
  l.push_back("  if " + (headingName.empty() ? std::string() : "(" + headingName + ".width/fr1cm < 2) or ") +
              " ((TfrxmemoView(sender).left+ TfrxmemoView(sender).width)/fr1cm >= (Page1.paperwidth/10)) or "
              "(TfrxmemoView(sender).width <=0) or (TfrxmemoView(sender).left <0) then ");
  l.push_back("  begin");
  l.push_back("    IsColumnHeaderTooWide := true;");
  l.push_back("    TfrxMemoView(sender).font.color := clRed;");
  l.push_back("  end;");
  l.push_back("end;");
  l.push_back("");
  l.push_back("procedure MemoOnBeforePrint(Sender: TfrxComponent);");
  l.push_back("begin");
  // With -1 the row handler has an empty body and rows keep their colour.
  if (alternateRowColor != -1) {
    l.push_back("  if MasterData.tag = 0 then");
    l.push_back("     TfrxmemoView(sender).color := " + std::to_string(alternateRowColor));
    l.push_back("  else ");
    l.push_back("     TfrxmemoView(sender).color := clWhite;");
  }
  l.push_back("end;");
  l.push_back("");
  const std::string page1 = "procedure Page1OnBeforePrint(Sender: TfrxComponent);";
  if (existingScript.find(page1) == std::string::npos) {
    l.push_back(page1);
    l.push_back("begin");
    l.push_back("end;");
    l.push_back("");
  }
  script.clear();
  for (const std::string& line : l) script += line + "\r\n";
}

// Sets up an endless page with no margins in Segoe UI 10 and an optional title; an empty title or
// "undefined" prints none. The title is taken as text, not as an expression.
std::unique_ptr<Report> CreateExportReport(std::shared_ptr<const RowSet> dataSet, const std::string& title) {
  (void)dataSet;
  auto report = NewReport();
  Page* page = report->findPage("Page1");
  if (!page) {
    if (!report->dataPage) report->dataPage = std::make_unique<DataPage>();
    page = report->addPage("Page1");
    page->marginLeftMm = page->marginRightMm = page->marginTopMm = page->marginBottomMm = 0;
    page->font.name = "Segoe UI";
    page->font.size = 10;
    page->endlessHeight = true;
    page->endlessWidth = true;
  }
  if (!title.empty() && title != "undefined") {
    Band* titleBand = page->addBand(BandKind::ReportTitle, "ovreport", 0, 2 * kUnitsPerCm);
    auto memo = NewMemo(*report, *page);
    memo->text = title;
    memo->allowExpressions = false;
    memo->allowHtml = true;
    memo->autoWidth = true;
    memo->bandAlign = BandAlign::Width;
    memo->height = 0.7 * kUnitsPerCm;
    memo->top = 0.8 * kUnitsPerCm;
    memo->font.size = 12;
    memo->font.style = kFontBold;
    memo->stretch = StretchMode::Actual;
    titleBand->add(std::move(memo));
  }
  AddReportStyles(*report, 10);
  return report;
}

// mkstemps replaces the six X's and keeps the extension, creating the file so the name stays
// taken; "reports" and ".pdf" give something like "reports/reportAb12Cd.pdf". A failure throws
// with the system's reason.
void GetReportFileName(const std::string& extension, std::string& fileName) {
  std::string folder = OVGetReportSettings().reportFolder;
  if (folder.empty()) folder = ProgramFolder();
  std::string pattern = (std::filesystem::path(folder) / ("reportXXXXXX" + extension)).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkstemps(buffer.data(), static_cast<int>(extension.size()));
  if (fd < 0) throw std::runtime_error("Cannot create a report file in " + folder + ": " + std::strerror(errno));
  ::close(fd);
  fileName = buffer.data();
  // Removed with its answer; a process that ends before then removes it on its way out.
  platform::os::RegisterTempFile(fileName);
}

void ExportReportToPDF(Report& report, std::string& fileName) {
  WriteReportFile(report, ".pdf", fileName,
                  [&](const std::string& path) { WritePdf(report, path, "OVWeb-PDF-Report"); });
}

// An unknown export type leaves fileName as the caller passed it, since nothing is written or
// cleared.
void ExportReportToFile(Report& report, int exportType, std::string& fileName) {
  switch (exportType) {
    case kOVExportXLSX:
      WriteReportFile(report, ".xlsx", fileName,
                      [&](const std::string& path) { WriteXlsx(report, path, "OVWeb-XLSX-Report"); });
      break;
    case kOVExportODS:
      WriteReportFile(report, ".ods", fileName,
                      [&](const std::string& path) { WriteOds(report, path, "OVWeb-ODS-Report"); });
      break;
    case kOVExportCSV:
      WriteReportFile(report, ".csv", fileName, [&](const std::string& path) { WriteCsv(report, path); });
      break;
    case kOVExportXLS:
      WriteReportFile(report, ".xls", fileName,
                      [&](const std::string& path) { WriteXls(report, path, "OVWeb-XLS-Report"); });
      break;
    default: break;  // unknown kinds write nothing
  }
}

// Dates are day numbers; floor drops the time of day, and 0 means no date. The till date 31
// December of the year a hundred years from now counts as an open end. kind picks month, year,
// long date, week or short date.
void BuildDaterangeText(bool fileNameSafe, int kind, bool noneIsEmpty, double fromDate, double tillDate,
                        std::string& text) {
  const FormatSettings& fs = OVGetReportSettings().formats;
  double from = std::floor(fromDate), till = std::floor(tillDate);
  int thisYear = DecodeDateTime(Today()).year;
  if (till != 0 && till == EncodeDate(thisYear + 100, 12, 31)) till = 0;  // the stored "open end"
  if (fromDate == 0) from = 0;
  if (tillDate == 0) till = 0;

  auto format = [&](double d) -> std::string {
    switch (kind) {
      case 1: return FormatDateTime("MMMM YYYY", d, fs);
      case 2: return FormatDateTime("YYYY", d, fs);
      case 3: return FormatDateTime(fs.longDateFormat, d, fs);
      case 4:
        // The week number is the ISO week's, the year the date's calendar year: 1 January 2021 lies in week 53
        // (of 2020) and is written "KW 53 / 2021".
        return FormatText("KW %d / %d", {Value(IsoWeekNumber(d)), Value(DecodeDateTime(d).year)}, fs);
      default: return FormatDateTime(fs.shortDateFormat, d, fs);
    }
  };

  std::string result;
  if (from == 0 && till == 0) {
    // Without both dates the text is "keine Einschränkung", unless a file name or an empty text is
    // asked for.
    result = fileNameSafe || noneIsEmpty ? "" : "keine Einschränkung";
  } else if (kind == 4) {
    // Weeks: from the week of the Monday that starts the from date's week to the till date's week; a missing
    // date is written like any other (day 0).
    const std::string fromText = format(StartOfIsoWeek(from));
    const std::string tillText = format(till);
    result = fromText == tillText ? fromText : fromText + " - " + tillText;
  } else {
    // A range with only a from date reads "ab …" and one with only a till date "bis …". Equal
    // texts collapse to one, so a month range inside one month prints that month once.
    std::string fromText = from != 0 ? format(from) : "";
    std::string tillText = till != 0 ? format(till) : "";
    if (from != 0 && till == 0)
      result = "ab " + fromText;
    else if (from == 0)
      result = "bis " + tillText;
    else
      result = fromText == tillText ? fromText : fromText + " - " + tillText;
  }
  // Dots, spaces, asterisks, question marks and ampersands are dropped, so "ab 5.3." becomes
  // "ab53".
  if (fileNameSafe) {
    std::string safe;
    for (char c : result)
      if (std::string_view(". *?&").find(c) == std::string_view::npos) safe += c;
    result = safe;
  }
  text = result;
}
