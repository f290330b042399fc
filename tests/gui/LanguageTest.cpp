// The language set-up with real translation files made by lrelease: one for this program version and one for
// another, placed beside a program of a temporary folder.
#include "common/gui/vxLanguage.h"

#include "tests/support/GuiTestSupport.h"
#include "common/gui/vxTaskDialog.h"
#include "common/gui/vxTranslation.h"
#include "common/vxSettings.h"
#include "common/vxSysInfo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each process gets its own temporary folder holding the program path OVTestProg; SetUp and
// TearDown delete the user registry file and return to the built-in language, so each test starts
// with no stored choice.
class Language : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("ovlang." + std::to_string(::getpid()));
    fs::create_directories(folder);
    SetLanguageProgramFile((folder / "OVTestProg").string());
    fs::remove(GetUserRegistryFileName());
    ResetToBuiltInLanguage();
    // Clears the arguments, so a switch set by an earlier test does not carry over.
    SetProgramArguments(0, nullptr);
  }
  void TearDown() override {
    ResetToBuiltInLanguage();
    SetLanguageProgramFile({});
    fs::remove(GetUserRegistryFileName());
    fs::remove_all(folder);
  }
  // The default is the file for this program version; the version test passes OV_LANGUAGE_OLD_QM
  // instead.
  void PlaceEnglish(const char* qm = OV_LANGUAGE_QM) {
    fs::copy_file(qm, folder / "OVTestProg.en", fs::copy_options::overwrite_existing);
  }
  // The temporary ofstream is closed, and its text written out, at the end of the statement,
  // before anything reads the ini.
  void WriteIni(const std::string& text) { std::ofstream(folder / "ovtestprog.ini") << text; }
  // Puts the program name first as argv[0], ahead of the given switches.
  static void Arguments(std::vector<const char*> args) {
    args.insert(args.begin(), "OVTestProg");
    SetProgramArguments(static_cast<int>(args.size()), args.data());
  }
  // -99 means that no LocalID is stored.
  int StoredChoice() { return ReadRegUserParam("Configuration", "LocalID", TVariant(-99)).AsInteger(); }
  fs::path folder;
};

// Answers the next dialog with the button it offers by default and records what it showed.
struct DialogRecord {
  bool shown = false;
  QString instruction;
  QString content;
  int defaultItem = -1;
};

void AnswerWithDefault(DialogRecord& record) {
  // Runs when a modal dialog opens: it records the labels named instruction and content and the
  // index of the default command link, then clicks the default push button, or rejects the dialog
  // if none is default; record is captured by reference.
  WhenModalShows([&record](QWidget* w) {
    record.shown = true;
    if (auto* l = w->findChild<QLabel*>("instruction")) record.instruction = l->text();
    if (auto* l = w->findChild<QLabel*>("content")) record.content = l->text();
    auto links = w->findChildren<QCommandLinkButton*>();
    for (int i = 0; i < links.size(); ++i)
      if (links[i]->isDefault()) record.defaultItem = i;
    for (auto* b : w->findChildren<QPushButton*>())
      if (b->isDefault()) return b->click();
    static_cast<QDialog*>(w)->reject();
  });
}

}  // namespace

TEST_F(Language, NoEnglishFileNoHandlingAtAll) {
  // Without an English file, InitLanguage returns German, stores nothing and hides the language
  // menu.
  EXPECT_EQ(InitLanguage({LanguageGerman, LanguageEnglish}), LanguageGerman);
  EXPECT_EQ(StoredChoice(), -99);
  QMenu menu;
  FillLanguageMenu(&menu, {});
  EXPECT_FALSE(menu.menuAction()->isVisible());
}

