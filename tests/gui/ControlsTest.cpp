/*
 * Tests the drawing helpers, hint windows, label control and named images from vxControls.h by
 * painting onto white canvases or grabbing widgets, then reading pixel colours back. Each painter
 * lives in its own block so that it ends its painting before any pixel is read. The placement hint
 * test starts and ends with CloseAllStyledHints, because the styled hints sit in a global list
 * that later tests read. The label tests call setters and then check computed widths, fitted font
 * sizes, glow factors and rendered pixels.
 */
#include "common/gui/vxControls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts white, so any pixel the drawing code leaves alone reads back as Qt::white, as the
// gradient test expects for its last column.
QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

}  // namespace

TEST(DrawGradient, NeedsTwoColours) {
  QImage image = Canvas(10, 10);
  QPainter p(&image);
  // DrawGradient must throw EMathError for fewer than two colours; reaching FAIL means nothing was
  // thrown.
  try {
    DrawGradient(p, image.rect(), gtHorizontal, {Qt::red});
    FAIL() << "one colour must raise";
  } catch (const EMathError& e) {
    // The message is compared word for word, so changing the library's text breaks this test.
    EXPECT_STREQ(e.what(), "Es müssen mindestens zwei Farben angegeben werden.");
  }
}

TEST(DrawGradient, HundredLinesFromTheFirstColourTowardsTheSecond) {
  // The canvas is 101 columns wide but the gradient draws 100 lines, so columns 0 to 99 take
  // colours and column 100 keeps the white fill.
  QImage image = Canvas(101, 4);
  {
    QPainter p(&image);
    DrawGradient(p, image.rect(), gtHorizontal, {QColor(0, 0, 0), QColor(200, 100, 0)});
  }
  EXPECT_EQ(image.pixelColor(0, 2), QColor(0, 0, 0));
  // Red must never fall from one column to the next; the column index is streamed so a failure
  // names where.
  for (int x = 1; x < 100; ++x) EXPECT_GE(image.pixelColor(x, 2).red(), image.pixelColor(x - 1, 2).red()) << x;
  // Column 99 lies 99/100 of the way: red 200 * 99 / 100 = 198, green 100 * 99 / 100 = 99.
  EXPECT_EQ(image.pixelColor(99, 2), QColor(198, 99, 0));
  EXPECT_EQ(image.pixelColor(100, 2), QColor(Qt::white));  // 100 lines: the last column stays as it was
  // Vertical stripes: every third row darker.
  QImage stripes = Canvas(4, 30);
  {
    QPainter p(&stripes);
    // Both colours are equal, so any difference comes from the stripes alone: row 3 reads 160,
    // which is 0.8 of 200, and row 4 keeps 200.
    DrawGradient(p, stripes.rect(), gtVerticalStripes, {QColor(200, 200, 200), QColor(200, 200, 200)});
  }
  EXPECT_EQ(stripes.pixelColor(1, 3), QColor(160, 160, 160));
  EXPECT_EQ(stripes.pixelColor(1, 4), QColor(200, 200, 200));
  // Three colours: the middle one is reached half-way.
  QImage three = Canvas(100, 2);
  {
    QPainter p(&three);
    DrawGradient(p, three.rect(), gtHorizontal, {Qt::black, QColor(0, 0, 250), Qt::black});
  }
  // Column 50 of 100 must hold the middle colour exactly, not a blend, so the gradient splits at
  // half the width.
  EXPECT_EQ(three.pixelColor(50, 0), QColor(0, 0, 250));
}

TEST(DrawSkinBar, ThreePartsOfTheImage) {
  // The 30-pixel skin has three 10-pixel parts; drawn 200 wide, the left part stays at the left
  // edge, the middle fills the centre and the right part ends at the right edge, as the samples at
  // 5, 100 and 195 check.
  QPixmap skin(30, 26);
  {
    QPainter p(&skin);
    p.fillRect(0, 0, 10, 26, Qt::red);
    p.fillRect(10, 0, 10, 26, Qt::green);
    p.fillRect(20, 0, 10, 26, Qt::blue);
  }
  QImage image = Canvas(200, 26);
  {
    QPainter p(&image);
    DrawSkinBar(p, image.rect(), skin);
  }
  EXPECT_EQ(image.pixelColor(5, 10), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(100, 10), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(195, 10), QColor(Qt::blue));
}

