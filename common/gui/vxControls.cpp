/*
 * Painting helpers, named images, and three kinds of widgets built on them. DrawGradient,
 * DrawSkinBar and ScaleColor serve TvxLabel's paintEvent, which fills the background, then places
 * a glyph, then the text, then a bevel; every setter stores its value and schedules a repaint.
 * NamedImage looks for a PNG in the Qt resources first and otherwise draws an icon in code, which
 * also gives the hint windows their style icons. Styled hints share a file-wide list of timed
 * hints and a pointer to the most recently created one, which CloseAllStyledHints and
 * HideStyledHint act on. TvxElidedLabel shortens its text to fit its width.
 */
#include "common/gui/vxControls.h"

#include <map>

#include <QApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

// ---- drawing ----

QColor ScaleColor(const QColor& color, double factor) {
  // Truncates before clamping, so 200 × 1.5 = 300 becomes 255 and 101 × 0.9 = 90.9 becomes 90; the
  // result is built from red, green and blue only, so it is opaque.
  auto scale = [factor](int c) { return std::clamp(static_cast<int>(c * factor), 0, 255); };
  return QColor(scale(color.red()), scale(color.green()), scale(color.blue()));
}

// The shadow copy is drawn first so the text drawn second covers it; the caller's pen is put back
// afterwards.
void DrawShadowedText(QPainter& painter, const QRect& rect, int flags, int yOffset, int xOffset, const QColor& shadow,
                      const QColor& text, const QString& caption) {
  QPen old = painter.pen();
  painter.setPen(shadow);
  painter.drawText(rect.translated(xOffset, yOffset), flags, caption);
  painter.setPen(text);
  painter.drawText(rect, flags, caption);
  painter.setPen(old);
}

void DrawGradient(QPainter& painter, const QRect& rect, TGradientType type, const std::vector<QColor>& colors) {
  if (colors.size() < 2) throw EMathError("Es müssen mindestens zwei Farben angegeben werden.");
  // Horizontal types draw vertical lines stepping along x; vertical types draw horizontal lines
  // stepping down y.
  bool horizontal = type == gtHorizontal || type == gtHorizontalStripes;
  bool stripes = type == gtHorizontalStripes || type == gtVerticalStripes;
  int extent = horizontal ? rect.width() : rect.height();
  // A zero or negative extent draws nothing, but only after the colour count has been checked.
  if (extent <= 0) return;
  QPen old = painter.pen();
  int segments = static_cast<int>(colors.size()) - 1;
  // Each colour pair gets a rounded share: extent 100 with three colours gives 2 segments and s =
  // 50, the first covering positions 0..49 and the last taking extent − s − 1 = 49 lines,
  // positions 50..98.
  int s = static_cast<int>(std::lround(static_cast<double>(extent) / segments));
  for (int e = 0; e < segments; ++e) {
    int length = e < segments - 1 ? s : extent - e * s - 1;
    const QColor& from = colors[static_cast<size_t>(e)];
    const QColor& to = colors[static_cast<size_t>(e) + 1];
    for (int p = 0; p < length; ++p) {
      int position = e * s + p;
      // t runs from 0 up to just under 1, so a segment starts exactly at its first colour and the
      // next segment starts at this segment's second colour.
      double t = static_cast<double>(p) / length;
      QColor c(static_cast<int>(from.red() + (to.red() - from.red()) * t),
               static_cast<int>(from.green() + (to.green() - from.green()) * t),
               static_cast<int>(from.blue() + (to.blue() - from.blue()) * t));
      // Stripe types darken every third line, counted from the rect's edge, to 80 %.
      if (stripes && position % 3 == 0) c = ScaleColor(c, 0.8);
      painter.setPen(QPen(c, 1, Qt::SolidLine));
      if (horizontal)
        painter.drawLine(rect.left() + position, rect.top(), rect.left() + position, rect.bottom());
      else
        painter.drawLine(rect.left(), rect.top() + position, rect.right(), rect.top() + position);
    }
  }
  painter.setPen(old);
}

void DrawSkinBar(QPainter& painter, const QRect& rect, const QPixmap& image) {
  // The image is read as three 10-pixel columns: a left cap, a middle slice stretched over the
  // width minus 20, and a right cap taken from the image's last 10 columns; narrower images are
  // skipped.
  if (image.isNull() || image.width() < 30) return;
  int h = rect.height();
  painter.drawPixmap(QRect(rect.left(), rect.top(), 10, h), image, QRect(0, 0, 10, image.height()));
  painter.drawPixmap(QRect(rect.left() + 10, rect.top(), std::max(0, rect.width() - 20), h), image,
                     QRect(10, 0, 10, image.height()));
  // right() is inclusive, so right() − 9 is the first of the rect's last 10 pixels.
  painter.drawPixmap(QRect(rect.right() - 9, rect.top(), 10, h), image,
                     QRect(image.width() - 10, 0, 10, image.height()));
}

// ---- images ----

