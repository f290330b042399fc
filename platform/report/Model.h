#pragma once
// The report document: pages, bands and the objects on them, styles, variables and data sets.
// A report is built in code for one request and owned by its caller; every page, band and object belongs to
// the report and dies with it. Positions and sizes are report units (96 per inch; kUnitsPerCm per cm).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/Expression.h"
#include "platform/report/Format.h"
#include "platform/report/RowSet.h"

namespace platform::report {

constexpr double kUnitsPerCm = 37.7953;
constexpr double kUnitsPerMm = kUnitsPerCm / 10;

// Colours are 0xRRGGBB; kColorNone means "not set / transparent".
using Color = int32_t;
constexpr Color kColorNone = -1;
constexpr Color kColorWhite = 0xFFFFFF;
constexpr Color kColorBlack = 0x000000;
constexpr Color kColorSilver = 0xC0C0C0;

enum FrameSide : int { kFrameLeft = 1, kFrameRight = 2, kFrameTop = 4, kFrameBottom = 8, kFrameAll = 15 };
enum class LineStyle { Solid, Dash, Dot };

struct Frame {
  int sides = 0;
  double width = 1;
  Color color = kColorBlack;
  LineStyle style = LineStyle::Solid;
};

enum FontStyle : int { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4 };

struct Font {
  std::string name;  // written into spreadsheet files; rendering maps every name to Liberation Sans
  double size = 10;  // points
  int style = 0;     // FontStyle bits
  Color color = kColorBlack;
};

enum class HAlign { Left = 0, Right = 1, Center = 2, Block = 3 };
enum class VAlign { Top = 0, Bottom = 1, Center = 2 };
enum class BandAlign { None = 0, Left = 1, Right = 2, Center = 3, Width = 4, Bottom = 5, Client = 6 };
enum class StretchMode { None, Actual, Max };
enum class ShiftMode { Never, Always };

struct DisplayFormat {
  enum class Kind { Text, Numeric, DateTime } kind = Kind::Text;
  std::string format;
};

struct Style {
  std::string name;
  Font font;
  Color fill = kColorNone;
  Frame frame;
};

class Band;
class Page;
class Report;

class Object {
 public:
  enum class Kind { Memo, Picture, Line, Shape, QRCode };
  virtual ~Object() = default;
  virtual Kind kind() const = 0;

  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  BandAlign bandAlign = BandAlign::None;
  ShiftMode shiftMode = ShiftMode::Never;
  Band* band = nullptr;
};

class Memo : public Object {
 public:
  Kind kind() const override { return Kind::Memo; }

  std::string text;
  bool allowExpressions = true;
  // The engine's mini-HTML: <b> <i> <u> <sub> <sup> <font color=...> <font size=...>, &lt; &gt; &amp;
  bool allowHtml = false;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  double gapX = 2, gapY = 1;
  Font font;
  Color fill = kColorNone;
  Frame frame;
  std::string styleName;  // the style the looks came from; empty when detached
  DisplayFormat displayFormat;
  bool hideZeros = false;
  bool suppressRepeated = false;
  bool autoWidth = false;
  StretchMode stretch = StretchMode::None;
  bool wordWrap = true;
  bool clipped = true;
  std::string onBeforePrint;  // name of a script procedure (see Report::script)
  int tag = 0;
};

class Picture : public Object {
 public:
  Kind kind() const override { return Kind::Picture; }
  std::string data;  // PNG or JPEG bytes, checked by LoadPicture
  int pixelWidth = 0, pixelHeight = 0;
  bool autoSize = false;
  bool keepAspectRatio = true;
};

class Line : public Object {
 public:
  Kind kind() const override { return Kind::Line; }
  Frame frame;
};

class Shape : public Object {
 public:
  Kind kind() const override { return Kind::Shape; }
  enum class Form { Rectangle, RoundRectangle } form = Form::Rectangle;
  double curve = 0;
  Color fill = kColorWhite;
  Frame frame;
};

// A QR code (2D barcode); no text is printed under it.
class QRCode : public Object {
 public:
  Kind kind() const override { return Kind::QRCode; }
  double moduleSize = 2;  // report units per module
  std::string text;
  int modules = 0;         // modules per side, without the quiet zone
  std::vector<bool> dark;  // modules * modules, row by row
};
// Encodes the text (libqrencode, error correction M) and sizes the object: the code plus a quiet zone of four
// modules on each side. Throws std::invalid_argument for a text too long for a QR code.
void SetQRCodeText(QRCode& code, const std::string& text);

enum class BandKind {
  ReportTitle,
  Child,
  ColumnHeader,
  MasterData,
  ReportSummary,
  PageFooter,
  GroupHeader,
  GroupFooter
};

class Band {
 public:
  BandKind kind = BandKind::MasterData;
  std::string name;
  double top = 0, height = 0;  // top is the design position only; bands print by kind
  bool visible = true;
  bool stretch = false;
  // A band taller than a page starts where it is and goes on over the following pages, cut across the page between
  // two lines of its stretched texts (each kept in its column) and above any other object that would not fit whole;
  // what lies below a text follows it (without it, a band always moves to the next page whole).
  bool allowSplit = false;
  Band* child = nullptr;  // printed right after this band
  std::string dataSetName;
  std::shared_ptr<const RowSet> dataSet;
  int tag = 0;
  double fontSize = 0;  // 0: the page font size
  std::string onBeforePrint;
  std::string outlineText;
  std::vector<std::unique_ptr<Object>> objects;
  Page* page = nullptr;