TEST(HintMarkup, HeaderBodyAndEscapes) {
  // Each row gives markup and the expected split: \hs opens a header and \he closes it, \n and \t
  // become newline and tab, a header without \he takes the rest of the text, and empty input gives
  // empty parts.
  struct Row {
    const char* text;
    const char* header;
    const char* body;
  } rows[] = {
      {"\\hsKopf\\heText", "Kopf", "Text"},
      {"\\hsNur Kopf", "Nur Kopf", ""},
      {"a\\nb\\tc", "", "a\nb\tc"},
      {"\\hsK\\he\\nZeile", "K", "\nZeile"},
      {"", "", ""},
  };
  for (const auto& row : rows) {
    THintText t = ParseHintMarkup(row.text);
    EXPECT_EQ(t.header, row.header) << row.text;
    EXPECT_EQ(t.body, row.body) << row.text;
  }
}

TEST(HintWindow, KeptOnTheDesktop) {
  QRect desktop(0, 0, 800, 600);
  // The rect is moved back inside, never resized: 750 + 200 = 950 exceeds 800, so x becomes 800 -
  // 200 = 600; below, 580 + 50 = 630 exceeds 600, so y becomes 550; negative coordinates go to 0;
  // a rect already inside is returned unchanged.
  EXPECT_EQ(KeepOnDesktop(QRect(750, 100, 200, 50), desktop), QRect(600, 100, 200, 50));
  EXPECT_EQ(KeepOnDesktop(QRect(100, 580, 200, 50), desktop), QRect(100, 550, 200, 50));
  EXPECT_EQ(KeepOnDesktop(QRect(-30, -5, 200, 50), desktop), QRect(0, 0, 200, 50));
  EXPECT_EQ(KeepOnDesktop(QRect(10, 10, 20, 20), desktop), QRect(10, 10, 20, 20));
}

TEST(HintWindow, SameHintOnceNearTheEdgeInsideAndClosedTogether) {
  CloseAllStyledHints();
  TvxHintwindow* first = ShowStyledHint("\\hsDienst\\heDer Dienst wird installiert.", 5000, hsInformation, true);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->HintText().header, "Dienst");
  // Showing the same text again while the first is open returns nullptr and adds no entry, so the
  // list keeps one hint.
  EXPECT_EQ(ShowStyledHint("\\hsDienst\\heDer Dienst wird installiert.", 5000, hsInformation, true), nullptr);
  EXPECT_EQ(StyledHints().size(), 1u);

  QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Asked for 10 pixels left of the screen's right edge, the hint must be moved so its right side
  // stays on the screen, and its width must stay within MaxWidth plus 6.
  TvxHintwindow* edge = ShowStyledHintAt(screen.right() - 10, 40, "Rechts am Rand", true, -1, nullptr, QColor(),
                                         nullptr, -1, hsWarning, 5000);
  ASSERT_TRUE(edge);
  EXPECT_LE(edge->geometry().right(), screen.right());
  EXPECT_LE(edge->width(), TvxHintwindow::MaxWidth + 6);

  QImage image = edge->grab().toImage();
  // The centre of the grabbed hint must be light, with lightness above 200.
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).lightness() > 200, true);
  CloseAllStyledHints();
  EXPECT_TRUE(StyledHints().empty());
  EXPECT_EQ(CurrentStyledHint(), nullptr);
}

TEST(HintWindow, TimedHintClosesItself) {
  // Shown for 50 ms and waited on for 300 ms, the hint must have deleted itself; the QPointer
  // turns null when the widget is destroyed, and the global list must be empty.
  TvxHintwindow* hint = ShowStyledHint("kurz", 50, hsClock, true);
  ASSERT_TRUE(hint);
  QPointer<TvxHintwindow> watch(hint);
  QTest::qWait(300);
  EXPECT_TRUE(watch.isNull());
  EXPECT_TRUE(StyledHints().empty());
}

TEST(TvxLabel, AutoFontFittingShrinksToSevenPointsAtMost) {
  TvxLabel label;
  QFont f("DejaVu Sans", 14);
  label.setFont(f);
  label.SetCaption("Ein recht langer Text");
  // The label is half as wide as the caption at 14 pt; fitting does nothing until switched on.
  label.resize(QFontMetrics(f).horizontalAdvance(label.Caption()) / 2, 30);
  EXPECT_EQ(label.FittedPointSize(), 14);
  label.SetAutoFontFitting(true);
  double fitted = label.FittedPointSize();
  EXPECT_LT(fitted, 14);
  EXPECT_GE(fitted, 7);
  QFont small = f;
  small.setPointSizeF(fitted);
  // The fitted size either lets the caption fit the width or sits at the floor of 7 points.
  EXPECT_TRUE(fitted == 7 || QFontMetrics(small).horizontalAdvance(label.Caption()) <= label.width());
  label.resize(10, 30);
  // A 10-pixel width cannot fit the text, so the floor of 7 applies.
  EXPECT_EQ(label.FittedPointSize(), 7);
}

