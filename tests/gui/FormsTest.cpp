/*
 * Tests the form geometry helpers and the saving of form placement from vxForms.h, as well as the
 * enabling helpers, the nesting wait cursor and the settings reader that falls back on a default.
 * The geometry functions are checked with fixed rectangles. The placement tests save a form under
 * keys built from its object name in the Forms section, then read them back through Stored, which
 * gives -12345 for a missing key. Stored values persist between tests, so keys such as those of
 * TfrmPlacementD are overwritten by later tests rather than cleared.
 */
#include "common/gui/vxForms.h"

#include "common/vxSettings.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(FormGeometry, CentredInWorkAreasAtAnyOrigin) {
  // Centring: x = (1000 - 200) / 2 = 400, y = (800 - 100) / 2 = 350; with the area at y -800 the
  // top is -800 + 350 = -450, so negative origins are kept.
  EXPECT_EQ(CenteredInWorkArea(QSize(200, 100), QRect(0, 0, 1000, 800)), QRect(400, 350, 200, 100));
  EXPECT_EQ(CenteredInWorkArea(QSize(200, 100), QRect(0, -800, 1000, 800)).top(), -450);
  // The area's origin is added: 1920 + 400 = 2320 and 200 + 350 = 550; below, -1280 + (1280 - 200)
  // / 2 = -740.
  EXPECT_EQ(CenteredInWorkArea(QSize(200, 100), QRect(1920, 200, 1000, 800)), QRect(2320, 550, 200, 100));
  EXPECT_EQ(CenteredInWorkArea(QSize(200, 100), QRect(-1280, 0, 1280, 1024)).left(), -740);
}

TEST(FormGeometry, MovedOntoTheNearestRemainingMonitor) {
  std::vector<QRect> areas{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};
  // A form left on a monitor that is gone (far right) lands fully on the nearest one.
  QRect lost(4000, 300, 600, 400);
  // The rect at x 4000 overlaps neither area, so the second, nearer one is chosen; pulled inside,
  // its right edge meets 1920 + 1280 = 3200, giving x = 3200 - 600 = 2600. Below, the rect from
  // 1800 to 2200 has 120 pixels on the first area and 280 on the second.
  QRect area = NearestWorkArea(lost, areas);
  EXPECT_EQ(area, areas[1]);
  EXPECT_EQ(MovedIntoWorkArea(lost, area), QRect(2600, 300, 600, 400));
  // Straddling two monitors: the one with the larger share.
  EXPECT_EQ(NearestWorkArea(QRect(1800, 100, 400, 300), areas), areas[1]);
  // Above and left of everything.
  EXPECT_EQ(MovedIntoWorkArea(QRect(-900, -700, 300, 200), NearestWorkArea(QRect(-900, -700, 300, 200), areas)),
            QRect(0, 0, 300, 200));
}

namespace {

// Its object name builds the stored keys; a non-sizeable form gets a fixed 300x200, for which no
// size is stored.
struct Form : QDialog {
  explicit Form(const char* name, bool sizeable) {
    setObjectName(name);
    if (!sizeable) setFixedSize(300, 200);
  }
};

// -12345 comes back only when the key holds no value, so it marks a value that was never written.
int Stored(const char* key) { return ReadRegUserParam("Forms", key, TVariant(-12345)).AsInteger(); }

}  // namespace

TEST(FormPlacement, SavedAndRestoredPerClassName) {
  {
    // The form is saved inside its own block and destroyed before the stored values are read; a
    // form shown normally stores state 0.
    Form form("TfrmPlacementA", true);
    form.setGeometry(120, 90, 420, 310);
    form.show();
    SaveFormPlacement(&form);
  }
  EXPECT_EQ(Stored("TfrmPlacementA_width"), 420);
  EXPECT_EQ(Stored("TfrmPlacementA_height"), 310);
  EXPECT_EQ(Stored("TfrmPlacementAWindowState"), 0);
  Form again("TfrmPlacementA", true);
  LoadFormPlacement(&again, false);
  EXPECT_EQ(again.size(), QSize(420, 310));
  // The position is compared with the stored values, not with the ones passed to setGeometry.
  EXPECT_EQ(again.pos(), QPoint(Stored("TfrmPlacementA_left"), Stored("TfrmPlacementA_top")));

  // A fixed-size dialog stores no size.
  Form fixed("TfrmPlacementB", false);
  fixed.move(50, 60);
  SaveFormPlacement(&fixed);
  EXPECT_EQ(Stored("TfrmPlacementB_left"), 50);
  EXPECT_EQ(Stored("TfrmPlacementB_width"), -12345);
}

