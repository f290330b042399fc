#include "common/gui/vxTaskDialog.h"
#include "common/gui/vxApplication.h"

#include "tests/support/GuiTestSupport.h"
#include "common/vxSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace TaskDialogPolicy;

// ---- the rules without a window ----

TEST(TaskDialogPolicy, AnswersRememberedAndButtonsDisabledByKind) {
  struct Row {
    int kind;
    int answer;
    bool remembered;
  } rows[] = {
      {0, mrOk, true},   {0, mrYes, true}, {0, mrNo, true},  {0, 101, true},     {3, mrNo, true}, {1, mrOk, true},
      {1, mrYes, true},  {1, mrOwn, true}, {1, mrNo, false}, {1, 101, false},    {2, mrNo, true}, {2, 101, true},
      {2, mrYes, false}, {2, mrOk, false}, {4, 100, true},   {4, 101, false},    {5, 101, true},  {5, 100, false},
      {6, 102, true},    {6, 100, false},  {7, mrOk, false}, {-1, mrYes, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsRemembered(row.kind, row.answer), row.remembered) << row.kind << "/" << row.answer;
    StoreAction ticked = AfterAnswer(row.kind, row.answer, true);
    EXPECT_TRUE(ticked.write);
    EXPECT_EQ(ticked.dontShow, row.remembered);
    EXPECT_EQ(ticked.writeAnswer, row.remembered);
    if (row.remembered) {
      EXPECT_EQ(ticked.answer, row.answer);
    }
    StoreAction unticked = AfterAnswer(row.kind, row.answer, false);
    EXPECT_FALSE(unticked.dontShow);
  }
  // Cancel stores nothing, whatever the kind.
  for (int kind : {0, 1, 2, 3, 4}) EXPECT_FALSE(AfterAnswer(kind, mrCancel, true).write);

  const std::vector<int> yesNoCancel{mrYes, mrNo, mrCancel};
  const std::vector<int> own{100, 101, 102};
  EXPECT_EQ(DisabledWhenTicked(0, yesNoCancel), std::vector<int>{});
  EXPECT_EQ(DisabledWhenTicked(1, yesNoCancel), (std::vector<int>{mrNo, mrCancel}));
  EXPECT_EQ(DisabledWhenTicked(2, yesNoCancel), (std::vector<int>{mrYes, mrCancel}));
  EXPECT_EQ(DisabledWhenTicked(1, own), (std::vector<int>{101, 102}));
  EXPECT_EQ(DisabledWhenTicked(4, own), (std::vector<int>{101, 102}));
  EXPECT_EQ(DisabledWhenTicked(5, own), (std::vector<int>{100, 102}));
  EXPECT_EQ(DisabledWhenTicked(6, own), (std::vector<int>{100, 101}));
  EXPECT_EQ(DisabledWhenTicked(9, own), std::vector<int>{});
}

TEST(TaskDialogPolicy, ShownUnlessStoredOrShiftHeld) {
  EXPECT_TRUE(ShouldShow({false, mrNo}, false));
  EXPECT_FALSE(ShouldShow({true, mrYes}, false));
  EXPECT_TRUE(ShouldShow({true, mrYes}, true));
}

TEST(TaskDialogPolicy, TimeOutPressesAButtonTheDialogHas) {
  const std::vector<int> ok{mrOk}, yesNo{mrYes, mrNo}, yesNoCancel{mrYes, mrNo, mrCancel}, okCancel{mrOk, mrCancel};
  EXPECT_EQ(TimeOutAnswer(mrOk, ok, mrOk), mrOk);
  EXPECT_EQ(TimeOutAnswer(0, ok, mrOk), mrOk);
  EXPECT_EQ(TimeOutAnswer(mrYes, yesNo, mrYes), mrYes);  // OK is not there: Yes
  EXPECT_EQ(TimeOutAnswer(mrNo, yesNo, mrYes), mrNo);    // Cancel is not there: No
  EXPECT_EQ(TimeOutAnswer(mrNo, yesNoCancel, mrYes), mrCancel);
  EXPECT_EQ(TimeOutAnswer(-mrNo, yesNoCancel, mrYes), mrNo);  // a negative value names the button
  EXPECT_EQ(TimeOutAnswer(mrCancel, okCancel, mrOk), mrCancel);
  EXPECT_EQ(TimeOutAnswer(-101, {100, 101}, 100), 101);
  EXPECT_EQ(TimeOutAnswer(0, {100, 101}, 101), 101);  // neither OK nor Yes: the default
}

