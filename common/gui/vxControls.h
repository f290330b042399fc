// Labels, hint windows and the drawing behind them: shadowed text, multi-colour gradients, three-part skin bars,
// named icons, the label control TvxLabel and the styled and plain hint windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;

// A UTF-8 text (a setting, a message of the service) as Qt shows it.
inline QString Q(const std::string& text) { return QString::fromStdString(text); }

enum TGradientType { gtNone, gtHorizontal, gtVertical, gtHorizontalStripes, gtVerticalStripes, gtTheme };
enum TCaptionBevel { cbNone, cbLowered, cbRaised, cbFrame, cbRaisedDouble, cbLoweredDouble };
enum TLabelPreset { lpNone, lpHeader1, lpHeader2, lpHeader3 };
enum TTexteffekt { teNone, teShadow, teLowered };
enum THintStyle { hsNone, hsInformation, hsAbout, hsWarning, hsQuestion, hsLightBulb, hsHourglass, hsClock };

// Fewer than two colours for a gradient.
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A named image that the program does not have.
class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- drawing ----
// Text shifted by the offsets in the shadow colour, then the text in its own colour.
void DrawShadowedText(QPainter& painter, const QRect& rect, int flags, int yOffset, int xOffset, const QColor& shadow,
                      const QColor& text, const QString& caption);
// Lines across the rectangle from colour to colour; stripes darken every third line to 0.8.
void DrawGradient(QPainter& painter, const QRect& rect, TGradientType type, const std::vector<QColor>& colors);
// A 26-pixel background image in three parts: 10 pixels left, the middle 10 stretched, 10 pixels right.
void DrawSkinBar(QPainter& painter, const QRect& rect, const QPixmap& image);
// The colour with each component scaled by the factor (at most 255).
QColor ScaleColor(const QColor& color, double factor);

// ---- images by name ----
// The program's images: "icoQuestion", "icoInfo", "icoWarning", "icoError", "icoOK", "icoLanguage" and the hint icons
// "HINT_ICON_INFO" ... "HINT_ICON_CLOCK"; from the resources (":/images/<name>.png") when there, else drawn.
// Throws EResNotFound for other names.
QPixmap NamedImage(const QString& name, int size = 32);
bool HasNamedImage(const QString& name);
bool LoadPngResourceImage(const QString& name, QPixmap& image);
bool LoadPngFileImage(const QString& fileName, QPixmap& image);
void SetCanvasFontQuality(QFont& font, bool smooth);
bool StyleServicesActive();

// ---- string resources ----
// Texts the program registers under numbers (the colour numbers of the label backgrounds: 50000 + n for the font
// colour, 50100 + n for the alternate colour); an unknown number gives an empty text.
void RegisterStringResource(int id, const QString& text);
QString StringResource(int id);

// ---- image lists ----
// Pictures of one size, addressed by index; a label that shows one forgets the list when the list goes.
class TvxImageList : public QObject {
 public:
  using QObject::QObject;
  int Add(const QPixmap& image) {
    images_.push_back(image);
    return static_cast<int>(images_.size()) - 1;
  }
  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap& Image(int index) const { return images_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<QPixmap> images_;
};

// ---- TvxLabel ----
class TvxLabel : public QWidget {
 public:
  explicit TvxLabel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QString CaptionSmall() const { return captionSmall_; }
  void SetCaptionSmall(const QString& text);
  TGradientType Gradient() const { return gradient_; }
  void SetGradient(TGradientType type);
  double GradientFactor() const { return gradientFactor_; }
  void SetGradientFactor(double factor);
  bool Highlight() const { return highlight_; }
  void SetHighlight(bool on);
  bool UseHover() const { return useHover_; }
  void SetUseHover(bool on) { useHover_ = on; }
  TCaptionBevel CaptionBevel() const { return bevel_; }
  void SetCaptionBevel(TCaptionBevel bevel);
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  QColor FontColor() const { return fontColor_; }
  void SetFontColor(const QColor& color);
  void SetGlyphPNG(const QPixmap& glyph);
  const QPixmap& GlyphPNG() const { return glyph_; }
  int GlyphOffset() const { return glyphOffset_; }
  void SetGlyphOffset(int value);
  int GlyphSpacing() const { return glyphSpacing_; }
  void SetGlyphSpacing(int value);
  bool ShowGlyph() const { return showGlyph_; }
  void SetShowGlyph(bool on);
  int Offset() const { return offset_; }
  void SetOffset(int value);
  TTexteffekt Texteffekt() const { return effect_; }
  void SetTexteffekt(TTexteffekt effect);
  TLabelPreset Preset() const { return preset_; }
  void SetPreset(TLabelPreset preset);
  bool AutoFontFitting() const { return autoFontFitting_; }
  void SetAutoFontFitting(bool on);
  bool ShowText() const { return showText_; }
  void SetShowText(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);
  // Glyph order: the image list's entry GlyphImageindex (when a list is set and the index lies in it), else
  // GlyphPNG, else the bitmap Glyph.
  void SetImages(TvxImageList* images);
  TvxImageList* Images() const { return images_; }
  int GlyphImageindex() const { return glyphImageIndex_; }
  void SetGlyphImageindex(int index);
  void SetGlyph(const QPixmap& glyph);
  const QPixmap& Glyph() const { return bitmapGlyph_; }
  // The glyph drawn now (null when none).
  QPixmap ShownGlyph() const;
  // Room between the border and the text, on each side.
  QMargins Padding() const { return padding_; }
  void SetPadding(const QMargins& padding);
  // The text in the alternate colour (the font colour until a background resource names another).
  bool UseAlternateColor() const { return useAlternateColor_; }
  void SetUseAlternateColor(bool on);
  QColor AlternateColor() const { return alternateColor_; }
  void SetAlternateColor(const QColor& color);
  // A PNG image of the program's images as background; characters 9 and 10 of the name, a number n above 0, choose
  // the font colour (string resource 50000 + n) and the alternate colour (50100 + n). An empty name gives the
  // style's window text colour. A background file name, when set, takes precedence and loads that PNG file.
  QString BackgroundResourcename() const { return backgroundResource_; }
  void SetBackgroundResourcename(const QString& name);
  QString BackgroundResourcefilename() const { return backgroundFile_; }
  void SetBackgroundResourcefilename(const QString& fileName);
  // A PNG image drawn with DrawSkinBar when the gradient is gtTheme.
  void SetBackgroundImage(const QPixmap& image);
  bool LoadBackgroundFile(const QString& fileName);

