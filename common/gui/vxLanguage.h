// Language set-up of the desktop program: German is built in; other languages are Qt translation files beside the
// program named like it with the language code as extension ("OVCloudServiceConfig.en"). The English file is the
// marker: without it no language handling takes place. Each translation file carries the program version it was made
// for (context "ovmeta", text "version"); one of another version is unloaded and reported.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QMenu;

// Language identifiers: the primary language is the low 10 bits (7 German, 9 English).
constexpr int LanguageGerman = 7;
constexpr int LanguageEnglish = 9;
int PrimaryLanguage(int id);
// "de", "en", ...; empty for 0 or an unknown language.
QString LanguageCode(int id);
int LanguageIdOfCode(const QString& code);
// "Deutsch (Deutschland)", "English (United States)", ...
QString LanguageNativeName(int id);

// The program whose translation files and ini are used; by default the running one.
void SetLanguageProgramFile(const std::string& programFile);
std::string LanguageProgramFile();
// The translation file of a language code beside the program.
std::string LanguageResourceFile(const QString& code);
// The languages with a translation file beside the program, in the order of the known languages.
std::vector<int> AvailableLanguages();

// The starting choice (see the program's start-up); returns the current language identifier.
int InitLanguage(const std::vector<int>& offered);
int SelectLanguage(const std::vector<int>& offered);
bool CheckLanguageResource();
bool IsGermanLanguage();
int CurrentLanguageId();
// A switch re-reads the number formats (ApplyLocaleSettings) and translates the open windows at once
// (RetranslateWidgets, vxTranslation.h).
bool SetLanguageByName(const QString& code, const QString& fallbackCode);
bool SetLanguageById(int id, int fallbackId);
// Back to the built-in German, also on the open windows.
void ResetToBuiltInLanguage();
// The program version a translation file must carry, and the one the loaded file carries (empty when none).
QString ProgramVersionForLanguage();
QString LoadedResourceVersion();

// One checkable entry per language (German first); the handler gets the identifier. With no translation file at all,
// FillLanguageMenu hides the menu.
void FillLanguageMenu(QMenu* menu, const std::function<void(int)>& handler);
void FillLanguagePopupMenu(QMenu* menu, const std::function<void(int)>& handler);

// Number and currency formats: the user's locale, overridden by the program ini's [Currency] section when it names
// a CurrencyString.
struct TFormatSettings {
  std::string CurrencyString;
  int CurrencyFormat = 3;
  int NegCurrFormat = 8;
  int CurrencyDecimals = 2;
  char ThousandSeparator = '.';
  char DecimalSeparator = ',';
};
const TFormatSettings& FormatSettings();
void ApplyLocaleSettings();