// Opened, closed and opened again, a dialog shows where it was: the stored place is the window's inside, read back
// as it was written (a frame position would move it by the title bar's height at every start).
TEST(FormPlacement, ReopenedFormStaysWhereItWas) {
  QRect first;
  // Start 0 places and saves the form; starts 1 to 3 load after show and must land on exactly the
  // first geometry, so any drift between starts would add up and fail.
  for (int start = 0; start < 4; ++start) {
    SCOPED_TRACE(start);
    Form form("TfrmPlacementD", true);
    if (start == 0) form.setGeometry(130, 237, 400, 300);
    form.show();
    if (start > 0) LoadFormPlacement(&form, true);
    // processEvents lets the window system apply the move before the geometry is read.
    QApplication::processEvents();
    if (start == 0)
      first = form.geometry();
    else
      EXPECT_EQ(form.geometry(), first);
    SaveFormPlacement(&form);
  }
  EXPECT_EQ(Stored("TfrmPlacementD_top"), first.top());
}

TEST(FormPlacement, MaximisedDialogKeepsItsSizeMainFormNeverRestoredMaximised) {
  {
    Form form("TfrmPlacementC", true);
    form.resize(500, 350);
    form.show();
    SaveFormPlacement(&form);
    form.showMaximized();
    // The second save, made while maximised, records state 2 but keeps the width 500 from the
    // normal save.
    SaveFormPlacement(&form);
  }
  EXPECT_EQ(Stored("TfrmPlacementC_width"), 500);
  EXPECT_EQ(Stored("TfrmPlacementCWindowState"), 2);
  Form dialog("TfrmPlacementC", true);
  LoadFormPlacement(&dialog, false);
  // The loaded dialog comes back maximised, with the normal size 500x350 kept for restoring.
  EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(dialog.size(), QSize(500, 350));

  // State 2 is written by hand; after SetMainForm, loading must ignore it.
  WriteRegUserParam("Forms", "TfrmPlacementMainWindowState", TVariant(2));
  Form main("TfrmPlacementMain", true);
  SetMainForm(&main);
  LoadFormPlacement(&main, false);
  EXPECT_FALSE(main.windowState() & Qt::WindowMaximized);
  main.showMaximized();
  // The 0 written here must survive the save of the maximised main form.
  WriteRegUserParam("Forms", "TfrmPlacementMainWindowState", TVariant(0));
  SaveFormPlacement(&main);
  EXPECT_EQ(Stored("TfrmPlacementMainWindowState"), 0);  // the main form's state is not stored
  // Clearing the main form keeps later tests from treating another form as the main one.
  SetMainForm(nullptr);
}

TEST(FormPlacement, PositionOffEveryScreenEndsFullyVisible) {
  // 25000 and -9000 lie off any screen; the key shared with the earlier test is overwritten here.
  WriteRegUserParam("Forms", "TfrmPlacementD_left", TVariant(25000));
  WriteRegUserParam("Forms", "TfrmPlacementD_top", TVariant(-9000));
  Form form("TfrmPlacementD", false);
  form.show();  // forms restore their placement when shown, when their frame is known
  LoadFormPlacement(&form, true);
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QRect frame = form.frameGeometry();
  // The whole frame, title bar included, must lie inside the primary screen's available area.
  EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                                      << " on " << screen.width() << "x" << screen.height();
}

TEST(FormPlacement, PlaceFormCentresOnTheVisibleOwner) {
  QWidget owner;
  owner.setGeometry(100, 100, 500, 400);
  owner.show();
  Form dialog("TfrmPlacementE", false);
  dialog.setParent(&owner, dialog.windowFlags());
  PlaceForm(&dialog);
  QRect frame = dialog.frameGeometry();
  // The centres of the dialog's frame and the owner's frame may differ by up to 2 pixels.
  EXPECT_NEAR(frame.center().x(), owner.frameGeometry().center().x(), 2);
  EXPECT_NEAR(frame.center().y(), owner.frameGeometry().center().y(), 2);
}