  // Raises the gradient factor by intensity/100 every 20 ms up to 1, then lowers it back; ignored while running.
  void Glow(int intensity);
  bool Glowing() const { return glowTimer_.isActive(); }
  // The width the label needs for the text (its caption when empty).
  int CalcWidth(const QString& text = {}) const;
  // The font size the caption is drawn with (smaller with AutoFontFitting).
  double FittedPointSize() const;
  bool MouseInside() const { return mouseInside_; }

  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont FittedFont() const;
  void GlowTick();

  QString caption_;
  QString captionSmall_;
  TGradientType gradient_ = gtNone;
  double gradientFactor_ = 0.8;
  bool highlight_ = false;
  bool useHover_ = false;
  TCaptionBevel bevel_ = cbNone;
  QColor color_;
  QColor fontColor_;
  QPixmap glyph_;
  QPixmap bitmapGlyph_;
  QPointer<TvxImageList> images_;
  int glyphImageIndex_ = -1;
  QMargins padding_;
  bool useAlternateColor_ = false;
  QColor alternateColor_;
  QString backgroundResource_;
  QString backgroundFile_;
  QPixmap background_;
  int glyphOffset_ = 4;
  int glyphSpacing_ = 4;
  bool showGlyph_ = true;
  int offset_ = 0;
  TTexteffekt effect_ = teNone;
  TLabelPreset preset_ = lpNone;
  bool autoFontFitting_ = false;
  bool showText_ = true;
  bool transparent_ = true;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  bool mouseInside_ = false;
  QTimer glowTimer_;
  double glowStart_ = 0;
  double glowStep_ = 0;
};

// ---- hint windows ----
// "\n" and "\t" (backslash sequences) become a line break and a tab; "\hs<header>\he<body>" carries a header.
struct THintText {
  QString header;
  QString body;
};
THintText ParseHintMarkup(const QString& text);
// The rectangle moved so that its right edge stays at most at desktop right and its bottom at most at desktop
// bottom, and its left and top not before the desktop's.
QRect KeepOnDesktop(const QRect& rect, const QRect& desktop);

class TvxHintwindow : public QWidget {
 public:
  explicit TvxHintwindow(QWidget* owner = nullptr, int timeoutMs = 0);
  ~TvxHintwindow() override;

  void SetHintText(const QString& markup);
  const THintText& HintText() const { return text_; }
  THintStyle HintStyle() const { return style_; }
  void SetHintStyle(THintStyle style) { style_ = style; }
  void SetFixedHintWidth(int width) { fixedWidth_ = width; }
  void SetMaxY(int maxY) { maxY_ = maxY; }
  void SetBackground(const QColor& color) { background_ = color; }
  bool MaxHeightReached() const { return maxHeightReached_; }
  // The size the text needs (before the maximum height is applied).
  QSize HintSize() const;
  // Computes the size for the text and shows the window without activating it, with its top left at the point.
  void ActivateHint(const QPoint& topLeft);
  static constexpr int MaxWidth = 350;
  static constexpr int MaxHeight = 600;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  THintText text_;
  THintStyle style_ = hsInformation;
  int fixedWidth_ = -1;
  int maxY_ = -1;
  QColor background_ = Qt::white;
  bool maxHeightReached_ = false;
  QTimer hideTimer_;
  qint64 lastActivation_ = -1000;
};

// The listed styled hints (the timed ones) and the current one.
std::vector<TvxHintwindow*> StyledHints();
TvxHintwindow* CurrentStyledHint();
// Shows a styled hint; x and y -1 centre it on the form (or the screen); time-out -1 the standard pause, 0 none.
// Returns nullptr when the same text is already shown.
TvxHintwindow* ShowStyledHintAt(int x, int y, const QString& text, bool ignoreForm = false, int maxY = -1,
                                TvxHintwindow* existing = nullptr, const QColor& color = QColor(),
                                QWidget* form = nullptr, int fixedWidth = -1, THintStyle style = hsInformation,
                                int timeoutMs = -1);
TvxHintwindow* ShowStyledHint(const QString& text, int timeoutMs = -1, THintStyle style = hsInformation,
                              bool ignoreForm = false, int maxY = -1, TvxHintwindow* existing = nullptr,
                              QWidget* form = nullptr, int fixedWidth = -1);
QWidget* ShowPlainHintAt(int x, int y, const QString& text, QWidget* existing = nullptr, const QColor& color = QColor(),
                         QWidget* form = nullptr);
QWidget* ShowPlainHintCentered(const QString& text, QWidget* form, QWidget* existing = nullptr);
void CloseAllStyledHints();
void HideStyledHint();

// ---- TvxElidedLabel ----
// One line that never widens its layout: a text longer than the label is cut in the middle with an ellipsis, and
// the whole text is the tooltip (for paths and addresses of any length).
class TvxElidedLabel : public QLabel {
 public:
  explicit TvxElidedLabel(QWidget* parent = nullptr);
  void SetFullText(const QString& text);
  QString FullText() const { return full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  QString full_;
};