  template <class T>
  T* add(std::unique_ptr<T> object) {
    object->band = this;
    T* raw = object.get();
    objects.push_back(std::move(object));
    return raw;
  }
};

class Page {
 public:
  std::string name;
  double paperWidthMm = 210, paperHeightMm = 297;
  bool landscape = false;
  double marginLeftMm = 10, marginRightMm = 10, marginTopMm = 10, marginBottomMm = 10;
  Font font;
  bool endlessWidth = false, endlessHeight = false;
  std::vector<std::unique_ptr<Band>> bands;
  Report* report = nullptr;

  Band* addBand(BandKind kind, const std::string& name, double top, double height);
  double widthUnits() const { return (landscape ? paperHeightMm : paperWidthMm) * kUnitsPerMm; }
  double heightUnits() const { return (landscape ? paperWidthMm : paperHeightMm) * kUnitsPerMm; }
  double contentWidthUnits() const { return widthUnits() - (marginLeftMm + marginRightMm) * kUnitsPerMm; }
};

// The data page: the report's data sets by name.
struct DataPage {
  std::string name = "Data";
  std::map<std::string, std::shared_ptr<const RowSet>> dataSets;
};

class Report {
 public:
  explicit Report(std::shared_ptr<const FunctionRegistry> functions = nullptr);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  std::string name;
  FormatSettings formats = FormatSettings::German();
  std::shared_ptr<const FunctionRegistry> functions;
  std::string script;  // kept as text; see ScriptEffects in Layout.h for what of it takes effect
  std::unique_ptr<DataPage> dataPage;
  std::vector<std::unique_ptr<Page>> pages;

  // Variables hold expression texts (a text variable holds a quoted literal), in the order set.
  void setVariable(const std::string& name, const std::string& expression);
  const std::string* variable(std::string_view name) const;  // case-insensitive
  const std::vector<std::pair<std::string, std::string>>& variables() const { return variables_; }

  Page* addPage(const std::string& name);
  Page* findPage(std::string_view name) const;
  void addStyle(Style style);
  const Style* findStyle(std::string_view name) const;
  const std::vector<Style>& styles() const { return styles_; }
  // Copies the style's looks into the memo and remembers its name; an unknown name only sets the name.
  void applyStyle(Memo& memo, const std::string& styleName) const;

  Band* findBand(std::string_view name) const;
  Object* findObject(std::string_view name) const;
  // A name not yet used by any band or object: prefix + the lowest free number from 1.
  std::string uniqueName(const std::string& prefix);

 private:
  std::vector<std::pair<std::string, std::string>> variables_;
  std::vector<Style> styles_;
  std::map<std::string, int> nameCounters_;
};

// Pictures: only PNG and JPEG are accepted, at most kMaxPictureBytes and kMaxPicturePixels per side.
constexpr size_t kMaxPictureBytes = 5 * 1024 * 1024;
constexpr int kMaxPicturePixels = 4096;
// Checks the bytes and fills the picture's data and pixel size; throws std::invalid_argument otherwise.
void LoadPicture(Picture& picture, std::string bytes);

}  // namespace platform::report