TEST(Controls, GroupBoxStaysEnabledItsEditsFollow) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* group = new QGroupBox("Datenbank", &form);
  auto* inner = new QVBoxLayout(group);
  auto* first = new QLineEdit(group);
  auto* second = new QLineEdit(group);
  inner->addWidget(first);
  inner->addWidget(second);
  auto* button = new QPushButton("OK", &form);
  layout->addWidget(group);
  layout->addWidget(button);
  // The group box stays enabled while its edits and the button are disabled; isEnabledTo checks
  // the flags only up to the form.
  SetControlsEnabled(&form, false);
  EXPECT_TRUE(group->isEnabledTo(&form));
  EXPECT_FALSE(first->isEnabledTo(&form));
  EXPECT_FALSE(second->isEnabledTo(&form));
  EXPECT_FALSE(button->isEnabledTo(&form));
  // isEnabled also needs the form itself enabled, so this checks that the whole form is enabled
  // again.
  SetFormEnabled(&form, true);
  EXPECT_TRUE(first->isEnabled());
  EXPECT_TRUE(button->isEnabled());
}

TEST(WaitCursor, NestedPairsRestoreOnlyAtTheEnd) {
  // The test needs no override cursor left over from elsewhere.
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  // The cursor is set at the first Begin and removed only when the count of Begins returns to
  // zero; an extra End leaves the depth at 0.
  BeginWaitCursor();
  BeginWaitCursor();
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EndWaitCursor();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EndWaitCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EndWaitCursor();  // one too many: nothing happens
  EXPECT_EQ(WaitCursorDepth(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Controls, AverageCharSizeAndSafeFocus) {
  QFont font("DejaVu Sans", 10);
  QSize size = GetAverageCharSize(font);
  // At 10 pt the average character width must lie between 3 and 15 pixels, and the height equals
  // the font's line height.
  EXPECT_GT(size.width(), 3);
  EXPECT_LT(size.width(), 15);
  EXPECT_EQ(size.height(), QFontMetrics(font).height());
  QWidget form;
  auto* edit = new QLineEdit(&form);
  edit->setEnabled(false);
  form.show();
  SafeSetFocus(edit);  // disabled: no focus, no error
  EXPECT_FALSE(edit->hasFocus());
  // A null widget is ignored too.
  SafeSetFocus(nullptr);
}

// A hand-edited store: values of another type or that do not convert give the default, also to the placement of a
// form, which opens where it was.
TEST(FormPlacement, UnreadableStoredValuesGiveTheDefault) {
  WriteRegUserParam("Forms", "TfrmPlacementBad_left", TVariant("abc"));
  WriteRegUserParam("Forms", "TfrmPlacementBad_top", TVariant(77));
  WriteRegUserParam("Forms", "TfrmPlacementBad_width", TVariant("zwei"));
  Form form("TfrmPlacementBad", true);
  form.setGeometry(40, 30, 350, 250);
  // The left value cannot be read and keeps 40, the top 77 is applied, and the width cannot be
  // read and keeps 350; the load must not throw.
  EXPECT_NO_THROW(LoadFormPlacement(&form, false));
  EXPECT_EQ(form.x(), 40);
  EXPECT_EQ(form.y(), 77);
  EXPECT_EQ(form.width(), 350);

  struct Case {
    TVariant stored;
    TVariant fallback;
    const char* read;
  };
  // Each case writes one value and reads it back with a fallback: text that does not convert gives
  // the fallback, "1.5x" included; a number read with a text fallback gives the fallback; a valid
  // number of the fallback's type is read.
  const Case cases[] = {
      {TVariant("abc"), TVariant(5), "5"},      {TVariant(7), TVariant(5), "7"},
      {TVariant("ja"), TVariant(true), "1"},    {TVariant(3), TVariant("text"), "text"},
      {TVariant("1.5x"), TVariant(2.5), "2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.AsString());
    WriteRegUserParam("Tolerant", "Value", c.stored);
    EXPECT_EQ(ReadUserValue("Tolerant", "Value", c.fallback).AsString(), c.read);
  }
}