namespace {

// Drawn stand-ins for the icons: a coloured disc with a sign, a globe, a check mark, a bulb and a clock.
QPixmap DrawnImage(const QString& name, int size) {
  // Starts transparent so only the drawn shape shows; an unknown name returns a null pixmap, which
  // NamedImage turns into an exception.
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r(1, 1, size - 2, size - 2);
  auto disc = [&](const QColor& color, const QString& sign) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(r);
    p.setPen(Qt::white);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // The sign is two thirds of the icon's height.
    font.setPixelSize(size * 2 / 3);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, sign);
  };
  if (name == "icoQuestion" || name == "HINT_ICON_QUESTION") {
    disc(QColor(0, 102, 204), "?");
  } else if (name == "icoInfo" || name == "HINT_ICON_INFO" || name == "HINT_ICON_ABOUT") {
    disc(QColor(0, 120, 215), "i");
  } else if (name == "icoWarning" || name == "HINT_ICON_WARNING") {
    QPolygonF triangle{QPointF(size / 2.0, 1), QPointF(size - 1, size - 2), QPointF(1, size - 2)};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 190, 0));
    p.drawPolygon(triangle);
    p.setPen(Qt::black);
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(size / 2);
    p.setFont(font);
    p.drawText(QRectF(0, size / 4.0, size, size * 3 / 4.0), Qt::AlignCenter, "!");
  } else if (name == "icoError") {
    disc(QColor(200, 30, 30), "×");
  } else if (name == "icoOK") {
    disc(QColor(30, 150, 60), "✓");
  } else if (name == "icoLanguage") {
    p.setPen(QPen(QColor(0, 90, 160), std::max(1, size / 16)));
    p.setBrush(QColor(210, 230, 250));
    p.drawEllipse(r);
    p.drawEllipse(QRectF(size * 0.3, 1, size * 0.4, size - 2));
    p.drawLine(QPointF(1, size / 2.0), QPointF(size - 1, size / 2.0));
    p.drawLine(QPointF(size / 2.0, 1), QPointF(size / 2.0, size - 1));
  } else if (name == "HINT_ICON_LIGHTBULB") {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 40));
    p.drawEllipse(QRectF(size * 0.2, 1, size * 0.6, size * 0.6));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(size * 0.35, size * 0.62, size * 0.3, size * 0.3));
  } else if (name == "HINT_ICON_HOURGLASS") {
    p.setPen(QPen(QColor(90, 60, 20), 1));
    p.setBrush(QColor(230, 200, 120));
    p.drawPolygon(QPolygonF{QPointF(size * 0.2, 1), QPointF(size * 0.8, 1), QPointF(size * 0.2, size - 1),
                            QPointF(size * 0.8, size - 1)});
  } else if (name == "HINT_ICON_CLOCK") {
    p.setPen(QPen(Qt::black, std::max(1, size / 16)));
    p.setBrush(Qt::white);
    p.drawEllipse(r);
    p.drawLine(QPointF(size / 2.0, size / 2.0), QPointF(size / 2.0, size * 0.2));
    p.drawLine(QPointF(size / 2.0, size / 2.0), QPointF(size * 0.75, size / 2.0));
  } else {
    return {};
  }
  return pixmap;
}

// HasNamedImage consults this list when no resource PNG exists; each entry has a branch in
// DrawnImage, so a listed name without one would make NamedImage throw.
const char* const namedImages[] = {"icoQuestion",
                                   "icoInfo",
                                   "icoWarning",
                                   "icoError",
                                   "icoOK",
                                   "icoLanguage",
                                   "HINT_ICON_INFO",
                                   "HINT_ICON_ABOUT",
                                   "HINT_ICON_WARNING",
                                   "HINT_ICON_QUESTION",
                                   "HINT_ICON_LIGHTBULB",
                                   "HINT_ICON_HOURGLASS",
                                   "HINT_ICON_CLOCK"};

}  // namespace

bool HasNamedImage(const QString& name) {
  if (QFile::exists(":/images/" + name + ".png")) return true;
  return std::any_of(std::begin(namedImages), std::end(namedImages), [&](const char* n) { return name == n; });
}

QPixmap NamedImage(const QString& name, int size) {
  QPixmap resource(":/images/" + name + ".png");
  // A resource PNG wins over the drawn icon and is scaled into a size × size square, keeping its
  // proportions.
  if (!resource.isNull()) return resource.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap drawn = HasNamedImage(name) ? DrawnImage(name, size) : QPixmap();
  if (drawn.isNull()) throw EResNotFound("Ressource " + name.toStdString() + " nicht gefunden");
  return drawn;
}

bool LoadPngResourceImage(const QString& name, QPixmap& image) {
  // Checking HasNamedImage first turns an unknown name into false instead of NamedImage's
  // exception; image is left unchanged then.
  if (name.isEmpty() || !HasNamedImage(name)) return false;
  image = NamedImage(name);
  return !image.isNull();
}

bool LoadPngFileImage(const QString& fileName, QPixmap& image) {
  if (fileName.isEmpty()) return false;
  QPixmap loaded;
  // Only the PNG format is tried; on failure image keeps its previous content.
  if (!loaded.load(fileName, "PNG")) return false;
  image = loaded;
  return true;
}