TEST_F(Language, FirstStartAsksWithTheSystemLanguageAsDefaultAndStoresTheChoice) {
  PlaceEnglish();
  for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
    // Each locale run starts with no stored choice, so the question dialog appears, and LC_ALL
    // sets the system language it offers.
    fs::remove(GetUserRegistryFileName());
    ResetToBuiltInLanguage();
    ::setenv("LC_ALL", locale, 1);
    DialogRecord record;
    AnswerWithDefault(record);
    int id = InitLanguage({LanguageGerman, LanguageEnglish});
    EXPECT_TRUE(record.shown);
    EXPECT_EQ(record.instruction, "Welche Sprache wollen Sie verwenden?");
    // rfind at position 0 tests for a prefix, so en_US counts as English.
    bool english = std::string(locale).rfind("en", 0) == 0;
    // Link 0 is German and link 1 English, so taking the default follows the system language.
    EXPECT_EQ(record.defaultItem, english ? 1 : 0) << locale;
    EXPECT_EQ(id, english ? LanguageEnglish : LanguageGerman);
    EXPECT_EQ(StoredChoice(), id);
    EXPECT_EQ(IsGermanLanguage(), !english);
  }
  ::unsetenv("LC_ALL");
  // Translated texts follow the loaded file.
  EXPECT_EQ(QCoreApplication::translate("vxTaskDialog", "Dialog nicht wieder anzeigen"),
            "Dialog nicht wieder anzeigen");
  // Switching to English translates the German source text; switching back returns the source
  // text.
  ASSERT_TRUE(SetLanguageById(LanguageEnglish, 0));
  EXPECT_EQ(QCoreApplication::translate("vxTaskDialog", "Dialog nicht wieder anzeigen"),
            "Do not show this dialog again");
  // The loaded file's version must equal the program's own.
  EXPECT_EQ(LoadedResourceVersion(), ProgramVersionForLanguage());
  ASSERT_TRUE(SetLanguageById(LanguageGerman, 0));
  EXPECT_EQ(QCoreApplication::translate("vxTaskDialog", "Ja"), "Ja");
}

TEST_F(Language, CancelledChoiceKeepsGermanAndStoresNothing) {
  PlaceEnglish();
  // Rejecting the dialog keeps German and writes no LocalID.
  WhenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(InitLanguage({LanguageGerman, LanguageEnglish}), LanguageGerman);
  EXPECT_EQ(StoredChoice(), -99);
}

TEST_F(Language, SwitchRegistryIniAndDevArgument) {
  PlaceEnglish();
  struct Row {
    std::vector<const char*> arguments;
    const char* ini;
    int stored;  // -99: none
    int expected;
  } rows[] = {
      {{"-LocalID=9"}, "[General]\nLocalID=7\n", -99, LanguageGerman},  // the ini wins over the switch
      {{"-LocalID=9"}, "", -99, LanguageEnglish},
      {{}, "", 9, LanguageEnglish},
      {{"dev"}, "", 9, LanguageGerman},  // "dev": nothing applied
      {{}, "[General]\nLocalID=9\n", 7, LanguageEnglish},
  };
  for (const auto& row : rows) {
    // Each row first resets the language and the registry, so no row depends on another.
    ResetToBuiltInLanguage();
    fs::remove(GetUserRegistryFileName());
    WriteIni(row.ini);
    if (row.stored != -99) WriteRegUserParam("Configuration", "LocalID", TVariant(row.stored));
    Arguments(row.arguments);
    EXPECT_EQ(InitLanguage({LanguageGerman, LanguageEnglish}), row.expected) << row.ini << row.stored;
  }
}

TEST_F(Language, ResourceOfAnotherVersionIsUnloadedAndReported) {
  PlaceEnglish(OV_LANGUAGE_OLD_QM);
  WriteRegUserParam("Configuration", "LocalID", TVariant(9));
  DialogRecord record;
  AnswerWithDefault(record);
  // With LocalID stored, the file of another version is found not to match, reported in a dialog
  // and unloaded, so the German texts stay.
  EXPECT_EQ(InitLanguage({LanguageGerman, LanguageEnglish}), LanguageGerman);
  EXPECT_TRUE(record.shown);
  EXPECT_EQ(record.instruction, "Ungültige Sprachressource / Invalid Language Resource");
  EXPECT_TRUE(record.content.startsWith("Die Version der Sprachressource passt nicht zur Programmversion."));
  // The report holds a rule of 40 '=' characters and the program's full path.
  EXPECT_TRUE(record.content.contains(QString(40, '=')));
  EXPECT_TRUE(record.content.contains("Application: " + QString::fromStdString((folder / "OVTestProg").string())));
  EXPECT_EQ(QCoreApplication::translate("vxTaskDialog", "Ja"), "Ja");
}