TEST(TaskDialogPolicy, CountdownTitleAndContent) {
  EXPECT_EQ(CountdownTitle("T", 10000), "T (00:10)");
  EXPECT_EQ(CountdownTitle("T", 9999), "T (00:09)");
  EXPECT_EQ(CountdownTitle("T", 125000), "T (02:05)");
  EXPECT_EQ(CountdownTitle("T", -20), "T (00:00)");
  EXPECT_EQ(PrepareContent("Text", "", false), "Text\n");
  EXPECT_EQ(PrepareContent("Text", "Head", false), "Text\n\n");
  EXPECT_EQ(PrepareContent("", "Head", true), "");
  std::string error = "[FireDAC] -340. Driver ID is not defined.";
  std::string shown = PrepareContent(error, "", false);
  EXPECT_EQ(shown.rfind(error + "\r\rDie Verbindung zur Datenbank konnte nicht hergestellt werden.", 0), 0u);
  EXPECT_NE(shown.find("Whitelist auf."), std::string::npos);
}

// ---- the dialogs for real ----

namespace {

TvxTaskDialog* AsTaskDialog(QWidget* w) { return dynamic_cast<TvxTaskDialog*>(w); }

QString LabelText(QWidget* dialog, const char* name) {
  auto* label = dialog->findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

}  // namespace

TEST(TaskDialog, InfoWithKeyIsSuppressedOnceTickedAndTheAnswerStored) {
  const QString key = "{8A1E0B52-0E57-4C53-9E61-6C7B1E6A0001}";
  QString seenInstruction, seenContent;
  WhenModalShows([&](QWidget* w) {
    TvxTaskDialog* d = AsTaskDialog(w);
    ASSERT_TRUE(d);
    seenInstruction = LabelText(d, "instruction");
    seenContent = LabelText(d, "content");
    ASSERT_TRUE(d->CheckBox());
    EXPECT_EQ(d->CheckBox()->text(), "Dialog nicht wieder anzeigen");
    EXPECT_GE(d->minimumWidth(), 400);
    d->CheckBox()->setChecked(true);
    d->Button(mrOk)->click();
  });
  InfoDlg("Der Dienst wurde gestartet.", "", key);
  EXPECT_EQ(seenInstruction, "Hinweis");
  EXPECT_EQ(seenContent, "Der Dienst wurde gestartet.");
  EXPECT_TRUE(ReadRegUserParam("DontShowGUIDS", key.toStdString(), TVariant(false)).AsBoolean());
  EXPECT_EQ(ReadRegUserParam("DontShowButtons", key.toStdString(), TVariant(7)).AsInteger(), mrOk);
  // Suppressed: no dialog, the stored answer comes back at once.
  EXPECT_EQ(TaskMessageDlgIcon("x", "", "icoInfo", mrOk, mrOk, 0, nullptr, 0, key, cbOK), mrOk);
}

TEST(TaskDialog, QuestionOfKindOneRemembersOnlyYes) {
  const QString key = "{8A1E0B52-0E57-4C53-9E61-6C7B1E6A0002}";
  WhenModalShows([](QWidget* w) {
    TvxTaskDialog* d = AsTaskDialog(w);
    d->CheckBox()->setChecked(true);
    EXPECT_FALSE(d->Button(mrNo)->isEnabled());  // ticking leaves only the remembered answer
    d->CheckBox()->setChecked(false);
    EXPECT_TRUE(d->Button(mrNo)->isEnabled());
    d->Press(mrNo);
  });
  EXPECT_FALSE(QuestionDlg(nullptr, "Beenden?", "", mrYes, 0, "", 1, key));
  EXPECT_FALSE(ReadRegUserParam("DontShowGUIDS", key.toStdString(), TVariant(true)).AsBoolean());

  WhenModalShows([](QWidget* w) {
    TvxTaskDialog* d = AsTaskDialog(w);
    d->CheckBox()->setChecked(true);
    d->Button(mrYes)->click();
  });
  EXPECT_TRUE(QuestionDlg(nullptr, "Beenden?", "", mrYes, 0, "", 1, key));
  EXPECT_TRUE(QuestionDlg(nullptr, "Beenden?", "", mrYes, 0, "", 1, key));  // not shown again: Yes
}

TEST(TaskDialog, EscapeAnswersCancelAndStoresNothing) {
  const QString key = "{8A1E0B52-0E57-4C53-9E61-6C7B1E6A0003}";
  WhenModalShows([](QWidget* w) {
    AsTaskDialog(w)->CheckBox()->setChecked(true);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &escape);
  });
  EXPECT_EQ(ConfirmDlg(nullptr, "Speichern?", "", 0, {}, 0, key), mrCancel);
  EXPECT_FALSE(ReadRegUserParam("DontShowGUIDS", key.toStdString(), TVariant(false)).AsBoolean());
}