void SetCanvasFontQuality(QFont& font, bool smooth) {
  font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
}

// Counts as active whenever Qt has an application style object.
bool StyleServicesActive() { return QApplication::style() != nullptr; }

// ---- TvxLabel ----

namespace {

// Created on first use, so registrations work before any label exists; registering an id again
// replaces its text.
std::map<int, QString>& StringResources() {
  static std::map<int, QString> table;
  return table;
}

}  // namespace

void RegisterStringResource(int id, const QString& text) { StringResources()[id] = text; }

QString StringResource(int id) {
  const auto it = StringResources().find(id);
  // An unregistered id yields an empty string, which colourOf in SetBackgroundResourcename reads
  // as no colour and keeps the current one.
  return it == StringResources().end() ? QString() : it->second;
}

// The hover attribute makes Qt deliver enter and leave events; the timer drives Glow at 20 ms per
// step.
TvxLabel::TvxLabel(QWidget* parent) : QWidget(parent) {
  color_ = palette().color(QPalette::Button);
  fontColor_ = palette().color(QPalette::WindowText);
  alternateColor_ = fontColor_;
  setAttribute(Qt::WA_Hover);
  glowTimer_.setInterval(20);
  QObject::connect(&glowTimer_, &QTimer::timeout, this, [this] { GlowTick(); });
}

void TvxLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}
void TvxLabel::SetCaptionSmall(const QString& text) {
  captionSmall_ = text;
  update();
}
void TvxLabel::SetGradient(TGradientType type) {
  gradient_ = type;
  update();
}
void TvxLabel::SetGradientFactor(double factor) {
  gradientFactor_ = factor;
  update();
}
void TvxLabel::SetHighlight(bool on) {
  highlight_ = on;
  update();
}
void TvxLabel::SetCaptionBevel(TCaptionBevel bevel) {
  bevel_ = bevel;
  update();
}
void TvxLabel::SetColor(const QColor& color) {
  color_ = color;
  update();
}
void TvxLabel::SetFontColor(const QColor& color) {
  fontColor_ = color;
  update();
}
void TvxLabel::SetGlyphPNG(const QPixmap& glyph) {
  glyph_ = glyph;
  update();
}
void TvxLabel::SetGlyphOffset(int value) {
  glyphOffset_ = value;
  update();
}
void TvxLabel::SetGlyphSpacing(int value) {
  glyphSpacing_ = value;
  update();
}
void TvxLabel::SetShowGlyph(bool on) {
  showGlyph_ = on;
  update();
}
void TvxLabel::SetOffset(int value) {
  offset_ = value;
  update();
}
void TvxLabel::SetTexteffekt(TTexteffekt effect) {
  effect_ = effect;
  update();
}
void TvxLabel::SetAutoFontFitting(bool on) {
  autoFontFitting_ = on;
  update();
}
void TvxLabel::SetShowText(bool on) {
  showText_ = on;
  update();
}
void TvxLabel::SetTransparent(bool on) {
  transparent_ = on;
  update();
}
void TvxLabel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}
void TvxLabel::SetImages(TvxImageList* images) {
  images_ = images;
  update();
}
void TvxLabel::SetGlyphImageindex(int index) {
  glyphImageIndex_ = index;
  update();
}
void TvxLabel::SetGlyph(const QPixmap& glyph) {
  bitmapGlyph_ = glyph;
  update();
}
QPixmap TvxLabel::ShownGlyph() const {
  if (!showGlyph_) return {};
  // An image-list entry wins when the index is in range, then the PNG glyph, then the bitmap
  // glyph; with showGlyph_ off no glyph is drawn or measured.
  if (images_ && glyphImageIndex_ >= 0 && glyphImageIndex_ < images_->Count()) return images_->Image(glyphImageIndex_);
  return !glyph_.isNull() ? glyph_ : bitmapGlyph_;
}
void TvxLabel::SetPadding(const QMargins& padding) {
  padding_ = padding;
  update();
}
void TvxLabel::SetUseAlternateColor(bool on) {
  useAlternateColor_ = on;
  update();
}
void TvxLabel::SetAlternateColor(const QColor& color) {
  alternateColor_ = color;
  update();
}

void TvxLabel::SetBackgroundResourcename(const QString& name) {
  backgroundResource_ = name;
  // Clearing the name restores the palette's text colour and drops the background unless a
  // background file supplies it.
  if (name.isEmpty()) {
    fontColor_ = palette().color(QPalette::WindowText);
    if (backgroundFile_.isEmpty()) background_ = QPixmap();
    update();
    return;
  }
  // A background file set through SetBackgroundResourcefilename takes precedence over the resource
  // image; the colours below are applied either way.
  if (backgroundFile_.isEmpty()) {
    QPixmap image;
    if (LoadPngResourceImage(name, image)) background_ = image;
  }
  // A colour resource's text holds the colour as a number (0x00BBGGRR, as the resources were written) or a name.
  auto colourOf = [](const QString& text, const QColor& fallback) {
    bool ok = false;
    // Base 0 accepts 0x hex, a leading 0 as octal, and decimal: "0x00FF8000" gives red 0x00, green
    // 0x80, blue 0xFF. Text that is no number is tried as a colour name, else the fallback stays.
    const qlonglong value = text.trimmed().toLongLong(&ok, 0);
    if (ok) return QColor(int(value & 0xff), int(value >> 8 & 0xff), int(value >> 16 & 0xff));
    const QColor named(text.trimmed());
    return named.isValid() ? named : fallback;
  };
  bool numbered = false;
  // Two characters from position 8 select the colour pair: digits 12 there read string resources
  // 50012 for the text colour and 50112 for the alternate; no digits there, or 00, change no
  // colour.
  const int n = name.mid(8, 2).toInt(&numbered);
  if (numbered && n > 0) {
    fontColor_ = colourOf(StringResource(50000 + n), fontColor_);
    alternateColor_ = colourOf(StringResource(50100 + n), alternateColor_);
  }
  update();
}