TEST_F(Language, MenuListsGermanFirstAndChecksTheCurrent) {
  PlaceEnglish();
  ASSERT_TRUE(SetLanguageById(LanguageEnglish, 0));
  QMenu menu;
  int chosen = 0;
  FillLanguageMenu(&menu, [&](int id) { chosen = id; });
  // With English active, German comes first, English is checked, and triggering an action passes
  // its id to the callback.
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->data().toInt(), LanguageGerman);
  EXPECT_TRUE(menu.actions()[0]->text().startsWith("Deutsch"));
  EXPECT_FALSE(menu.actions()[0]->isChecked());
  EXPECT_TRUE(menu.actions()[1]->isChecked());
  menu.actions()[0]->trigger();
  EXPECT_EQ(chosen, LanguageGerman);
}

TEST_F(Language, CurrencySectionOverridesOnlyWithACurrencyString) {
  WriteIni("[Currency]\nCurrencyString=\nCurrencyDecimals=4\n");
  // An empty CurrencyString leaves the whole section unused, so 4 decimals is not applied.
  ApplyLocaleSettings();
  TFormatSettings before = FormatSettings();
  EXPECT_NE(before.CurrencyDecimals, 4);
  // With a currency string, the listed fields are applied; 'x gives the apostrophe as thousand
  // separator, and the unlisted NegCurrFormat keeps its value.
  WriteIni(
      "[Currency]\nCurrencyString=CHF\nCurrencyFormat=2\nCurrencyDecimals=3\nThousandSeparator='x\n"
      "DecimalSeparator=.\n");
  ApplyLocaleSettings();
  EXPECT_EQ(FormatSettings().CurrencyString, "CHF");
  EXPECT_EQ(FormatSettings().CurrencyFormat, 2);
  EXPECT_EQ(FormatSettings().CurrencyDecimals, 3);
  EXPECT_EQ(FormatSettings().NegCurrFormat, before.NegCurrFormat);
  EXPECT_EQ(FormatSettings().ThousandSeparator, '\'');
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
}

namespace {

// Counts the language changes a window is told of.
class LanguageWatch : public QWidget {
 public:
  int changes = 0;

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) ++changes;
    // The event is passed on, so QWidget's own handling still runs.
    QWidget::changeEvent(event);
  }
};

}  // namespace

// A switch translates the texts on screen that came from the translator, and only those: what the user typed or
// chose in an editable list stays, even when it reads like one of the program's texts; every window is told.
TEST_F(Language, SwitchTranslatesTheOpenWindowsAtOnce) {
  PlaceEnglish();
  LanguageWatch window;
  // Every text set through vxTr must follow the language, while the plain label with the same
  // words and the text already in the edit must not.
  auto* label = new QLabel(vxTr("vxTaskDialog", "Hinweis"), &window);
  auto* button = new QPushButton(vxTr("vxTaskDialog", "Ja"), &window);
  button->setToolTip(vxTr("vxTaskDialog", "Nein"));
  auto* typed = new QLineEdit(vxTr("vxTaskDialog", "Ja"), &window);
  typed->setPlaceholderText(vxTr("vxTaskDialog", "Abbrechen"));
  auto* fixed = new QComboBox(&window);
  fixed->addItems({vxTr("vxTaskDialog", "Ja"), vxTr("vxTaskDialog", "Nein")});
  auto* editable = new QComboBox(&window);
  editable->setEditable(true);
  editable->addItem(vxTr("vxTaskDialog", "Ja"));
  auto* plain = new QLabel("Ja, Hinweis", &window);
  window.setWindowTitle(vxTr("vxTaskDialog", "Hinweis"));

  // The switch alone must update every widget, with no call on them.
  ASSERT_TRUE(SetLanguageById(LanguageEnglish, 0));
  EXPECT_EQ(label->text(), "Information");
  EXPECT_EQ(button->text(), "Yes");
  EXPECT_EQ(button->toolTip(), "No");
  EXPECT_EQ(typed->text(), "Ja");
  EXPECT_EQ(typed->placeholderText(), "Cancel");
  EXPECT_EQ(fixed->itemText(0), "Yes");
  EXPECT_EQ(fixed->itemText(1), "No");
  EXPECT_EQ(editable->itemText(0), "Ja");
  EXPECT_EQ(plain->text(), "Ja, Hinweis");
  EXPECT_EQ(window.windowTitle(), "Information");
  EXPECT_GE(window.changes, 1);

  // Resetting brings the German source texts back in the same widgets.
  ResetToBuiltInLanguage();
  EXPECT_EQ(label->text(), "Hinweis");
  EXPECT_EQ(fixed->itemText(0), "Ja");
  EXPECT_EQ(typed->placeholderText(), "Abbrechen");
}