TEST(TvxLabel, GlowRisesToOneAndFallsBack) {
  TvxLabel label;
  label.SetGradient(gtVertical);
  // A gradient sets the factor to 0.8; Glow then raises it towards 1 and brings it back to 0.8 on
  // a timer.
  ASSERT_DOUBLE_EQ(label.GradientFactor(), 0.8);
  label.Glow(10);
  EXPECT_TRUE(label.Glowing());
  label.Glow(50);  // a second Glow while one runs does nothing
  double highest = 0;
  // The loop polls every 5 ms, at most 200 times, and keeps the highest factor seen.
  for (int i = 0; i < 200 && label.Glowing(); ++i) {
    QTest::qWait(5);
    highest = std::max(highest, label.GradientFactor());
  }
  EXPECT_FALSE(label.Glowing());
  EXPECT_GE(highest, 1.0 - 1e-9);
  EXPECT_LT(highest, 1.15);  // steps of 0.1, not 0.5
  EXPECT_NEAR(label.GradientFactor(), 0.8, 1e-9);
  // The second label has no gradient, so Glow must not start at all.
  TvxLabel plain;  // no gradient: no glow
  plain.Glow(10);
  EXPECT_FALSE(plain.Glowing());
}

TEST(TvxLabel, RenderedPresetGradientBevelAndHover) {
  TvxLabel label;
  label.resize(200, 40);
  label.SetCaption("Kopf");
  label.SetPreset(lpHeader1);
  QImage image = label.grab().toImage();
  // Vertical gradient from (241,241,241) down to 0.9 of it; the raised bevel is light at the top edge.
  QColor top = image.pixelColor(100, 2), bottom = image.pixelColor(100, 37);
  // The top is about 241 and the bottom about 241 * 0.9 = 216.9, with a few units of tolerance for
  // the bevel.
  EXPECT_NEAR(top.red(), 241, 3);
  EXPECT_LT(bottom.red(), top.red());
  EXPECT_NEAR(bottom.red(), 241 * 0.9, 6);
  bool textDrawn = false;
  // Any pixel with red below 120 in the central band counts as drawn text, since the background
  // there stays between about 217 and 241.
  for (int x = 60; x < 140 && !textDrawn; ++x)
    for (int y = 10; y < 30; ++y)
      if (image.pixelColor(x, y).red() < 120) textDrawn = true;
  EXPECT_TRUE(textDrawn);

  int entered = 0;
  label.OnMouseEnter = [&] { ++entered; };
  // Hover reacts only once SetUseHover is on; the synthetic enter event must set Highlight and
  // call OnMouseEnter exactly once.
  label.SetUseHover(true);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&label, &enter);
  EXPECT_TRUE(label.Highlight());
  EXPECT_EQ(entered, 1);
  QImage lit = label.grab().toImage();
  EXPECT_LT(lit.pixelColor(100, 2).red(), top.red());  // highlighted: 0.9 of the colour
  QEvent leave(QEvent::Leave);
  // Leave clears the highlight again.
  QApplication::sendEvent(&label, &leave);
  EXPECT_FALSE(label.Highlight());
}

TEST(TvxLabel, GlyphAndSmallCaptionWidth) {
  TvxLabel label;
  label.SetCaption("Update");
  int plain = label.CalcWidth();
  label.SetGlyphPNG(NamedImage("icoInfo", 16));
  // A 16-pixel glyph widens CalcWidth by 16 plus 4 and 4 more pixels; a raised caption bevel adds
  // another 4.
  EXPECT_EQ(label.CalcWidth(), plain + 16 + 4 + 4);
  label.SetCaptionBevel(cbRaised);
  EXPECT_EQ(label.CalcWidth(), plain + 16 + 4 + 4 + 4);
  label.resize(label.CalcWidth(), 40);
  label.SetCaptionSmall("Version 2.0 verfügbar\nZweite Zeile");
  QImage image = label.grab().toImage();
  // With a two-line small caption, the grabbed image must still match the label's own width, so
  // rendering does not resize the widget.
  EXPECT_EQ(image.width(), label.width());
}

// The leftmost column of the image that holds a pixel of the colour (-1 when none).
int FirstColumnOf(const QImage& image, const QColor& colour) {
  // Scans column by column, so the first hit is the leftmost column whatever its row.
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) == colour) return x;
  return -1;
}