void TvxLabel::SetBackgroundResourcefilename(const QString& fileName) {
  // A non-empty file that fails to load keeps the current background; an empty name hands back to
  // the resource name, reapplying its image and colours.
  backgroundFile_ = fileName;
  QPixmap image;
  if (!fileName.isEmpty() && LoadPngFileImage(fileName, image))
    background_ = image;
  else if (fileName.isEmpty())
    SetBackgroundResourcename(backgroundResource_);
  update();
}

void TvxLabel::SetBackgroundImage(const QPixmap& image) {
  background_ = image;
  update();
}
bool TvxLabel::LoadBackgroundFile(const QString& fileName) {
  QPixmap image;
  if (!LoadPngFileImage(fileName, image)) return false;
  SetBackgroundImage(image);
  return true;
}

void TvxLabel::SetPreset(TLabelPreset preset) {
  preset_ = preset;
  // lpNone only records the preset and leaves every look setting as it is.
  if (preset == lpNone) return;
  QFont f = font();
  f.setFamily("Segoe UI");
  f.setBold(true);
  f.setPointSize(11);
  setFont(f);
  // lpHeader3 is white on grey, the other presets dark grey on near-white; lpHeader2 alone uses a
  // horizontal gradient.
  fontColor_ = preset == lpHeader3 ? QColor(Qt::white) : QColor(64, 64, 64);
  gradientFactor_ = 0.9;
  alignment_ = Qt::AlignCenter;
  transparent_ = false;
  bevel_ = cbRaised;
  color_ = preset == lpHeader3 ? QColor(160, 160, 160) : QColor(241, 241, 241);
  gradient_ = preset == lpHeader2 ? gtHorizontal : gtVertical;
  update();
}

void TvxLabel::Glow(int intensity) {
  // A running glow is not restarted, and flat or themed backgrounds are left alone.
  if (glowTimer_.isActive() || gradient_ == gtNone || gradient_ == gtTheme) return;
  glowStart_ = gradientFactor_;
  // Intensity 5 from factor 0.9 steps to 0.95, then 1.0 where it turns, then 0.95 and 0.9, where
  // the timer stops and the factor is set back exactly to its start.
  glowStep_ = intensity / 100.0;
  glowTimer_.start();
}

void TvxLabel::GlowTick() {
  gradientFactor_ += glowStep_;
  if (gradientFactor_ >= 1 && glowStep_ > 0) glowStep_ = -glowStep_;
  // The 1e-9 tolerance absorbs rounding from the repeated additions so the descent ends on the
  // start value.
  if (glowStep_ < 0 && gradientFactor_ <= glowStart_ + 1e-9) {
    gradientFactor_ = glowStart_;
    glowTimer_.stop();
  }
  update();
}

// Shrinks by whole points from the current size until the caption fits the width (less 4 for a
// bevel), never below 7 pt: a caption too wide at 11 and 10 pt but fitting at 9 is drawn at 9; if
// none fits, 7 pt is used.
QFont TvxLabel::FittedFont() const {
  QFont f = font();
  if (!autoFontFitting_ || caption_.isEmpty()) return f;
  double size = f.pointSizeF();
  int available = width() - (bevel_ != cbNone ? 4 : 0);
  while (size > 7) {
    f.setPointSizeF(size);
    if (QFontMetrics(f).horizontalAdvance(caption_) <= available) return f;
    size = std::max(7.0, size - 1);
  }
  f.setPointSizeF(std::max(7.0, size));
  return f;
}

double TvxLabel::FittedPointSize() const { return FittedFont().pointSizeF(); }

int TvxLabel::CalcWidth(const QString& text) const {
  QFont f = font();
  // With a small caption a given text is measured 4 pt smaller, at least 8 pt; an empty text
  // instead measures the caption at the normal font plus 4.
  if (!captionSmall_.isEmpty()) f.setPointSizeF(std::max(8.0, f.pointSizeF() - 4));
  int w =
      text.isEmpty() ? QFontMetrics(font()).horizontalAdvance(caption_) + 4 : QFontMetrics(f).horizontalAdvance(text);
  QMargins m = contentsMargins();
  w += m.left() + m.right() + padding_.left() + padding_.right();
  if (bevel_ != cbNone) w += 4;
  const QPixmap glyph = ShownGlyph();
  if (!glyph.isNull()) w += glyph.width() + glyphOffset_ + glyphSpacing_ - offset_;
  return w;
}

void TvxLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect client = rect();
  // Highlighting, as on hover, darkens the fill colour to 90 %.
  QColor brush = highlight_ ? ScaleColor(color_, 0.9) : color_;
  // A themed label paints even when transparent, but only if a style or background image exists;
  // without a skin image it falls back to a vertical gradient.
  bool themed = gradient_ == gtTheme && (StyleServicesActive() || !background_.isNull());
  if (!transparent_ || themed) {
    if (gradient_ == gtNone) {
      p.fillRect(client, brush);
    } else if (gradient_ == gtTheme) {
      if (!background_.isNull())
        DrawSkinBar(p, client, background_);
      else
        DrawGradient(p, client, gtVertical, {brush, ScaleColor(brush, gradientFactor_)});
    } else {
      DrawGradient(p, client, gradient_, {brush, ScaleColor(brush, gradientFactor_)});
    }
  }
  // Inset by the 1-pixel bevel so text stays off the frame lines.
  QRect textRect = bevel_ != cbNone ? client.adjusted(1, 1, -1, -1) : client;
  const QPixmap glyph = ShownGlyph();
  if (!glyph.isNull()) {
    int gy = (height() - glyph.height()) / 2;
    if (alignment_ & Qt::AlignHCenter) {
      int textWidth = QFontMetrics(FittedFont()).horizontalAdvance(caption_);
      // The glyph sits left of the centred caption but not left of glyphOffset_: width 200, text
      // 100, glyph 16, spacing 4 and offsets 0 give x = max(0, 50 − 16 − 4) = 30; the text rect
      // keeps nearly the full width so the caption stays centred.
      int gx = std::max(glyphOffset_, (width() - textWidth) / 2 - glyph.width() - glyphSpacing_) - offset_;
      p.drawPixmap(gx, gy, glyph);
      textRect.setLeft(glyphOffset_ + glyphSpacing_ - offset_);
    } else {
      p.drawPixmap(glyphOffset_, gy, glyph);
      // Otherwise the glyph is drawn at glyphOffset_ and the text starts after it and the spacing.
      textRect.setLeft(glyph.width() + glyphOffset_ + glyphSpacing_);
    }
  }
  const QColor textColor = useAlternateColor_ ? alternateColor_ : fontColor_;
  if (showText_) {
    QFont f = FittedFont();
    SetCanvasFontQuality(f, true);
    p.setFont(f);
    if (bevel_ != cbNone) textRect.adjust(4, 0, 0, 0);
    QMargins m = contentsMargins();
    textRect = textRect.marginsRemoved(m).marginsRemoved(padding_);
    // Centred text moves left by offset_, never by more than the rect's left edge, so it cannot
    // start left of zero.
    if ((alignment_ & Qt::AlignHCenter) && offset_ > 0) textRect.translate(-std::min(offset_, textRect.left()), 0);
    if (alignment_ & Qt::AlignRight) textRect.adjust(0, 0, -offset_, 0);
    int flags = static_cast<int>(alignment_) | Qt::TextSingleLine;
    // Disabled labels ignore effects and the small caption: a light copy one pixel down-right
    // under a mid-grey copy gives an engraved look.
    if (!isEnabled()) {
      p.setPen(palette().color(QPalette::Light));
      p.drawText(textRect.translated(1, 1), flags, caption_);
      p.setPen(palette().color(QPalette::Mid));
      p.drawText(textRect, flags, caption_);
    } else if (!captionSmall_.isEmpty()) {
      QRect r = textRect.translated(0, -2);
      QFont big = f;
      // Both lines shrink from the fitted font: 11 pt gives 8 and 8 pt, 22 pt gives 18 and 13 pt;
      // the pair is then centred vertically as one block.
      big.setPointSizeF(f.pointSizeF() < 12 ? 8 : f.pointSizeF() - 4);
      QFont small = big;
      small.setPointSizeF(big.pointSizeF() - 5 < 13 ? 8 : big.pointSizeF() - 5);
      small.setBold(false);
      QFontMetrics bm(big), sm(small);
      int top = std::max(0, (height() - bm.height() - sm.height()) / 2);
      p.setFont(big);
      p.setPen(textColor);
      p.drawText(QRect(r.left(), top, r.width(), bm.height()), (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop,
                 caption_);
      // Only the first line of the small caption is shown, cut with an ellipsis at the right.
      QString first = captionSmall_.section(QChar('\n'), 0, 0).section(QChar('\r'), 0, 0);
      p.setFont(small);
      // White text becomes light grey on the second line so the two lines differ.
      p.setPen(textColor == QColor(Qt::white) ? QColor(241, 241, 241) : textColor);
      // The second line is pulled up if it would run off the bottom.
      int smallTop = std::min(top + bm.height(), height() - sm.height());
      p.drawText(QRect(r.left(), smallTop, r.width(), sm.height()), (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop,
                 sm.elidedText(first, Qt::ElideRight, r.width()));
    } else if (effect_ == teShadow) {
      // The text sits in a rect moved 4 pixels down and cut 4 at the bottom, over a black copy 2
      // pixels down-right.
      DrawShadowedText(p, textRect.translated(0, 4).adjusted(0, 0, 0, -4), flags, 2, 2, Qt::black, textColor, caption_);
    } else if (effect_ == teLowered) {
      // The lowered effect draws only a black copy one pixel up-left; textColor is not used.
      p.setPen(Qt::black);
      p.drawText(textRect.translated(-1, -1), flags, caption_);
    } else {
      p.setPen(textColor);
      p.drawText(textRect, flags, caption_);
    }
  }
  // With a background image no bevel lines are drawn; raised, double-raised and frame styles light
  // the top-left edges, the others light the bottom-right.
  if (bevel_ != cbNone && background_.isNull()) {
    QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
    bool raised = bevel_ == cbRaised || bevel_ == cbRaisedDouble || bevel_ == cbFrame;
    QColor topLeft = raised ? light : dark, bottomRight = raised ? dark : light;
    QRect b = client.adjusted(0, 0, -1, -1);
    p.setPen(topLeft);
    p.drawLine(b.topLeft(), b.topRight());
    p.drawLine(b.topLeft(), b.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(b.bottomLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomRight());
  }
}

void TvxLabel::enterEvent(QEnterEvent*) {
  if (!isEnabled()) return;
  // mouseInside_ lets leaveEvent act only after an enter that arrived while enabled.
  mouseInside_ = true;
  if (useHover_) SetHighlight(true);
  if (OnMouseEnter) OnMouseEnter();
}

void TvxLabel::leaveEvent(QEvent*) {
  if (!mouseInside_) return;
  mouseInside_ = false;
  if (useHover_) SetHighlight(false);
  if (OnMouseLeave) OnMouseLeave();
}

void TvxLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Fires only when the left button is released inside the label, so pressing and dragging out
  // cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TvxLabel::changeEvent(QEvent* event) {
  // Disabling while hovered runs the leave handling, so the highlight is dropped and OnMouseLeave
  // still runs.
  if (event->type() == QEvent::EnabledChange && !isEnabled() && mouseInside_) leaveEvent(event);
  QWidget::changeEvent(event);
}

// ---- hint windows ----

THintText ParseHintMarkup(const QString& raw) {
  // The literal two-character sequences backslash-n and backslash-t become a line break and a tab
  // first. A leading \hs starts a header that ends at \he: "\hsSaved\heAll done" gives header
  // "Saved" and body "All done"; without \he everything after \hs is header, without \hs
  // everything is body.
  QString text = raw;
  text.replace("\\n", "\n").replace("\\t", "\t");
  THintText result;
  if (!text.startsWith("\\hs")) {
    result.body = text;
    return result;
  }
  int end = text.indexOf("\\he", 3);
  if (end < 0) {
    result.header = text.mid(3);
    return result;
  }
  result.header = text.mid(3, end - 3);
  result.body = text.mid(end + 3);
  return result;
}

// Right and bottom are corrected before left and top, so a rect larger than the desktop ends at
// its top-left: on a desktop 1024 wide, a 100-wide rect at x 1000 moves to x 924.
QRect KeepOnDesktop(const QRect& rect, const QRect& desktop) {
  QRect r = rect;
  if (r.right() > desktop.right()) r.moveRight(desktop.right());
  if (r.bottom() > desktop.bottom()) r.moveBottom(desktop.bottom());
  if (r.left() < desktop.left()) r.moveLeft(desktop.left());
  if (r.top() < desktop.top()) r.moveTop(desktop.top());
  return r;
}

namespace {

// Only hints created with a timeout join hintList, and each removes itself in its destructor;
// currentHint is a QPointer, so it reads null once its hint is deleted.
std::vector<TvxHintwindow*> hintList;
QPointer<TvxHintwindow> currentHint;

QString StyleIconName(THintStyle style) {
  static const char* const names[] = {"",
                                      "HINT_ICON_INFO",
                                      "HINT_ICON_ABOUT",
                                      "HINT_ICON_WARNING",
                                      "HINT_ICON_QUESTION",
                                      "HINT_ICON_LIGHTBULB",
                                      "HINT_ICON_HOURGLASS",
                                      "HINT_ICON_CLOCK"};
  // Indexed by the style's numeric value; entry 0 is empty, and paintEvent skips the icon for
  // hsNone.
  return names[static_cast<int>(style)];
}

QFont HintFont() {
  QFont f = QApplication::font();
  f.setPointSize(8);
  return f;
}

// Same header and body as a listed hint.
bool AlreadyShown(const THintText& text) {
  return std::any_of(hintList.begin(), hintList.end(), [&](TvxHintwindow* h) {
    return h->isVisible() && h->HintText().header == text.header && h->HintText().body == text.body;
  });
}

QRect ScreenArea(QWidget* form) {
  // Falls back to the primary screen, and to a fixed 1024 × 768 area when there is no screen at
  // all.
  QScreen* screen = form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// A tool-tip window that takes no focus and deletes itself when closed, whether by its timer or by
// a click.
TvxHintwindow::TvxHintwindow(QWidget* owner, int timeoutMs)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setFont(HintFont());
  // A zero or negative timeout leaves the hint untimed and out of hintList, so CloseAllStyledHints
  // reaches it only while it is currentHint.
  if (timeoutMs > 0) {
    hintList.push_back(this);
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(timeoutMs);
    QObject::connect(&hideTimer_, &QTimer::timeout, this, [this] { close(); });
  }
  // Each new hint becomes current, replacing the previous one without closing it.
  currentHint = this;
}

TvxHintwindow::~TvxHintwindow() { hintList.erase(std::remove(hintList.begin(), hintList.end(), this), hintList.end()); }

void TvxHintwindow::SetHintText(const QString& markup) { text_ = ParseHintMarkup(markup); }

QSize TvxHintwindow::HintSize() const {
  QFont bold = font();
  bold.setBold(true);
  QFontMetrics fm(font()), bm(bold);
  // Body text wraps at the fixed width when set, else MaxWidth, less 28 for the icon column and
  // margins; two trailing spaces are measured as slack.
  int wrapWidth = fixedWidth_ > 0 ? fixedWidth_ : MaxWidth;
  QRect body = text_.body.isEmpty()
                   ? QRect()
                   : fm.boundingRect(QRect(0, 0, wrapWidth - 28, 10000), Qt::TextWordWrap, text_.body + "  ");
  int headerWidth = text_.header.isEmpty() ? 0 : bm.horizontalAdvance(text_.header) + 8;
  int width = std::max(body.width() + 6, headerWidth) + 28 + 6;
  // At least the header plus 35; a fixed width then overrides all of this, and the result never
  // exceeds the wrap width plus 6.
  width = std::max(width, headerWidth + 35);
  if (fixedWidth_ > 0) width = fixedWidth_ + 6;
  width = std::min(width, (fixedWidth_ > 0 ? fixedWidth_ : MaxWidth) + 6);
  int height = 8 + (text_.header.isEmpty() ? 0 : bm.height() + 4) + body.height() + 10;
  // A header with no body gets a fixed height of 30.
  if (text_.body.isEmpty() && !text_.header.isEmpty()) height = 22 + 8;
  return {width, height};
}

void TvxHintwindow::ActivateHint(const QPoint& topLeft) {
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A second activation within the same millisecond is ignored.
  if (now - lastActivation_ < 1) return;
  lastActivation_ = now;
  QSize size = HintSize();
  maxHeightReached_ = size.height() > MaxHeight;
  // Over-tall hints are cut to MaxHeight, 12 more with a header, and paintEvent marks the cut with
  // "...".
  if (maxHeightReached_) size.setHeight(MaxHeight + (text_.header.isEmpty() ? 0 : 12));
  QRect r(topLeft, size);
  // A negative maxY_ means no limit; otherwise the bottom edge is held at maxY_ before the rect is
  // kept on the screen.
  if (maxY_ >= 0 && r.bottom() > maxY_) r.moveBottom(maxY_);
  r = KeepOnDesktop(r, ScreenArea(parentWidget()));
  setGeometry(r);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
  // The rounded mask, inset 2 pixels, makes the corners outside the frame see-through.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
  show();
  // Only timed hints start their close timer, and each activation restarts it.
  if (hideTimer_.interval() > 0) hideTimer_.start();
}

void TvxHintwindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  QRect frame = rect().adjusted(2, 2, -3, -3);
  QColor window = background_.isValid() ? background_ : QColor(Qt::white);
  p.setBrush(window);
  // The frame is the fill colour 120 darker per channel, at least 0: white gives grey 135.
  p.setPen(
      QColor(std::max(0, window.red() - 120), std::max(0, window.green() - 120), std::max(0, window.blue() - 120)));
  p.drawRoundedRect(frame, 4, 4);
  int left = 8;
  if (style_ != hsNone) {
    // The style icon is 16 pixels at (8, 8), and the text column moves 20 pixels right to clear
    // it.
    p.drawPixmap(8, 8, NamedImage(StyleIconName(style_), 16));
    left += 20;
  }
  int top = 6;
  p.setPen(Qt::black);
  if (!text_.header.isEmpty()) {
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    QFontMetrics bm(bold);
    p.drawText(QRect(left, top, width() - left - 6, bm.height()), Qt::AlignLeft | Qt::AlignTop, text_.header);
    top += bm.height() + 4;
    p.setFont(font());
  }
  p.drawText(QRect(left, top, width() - left - 6, height() - top - 6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
             text_.body);
  if (maxHeightReached_) p.drawText(QRect(0, 0, width() - 6, height() - 4), Qt::AlignRight | Qt::AlignBottom, "...");
}

void TvxHintwindow::mousePressEvent(QMouseEvent*) { close(); }

// Returns a copy, so callers may iterate while hints close and leave the list.
std::vector<TvxHintwindow*> StyledHints() { return hintList; }
TvxHintwindow* CurrentStyledHint() { return currentHint.data(); }

TvxHintwindow* ShowStyledHintAt(int x, int y, const QString& text, bool ignoreForm, int maxY, TvxHintwindow* existing,
                                const QColor& color, QWidget* form, int fixedWidth, THintStyle style, int timeoutMs) {
  THintText parsed = ParseHintMarkup(text);
  // A new hint with the same header and body as a visible listed one is not shown and yields
  // nullptr; passing existing skips this check.
  if (!existing && AlreadyShown(parsed)) return nullptr;
  // Only a fully centred request picks a form: ignoreForm centres on the screen, otherwise the
  // given form or the visible active window is used.
  if (x == -1 && y == -1) {
    if (ignoreForm) {
      form = nullptr;
    } else if (!form) {
      QWidget* active = QApplication::activeWindow();
      form = active && active->isVisible() ? active : nullptr;
    }
  }
  TvxHintwindow* hint = existing;
  if (!hint) {
    // A negative timeout means the default of 5000 ms; 0 gives an untimed hint.
    int timeout = timeoutMs < 0 ? 5000 : timeoutMs;
    hint = new TvxHintwindow(nullptr, timeout);
  }
  hint->SetMaxY(maxY);
  hint->SetFixedHintWidth(fixedWidth);
  hint->SetBackground(color.isValid() ? color : QColor(Qt::white));
  hint->SetHintStyle(style);
  hint->SetHintText(text);
  // A visible form centres the hint on its frame, otherwise on the form's screen or the primary
  // screen.
  QRect area = form && form->isVisible() ? form->frameGeometry() : ScreenArea(form);
  QSize size = hint->HintSize();
  int left = x == -1 ? area.left() + (area.width() - size.width()) / 2 : x;
  int top = y == -1 ? area.top() + (area.height() - size.height()) / 2 : y;
  // Each visible hint at the same top pushes this one below it by its height plus 2; the list is
  // walked once in order.
  for (TvxHintwindow* other : hintList)
    if (other != hint && other->isVisible() && other->y() == top) top += other->height() + 2;
  // An already visible existing hint is only resized and moved sideways, keeping its vertical
  // position.
  if (existing && existing->isVisible()) {
    existing->setGeometry(QRect(QPoint(left, existing->y()), size));
    existing->update();
  } else {
    hint->ActivateHint(QPoint(left, top));
  }
  return hint;
}

TvxHintwindow* ShowStyledHint(const QString& text, int timeoutMs, THintStyle style, bool ignoreForm, int maxY,
                              TvxHintwindow* existing, QWidget* form, int fixedWidth) {
  return ShowStyledHintAt(-1, -1, text, ignoreForm, maxY, existing, QColor(), form, fixedWidth, style, timeoutMs);
}

QWidget* ShowPlainHintAt(int x, int y, const QString& text, QWidget* existing, const QColor& color, QWidget* form) {
  // existing must be a QLabel made by this function; a new one is a tool-tip window deleted when
  // closed.
  QLabel* hint = existing ? static_cast<QLabel*>(existing) : new QLabel(nullptr, Qt::ToolTip);
  if (!existing) hint->setAttribute(Qt::WA_DeleteOnClose);
  hint->setText(text);
  hint->setMargin(4);
  QPalette pal = hint->palette();
  // The default background is a pale yellow.
  pal.setColor(QPalette::Window, color.isValid() ? color : QColor(255, 255, 225));
  hint->setPalette(pal);
  hint->setAutoFillBackground(true);
  hint->adjustSize();
  QRect area = form && form->isVisible() ? form->frameGeometry() : ScreenArea(form);
  int left = x == -1 ? area.left() + (area.width() - hint->width()) / 2 : x;
  int top = y == -1 ? area.top() + (area.height() - hint->height()) / 2 : y;
  hint->move(left, top);
  hint->show();
  return hint;
}

QWidget* ShowPlainHintCentered(const QString& text, QWidget* form, QWidget* existing) {
  return ShowPlainHintAt(-1, -1, text, existing, QColor(), form);
}

void CloseAllStyledHints() {
  std::vector<TvxHintwindow*> all = hintList;
  // Copies the list because each deletion removes its hint from hintList; the current hint is
  // added when untimed and so not listed.
  if (currentHint && std::find(all.begin(), all.end(), currentHint.data()) == all.end()) all.push_back(currentHint);
  // Deleted directly rather than closed, so hidden hints are freed as well.
  for (TvxHintwindow* hint : all) delete hint;
  currentHint = nullptr;
}

void HideStyledHint() {
  // Only the most recent hint is hidden, not deleted, so it can be shown again.
  if (currentHint) currentHint->hide();
}

// ---- TvxElidedLabel ----

TvxElidedLabel::TvxElidedLabel(QWidget* parent) : QLabel(parent) {
  // An ignored horizontal policy and a zero minimum width let layouts shrink the label below its
  // text.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TvxElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  // The tooltip holds the full text while the label may show it shortened.
  setToolTip(text);
  Elide();
}

QSize TvxElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TvxElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

// Middle elision keeps both ends of the text visible; the width passed is at least 1 pixel.
void TvxElidedLabel::Elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, qMax(width(), 1))); }
