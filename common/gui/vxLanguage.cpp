/*
 * Keeps the interface language and the number formats in module-wide state. A table of known
 * languages maps identifiers to codes and Qt locales, and translation files are found beside the
 * program file by their code. The single loaded QTranslator is swapped through SwitchTranslator,
 * which also re-reads the formats and retranslates the open windows. At start-up, InitLanguage
 * settles on a stored choice or asks the user, and CheckLanguageResource then drops a file whose
 * version text differs from the program's. The menu helpers list German plus each language with a
 * file, and ApplyLocaleSettings builds the formats from the system locale and the program ini.
 */
#include "common/gui/vxLanguage.h"

#include "common/gui/vxTranslation.h"
#include "common/gui/vxForms.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxFiles.h"
#include "common/vxSettings.h"
#include "common/vxSysInfo.h"
#include "common/vxTranslate.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QTranslator>

#include <filesystem>
#include <memory>

constexpr TWindowTexts kLanguageTexts{"vxLanguage"};

namespace fs = std::filesystem;

namespace {

// One supported language: its identifier, its code (which is also the translation file's
// extension), and the Qt language and territory used for its native display name.
struct KnownLanguage {
  int id;
  const char* code;
  QLocale::Language language;
  QLocale::Territory territory;
};
// The order of this table is the order of AvailableLanguages and of the menu entries after German;
// a lookup returns the first entry whose identifier equals the primary part.
constexpr KnownLanguage knownLanguages[] = {
    {LanguageGerman, "de", QLocale::German, QLocale::Germany},
    {LanguageEnglish, "en", QLocale::English, QLocale::UnitedStates},
    {12, "fr", QLocale::French, QLocale::France},
    {16, "it", QLocale::Italian, QLocale::Italy},
    {10, "es", QLocale::Spanish, QLocale::Spain},
    {19, "nl", QLocale::Dutch, QLocale::Netherlands},
};

// Empty until SetLanguageProgramFile is called; while empty, LanguageProgramFile falls back to the
// running module.
std::string programFile;
// The one translator installed in QCoreApplication, owned here; null while the built-in German is
// active.
std::unique_ptr<QTranslator> translator;
int currentLanguage = 0;  // 0: built-in
// Filled by ApplyLocaleSettings; until that first runs, it holds the struct defaults.
TFormatSettings formatSettings;

// Compares against the primary part of id, so an identifier with higher bits set, e.g. 1031 (1031
// & 0x3FF = 7), still finds German; null for an identifier not in the table.
const KnownLanguage* Known(int id) {
  for (const auto& l : knownLanguages)
    if (l.id == PrimaryLanguage(id)) return &l;
  return nullptr;
}

// Reads the ini beside the program, named by the program's stem in lower case plus ".ini"; e.g.
// "/opt/app/Tool.bin" gives "/opt/app/tool.ini".
TVariant ReadOwnIni(const char* section, const char* key, const TVariant& fallback) {
  fs::path program = LanguageProgramFile();
  std::string name = program.stem().string();
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ReadIniFileValue((program.parent_path() / (name + ".ini")).string(), section, key, fallback);
}

// Accepts the text only when stoi consumes all of it: "12" gives 12, while "12x" and "" give
// fallback. The exceptions stoi throws for non-numbers and overflow are caught.
int ToInt(const std::string& text, int fallback) {
  try {
    size_t used = 0;
    int value = std::stoi(text, &used);
    return used == text.size() ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

// Example: 1033 & 0x3FF = 9, the English primary language.
int PrimaryLanguage(int id) { return id & 0x3FF; }

QString LanguageCode(int id) {
  const KnownLanguage* l = id ? Known(id) : nullptr;
  return l ? QString::fromLatin1(l->code) : QString();
}

// Case-insensitive, so "EN" gives the English identifier; returns the table's identifier, and 0
// for any code not in the table.
int LanguageIdOfCode(const QString& code) {
  for (const auto& l : knownLanguages)
    if (code.compare(QLatin1String(l.code), Qt::CaseInsensitive) == 0) return l.id;
  return 0;
}

// Unknown identifiers show as their number; known ones show the native language name with its
// first letter raised, plus the native territory, e.g. "Français (France)".
QString LanguageNativeName(int id) {
  const KnownLanguage* l = Known(id);
  if (!l) return QString::number(id);
  QLocale locale(l->language, l->territory);
  QString language = locale.nativeLanguageName();
  if (!language.isEmpty()) language[0] = language[0].toUpper();
  return language + " (" + locale.nativeTerritoryName() + ")";
}

void SetLanguageProgramFile(const std::string& file) { programFile = file; }
std::string LanguageProgramFile() { return programFile.empty() ? ModuleFileName() : programFile; }

// The code is appended after the full stem and keeps its case: "/opt/app/Tool.bin" with "en" gives
// "/opt/app/Tool.en".
std::string LanguageResourceFile(const QString& code) {
  fs::path program = LanguageProgramFile();
  return (program.parent_path() / (program.stem().string() + "." + code.toStdString())).string();
}

// German is skipped because it needs no file. With the error_code overload, a failing file-system
// check counts as absent instead of throwing.
std::vector<int> AvailableLanguages() {
  std::vector<int> ids;
  std::error_code ec;
  for (const auto& l : knownLanguages)
    if (l.id != LanguageGerman && fs::is_regular_file(LanguageResourceFile(l.code), ec)) ids.push_back(l.id);
  return ids;
}

QString ProgramVersionForLanguage() { return QStringLiteral(OV_VERSION_TEXT); }

// QTranslator::translate gives an empty string when the file lacks the ovmeta/version entry, so
// such a file compares unequal to any non-empty program version.
QString LoadedResourceVersion() { return translator ? translator->translate("ovmeta", "version") : QString(); }

// 0, meaning nothing loaded, is reported as German, so callers always get a real identifier.
int CurrentLanguageId() { return currentLanguage ? currentLanguage : LanguageGerman; }
bool IsGermanLanguage() { return PrimaryLanguage(CurrentLanguageId()) == LanguageGerman; }

namespace {

// Puts the translator in place of the loaded one (none: German) and translates the open windows anew. The formats
// are re-read first, so that windows building their texts again show numbers in them.
void SwitchTranslator(std::unique_ptr<QTranslator> next, int language) {
  // The texts decided without Qt go through the same translator.
  SetTextTranslator([](const char* context, const char* source) { return vxTr(context, source).toStdString(); });
  ApplyLocaleSettings();
  // The old translator is removed from the application before the unique_ptr destroys it, so
  // QCoreApplication never keeps a pointer to a deleted translator.
  if (translator) QCoreApplication::removeTranslator(translator.get());
  translator = std::move(next);
  if (translator) QCoreApplication::installTranslator(translator.get());
  currentLanguage = language;
  RetranslateWidgets();
}

}  // namespace

void ResetToBuiltInLanguage() { SwitchTranslator(nullptr, 0); }

// Tries code, then fallbackCode, skipping empty ones; a German code switches to the built-in texts
// without reading any file. For other codes, a file that does not load moves on to the next
// candidate. The result is false only when neither candidate works, and then the current
// translator stays in place.
bool SetLanguageByName(const QString& code, const QString& fallbackCode) {
  for (const QString& candidate : {code, fallbackCode}) {
    if (candidate.isEmpty()) continue;
    if (LanguageIdOfCode(candidate) == LanguageGerman) {
      SwitchTranslator(nullptr, 0);
      return true;
    }
    auto loaded = std::make_unique<QTranslator>();
    if (!loaded->load(QString::fromStdString(LanguageResourceFile(candidate)))) continue;
    SwitchTranslator(std::move(loaded), LanguageIdOfCode(candidate));
    return true;
  }
  return false;
}

// Unknown identifiers and 0 become empty codes and are skipped; e.g. SetLanguageById(9, 0) tries
// only "en".
bool SetLanguageById(int id, int fallbackId) { return SetLanguageByName(LanguageCode(id), LanguageCode(fallbackId)); }

// German needs no check. On a mismatch the file is dropped before the dialog, so the dialog's own
// texts are built in, and the message states the problem in German and English side by side; the
// result is then false.
bool CheckLanguageResource() {
  if (IsGermanLanguage() || LoadedResourceVersion() == ProgramVersionForLanguage()) return true;
  ResetToBuiltInLanguage();
  QString program = QString::fromStdString(LanguageProgramFile());
  QString version = QString::fromStdString(GetVersionText(false));
  QString content = QStringLiteral(
                        "Die Version der Sprachressource passt nicht zur Programmversion.\r\n\r\n"
                        "Programm: %1\r\n%2")
                        .arg(program, version) +
                    "\r\n\r\n" + QString(40, '=') + "\r\n\r\n" +
                    QStringLiteral(
                        "The version of the language resource does not match the version of the "
                        "application.\r\n\r\nApplication: %1\r\n%2")
                        .arg(program, version);
  ErrorDlg(content, QStringLiteral("Ungültige Sprachressource / Invalid Language Resource"));
  return false;
}

// Offers one command link per identifier, labelled with its name and code. The first item is
// preselected when the system language is German, else the second, clipped to the last item for a
// one-item list. A cancel switches nothing. Otherwise the chosen language is loaded, with built-in
// German as the fallback when its file does not load, and the chosen identifier is returned either
// way.
int SelectLanguage(const std::vector<int>& offered) {
  QStringList items;
  for (int id : offered) items << LanguageNativeName(id) + " (" + LanguageCode(id) + ")";
  int defaultItem = GetSystemLanguageCode() == "de" ? 0 : 1;
  int chosen = TaskRadioDlgIcon(
      {}, kLanguageTexts("Welche Sprache wollen Sie verwenden?"), "icoLanguage", 0, 0, 0, 0, nullptr,
      kLanguageTexts(
          "Hiermit können Sie die Sprache der Bedienoberfläche einstellen. Sie können die Sprache nachträglich "
          "wieder jederzeit über das Menü \"Sprache\" im Hauptmenü ändern."),
      true, {}, std::min<int>(defaultItem, static_cast<int>(offered.size()) - 1), items);
  if (chosen == TaskRadioCancelled) return TaskRadioCancelled;
  if (!SetLanguageByName(LanguageCode(offered[static_cast<size_t>(chosen)]), {})) ResetToBuiltInLanguage();
  CheckLanguageResource();
  return offered[static_cast<size_t>(chosen)];
}

// Without the English file nothing is read or shown, and the language stays as it is. The LocalID
// program parameter (-1 unless it is a whole number) is the fallback for the ini's [General]
// LocalID, and that is the fallback for the user's [Configuration] LocalID. The user is asked only
// when the result is -1.
int InitLanguage(const std::vector<int>& offered) {
  std::error_code ec;
  if (!fs::is_regular_file(LanguageResourceFile("en"), ec)) return CurrentLanguageId();
  int s = ToInt(GetParamValue("LocalID"), -1);
  int b = ReadOwnIni("General", "LocalID", TVariant(s)).AsInteger();
  int v = ReadUserValue("Configuration", "LocalID", TVariant(b)).AsInteger();
  if (v != -1) {
    std::vector<std::string> arguments = ProgramArguments();
    // A first program argument "dev" skips loading and leaves the built-in German.
    if (arguments.empty() || arguments.front() != "dev") {
      // The parameter or ini value wins over the user setting here. The user value is read only
      // when that value is -1, defaulting to 0, which loads nothing and resets to German.
      int id = b != -1 ? b : ReadUserValue("Configuration", "LocalID", TVariant(0)).AsInteger();
      if (!SetLanguageById(id, 0)) ResetToBuiltInLanguage();
      CheckLanguageResource();
    }
  } else {
    // A cancelled choice keeps German and stores nothing, so the question comes again at the next start.
    int chosen = SelectLanguage(offered);
    if (chosen != TaskRadioCancelled) WriteRegUserParam("Configuration", "LocalID", TVariant(chosen));
  }
  return CurrentLanguageId();
}

// Rebuilds the entries from scratch, and the action group parented to the menu makes the checkable
// entries exclusive. The tick compares primary parts, so a current identifier like 1031 still
// ticks German. Each entry's lambda holds its own copy of the handler, which may be empty.
void FillLanguagePopupMenu(QMenu* menu, const std::function<void(int)>& handler) {
  menu->clear();
  auto* group = new QActionGroup(menu);
  std::vector<int> ids{LanguageGerman};
  for (int id : AvailableLanguages()) ids.push_back(id);
  for (int id : ids) {
    QAction* action = menu->addAction(LanguageNativeName(id));
    action->setData(id);
    action->setCheckable(true);
    action->setChecked(PrimaryLanguage(CurrentLanguageId()) == PrimaryLanguage(id));
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, menu, [handler, id] {
      if (handler) handler(id);
    });
  }
}

// Hides the menu's own entry in its parent when no translation file exists, so German alone is
// never offered as a choice.
void FillLanguageMenu(QMenu* menu, const std::function<void(int)>& handler) {
  if (AvailableLanguages().empty()) {
    menu->menuAction()->setVisible(false);
    return;
  }
  menu->menuAction()->setVisible(true);
  FillLanguagePopupMenu(menu, handler);
}

const TFormatSettings& FormatSettings() { return formatSettings; }

// Starts from the system locale. A separator that is not a single ASCII character falls back to
// '.' for decimals or ',' for groups. The ini's currency format values are read only when the ini
// names a CurrencyString; otherwise they keep the struct defaults 3, 8 and 2. The ini's separators
// override independently, each by its first character only, and the result replaces formatSettings
// in one assignment.
void ApplyLocaleSettings() {
  QLocale locale = QLocale::system();
  TFormatSettings settings;
  settings.CurrencyString = locale.currencySymbol().toStdString();
  QString decimal = locale.decimalPoint();
  QString group = locale.groupSeparator();
  settings.DecimalSeparator = decimal.size() == 1 && decimal[0].unicode() < 128 ? decimal[0].toLatin1() : '.';
  settings.ThousandSeparator = group.size() == 1 && group[0].unicode() < 128 ? group[0].toLatin1() : ',';
  std::string currency = ReadOwnIni("Currency", "CurrencyString", TVariant("")).AsString();
  if (!currency.empty()) {
    settings.CurrencyString = currency;
    settings.CurrencyFormat = ReadOwnIni("Currency", "CurrencyFormat", TVariant(settings.CurrencyFormat)).AsInteger();
    settings.NegCurrFormat = ReadOwnIni("Currency", "NegCurrFormat", TVariant(settings.NegCurrFormat)).AsInteger();
    settings.CurrencyDecimals =
        ReadOwnIni("Currency", "CurrencyDecimals", TVariant(settings.CurrencyDecimals)).AsInteger();
  }
  std::string thousand = ReadOwnIni("Currency", "ThousandSeparator", TVariant("")).AsString();
  std::string decimals = ReadOwnIni("Currency", "DecimalSeparator", TVariant("")).AsString();
  if (!thousand.empty()) settings.ThousandSeparator = thousand[0];
  if (!decimals.empty()) settings.DecimalSeparator = decimals[0];
  formatSettings = settings;
}