TEST(TaskDialog, CountdownInTheTitlePressesTheButtonAtZero) {
  auto now = std::chrono::steady_clock::now();
  SetTaskDialogClock([&] { return now; });
  TvxTaskDialog dialog(MessageSetup("Inhalt", "Titel", tiInformation, {}, mrOk, mrOk, 10, 0, {}, cbOK));
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "OV Cloud Test (00:10)");
  now += std::chrono::milliseconds(1500);
  dialog.Tick();
  EXPECT_EQ(dialog.windowTitle(), "OV Cloud Test (00:08)");
  EXPECT_TRUE(dialog.isVisible());
  now += std::chrono::milliseconds(7600);
  dialog.Tick();
  EXPECT_EQ(dialog.windowTitle(), "OV Cloud Test (00:00)");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Answer(), mrOk);
  SetTaskDialogClock(nullptr);
}

TEST(TaskDialog, CountdownRunsOnTheRealClock) {
  int answer = TaskMessageDlg("Wird gleich geschlossen", "", tiInformation, mrOk, mrOk, 1, nullptr, {}, 0, {}, cbOK);
  EXPECT_EQ(answer, mrOk);
}

TEST(TaskDialog, RadioChoiceReturnsTheItemIndexAndCancelIsNoIndex) {
  const QStringList items{"Deutsch", "English", "Français"};
  WhenModalShows([](QWidget* w) {
    TvxTaskDialog* d = AsTaskDialog(w);
    EXPECT_EQ(w->findChildren<QCommandLinkButton*>().size(), 3);
    EXPECT_EQ(LabelText(w, "footer"), "Fuß");
    d->Button(102)->click();
  });
  EXPECT_EQ(TaskRadioDlgIcon("", "Welche?", "icoLanguage", 0, 0, 0, 0, nullptr, "Fuß", true, {}, 1, items), 2);
  WhenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(TaskRadioDlgIcon("", "Welche?", "icoLanguage", 0, 0, 0, 0, nullptr, "Fuß", true, {}, 1, items),
            TaskRadioCancelled);
}

TEST(TaskDialog, UnknownIconNameRaises) {
  EXPECT_THROW(TaskMessageDlgIcon("x", "", "icoNoSuchIcon", mrOk, 0, 0, nullptr, 0, {}, cbOK), std::runtime_error);
}

TEST(InputDlg, PromptLinesPasswordEscapeAndConfirm) {
  QString value = "alt";
  WhenModalShows([](QWidget* w) {
    auto* prompt = w->findChild<QLabel*>("prompt");
    auto* edit = w->findChild<QLineEdit*>("value");
    EXPECT_EQ(prompt->height(), 2 * QFontMetrics(prompt->font()).height());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->selectedText(), "alt");
    edit->setText("neu");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &escape);
  });
  EXPECT_FALSE(InputDlg(nullptr, "Kennwort", "Zeile 1\rZeile 2", 40, true, value));
  EXPECT_EQ(value, "alt");

  WhenModalShows([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("value");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    edit->setText("neu");
    QApplication::setActiveWindow(w);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
  });
  EXPECT_TRUE(InputDlg(nullptr, "Name", "Name:", 40, false, value));
  EXPECT_EQ(value, "neu");
}

// An exception that leaves an event handler is shown in the error dialog, and the program goes on: the next event is
// delivered as usual.
TEST(ApplicationErrors, ShownInTheErrorDialogAndTheProgramGoesOn) {
  QString shown, instruction;
  WhenModalShows([&](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
    if (auto* l = w->findChild<QLabel*>("instruction")) instruction = l->text();
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
  });
  EXPECT_FALSE(DeliverReportingErrors([]() -> bool { throw std::runtime_error("Wert \"abc\" ist keine Zahl"); }));
  EXPECT_TRUE(shown.contains("Wert \"abc\" ist keine Zahl")) << shown.toStdString();
  EXPECT_EQ(instruction, "Fehler");
  EXPECT_TRUE(DeliverReportingErrors([] { return true; }));
}