// The glyph comes from the image list while its index lies in the list, else from the PNG, else from the bitmap; a
// list that goes is forgotten. Padding moves the text in; the alternate colour replaces the font colour when asked
// for; a background resource name chooses both colours through its number.
TEST(TvxLabel, ImageListGlyphPaddingAlternateColourAndBackgroundResource) {
  // Solid 16x16 pixmaps let the top-left pixel tell which glyph is shown.
  auto solid = [](QColor colour) {
    QPixmap p(16, 16);
    p.fill(colour);
    return p;
  };
  TvxLabel label;
  label.resize(200, 30);
  label.SetCaption("Hinweis");
  label.SetGlyph(solid(Qt::blue));
  EXPECT_EQ(label.ShownGlyph().toImage().pixelColor(0, 0), QColor(Qt::blue));
  label.SetGlyphPNG(solid(Qt::green));
  // Once set, the PNG glyph is shown in place of the bitmap.
  EXPECT_EQ(label.ShownGlyph().toImage().pixelColor(0, 0), QColor(Qt::green));
  auto* list = new TvxImageList;
  list->Add(solid(Qt::yellow));
  list->Add(solid(Qt::magenta));
  label.SetImages(list);
  // Index 1 of the two-entry list picks magenta, ahead of the PNG.
  label.SetGlyphImageindex(1);
  EXPECT_EQ(label.ShownGlyph().toImage().pixelColor(0, 0), QColor(Qt::magenta));
  EXPECT_EQ(FirstColumnOf(label.grab().toImage(), Qt::magenta), 4);  // at GlyphOffset
  label.SetGlyphImageindex(2);                                       // outside the list
  EXPECT_EQ(label.ShownGlyph().toImage().pixelColor(0, 0), QColor(Qt::green));
  label.SetGlyphImageindex(0);
  // After the list is deleted, Images() must read nullptr, and index 0, which would be yellow, is
  // not used.
  delete list;
  EXPECT_EQ(label.Images(), nullptr);
  EXPECT_EQ(label.ShownGlyph().toImage().pixelColor(0, 0), QColor(Qt::green));
  // The glyph is hidden, so where the text starts depends only on the padding.
  label.SetShowGlyph(false);

  // The font colour (200,0,0) is unique on the label, so its first column marks where the text
  // starts.
  label.SetFontColor(QColor(200, 0, 0));
  const int plainText = FirstColumnOf(label.grab().toImage(), QColor(200, 0, 0));
  ASSERT_GE(plainText, 0);
  const int plainWidth = label.CalcWidth();
  label.SetPadding(QMargins(30, 0, 10, 0));
  EXPECT_EQ(FirstColumnOf(label.grab().toImage(), QColor(200, 0, 0)), plainText + 30);
  // CalcWidth grows by the left and right padding, 30 + 10 = 40.
  EXPECT_EQ(label.CalcWidth(), plainWidth + 40);
  label.SetAlternateColor(QColor(0, 0, 200));
  label.SetUseAlternateColor(true);
  const QImage alternate = label.grab().toImage();
  // With the alternate colour on, no pixel of the font colour is left.
  EXPECT_EQ(FirstColumnOf(alternate, QColor(200, 0, 0)), -1);
  EXPECT_EQ(FirstColumnOf(alternate, QColor(0, 0, 200)), plainText + 30);

  // "HINT_ICON_INFO" is a picture of the program; characters 9 and 10 of a name choose the colours.
  RegisterStringResource(50000 + 12, QString::number(0x00336699));  // red 0x99, green 0x66, blue 0x33
  // Resource 50000 plus the number gives the font colour as a number; 50100 plus the number gives
  // the alternate colour as a #RRGGBB string.
  RegisterStringResource(50100 + 12, "#102030");
  label.SetBackgroundResourcename("BG_SKIN_12");
  EXPECT_EQ(label.FontColor(), QColor(0x99, 0x66, 0x33));
  EXPECT_EQ(label.AlternateColor(), QColor(0x10, 0x20, 0x30));
  label.SetBackgroundResourcename("HINT_ICON_INFO");  // a name without a number keeps the colours
  EXPECT_EQ(label.FontColor(), QColor(0x99, 0x66, 0x33));
  label.SetBackgroundResourcename({});
  // An empty name resets the font colour to the palette's window text colour.
  EXPECT_EQ(label.FontColor(), label.palette().color(QPalette::WindowText));
}

TEST(NamedImages, KnownNamesDrawUnknownRaise) {
  // Each listed name must give a 32x32 pixmap whose centre pixel is not fully transparent.
  for (const char* name : {"icoQuestion", "icoInfo", "icoWarning", "icoError", "icoOK", "icoLanguage", "HINT_ICON_INFO",
                           "HINT_ICON_CLOCK", "HINT_ICON_LIGHTBULB"}) {
    QPixmap image = NamedImage(name, 32);
    EXPECT_EQ(image.size(), QSize(32, 32)) << name;
    EXPECT_GT(image.toImage().pixelColor(16, 16).alpha(), 0) << name;
  }
  // An unknown name throws EResNotFound, and the loaders return false for a file that does not
  // exist.
  EXPECT_THROW(NamedImage("nope"), EResNotFound);
  QPixmap loaded;
  EXPECT_FALSE(LoadPngResourceImage("", loaded));
  EXPECT_FALSE(LoadPngFileImage("/no/such/file.png", loaded));
}
