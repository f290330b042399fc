#include "server/host/OVServiceTexts.h"

#include <map>
#include <string>
#include <utility>

#include "common/vxTranslate.h"

namespace {

// By context and German source: the texts of the helpers the service program prints.
const std::map<std::pair<std::string, std::string>, std::string>& EnglishTexts() {
  static const std::map<std::pair<std::string, std::string>, std::string> texts = {
      // Why a settings file is refused when the program runs as root.
      {{"TvxSettingsFiles", "Sie gehört dem Benutzer %1, nicht root."}, "It belongs to the user %1, not to root."},
      {{"TvxSettingsFiles", "Ihr Ordner \"%1\" gehört dem Benutzer %2, nicht root."},
       "Its folder \"%1\" belongs to the user %2, not to root."},
      {{"TvxSettingsFiles", "Die Gruppe %1 darf sie ändern."}, "The group %1 may change it."},
      {{"TvxSettingsFiles", "Die Gruppe %2 darf ihren Ordner \"%1\" ändern."},
       "The group %2 may change its folder \"%1\"."},
      {{"TvxSettingsFiles", "Jeder Benutzer darf sie ändern."}, "Every user may change it."},
      {{"TvxSettingsFiles", "Jeder Benutzer darf ihren Ordner \"%1\" ändern."}, "Every user may change its folder \"%1\"."},
      {{"TvxSettingsFiles",
        "Die Einstellungsdatei \"%1\" wird nicht verwendet. %2\r\rDas Programm läuft als root und liest keine "
        "Einstellungen, die ein anderer Benutzer ändern kann; es schreibt auch nichts hinein.\r\rSo wird die Datei "
        "verwendbar: übergeben Sie die Datei und ihre Ordner an root und nehmen Sie den anderen Benutzern das "
        "Schreibrecht, zum Beispiel mit\r    chown root: %3\r    chmod go-w %3\roder starten Sie das Programm als der "
        "Benutzer, dem die Datei gehört."},
       "The settings file \"%1\" is not used. %2\r\rThe program runs as root and reads no settings that another user "
       "can change; nor does it write anything into them.\r\rTo make the file usable, give the file and its folders "
       "to root and take the right to write away from the other users, for example with\r    chown root: %3\r    "
       "chmod go-w %3\ror start the program as the user the file belongs to."},
      // The reasons of failed system calls.
      {{"TvxSystemErrors", "Zugriff verweigert"}, "Permission denied"},
      {{"TvxSystemErrors", "Das Dateisystem ist schreibgeschützt"}, "The file system is read-only"},
      {{"TvxSystemErrors", "Kein Platz mehr auf dem Datenträger"}, "No space left on the device"},
      {{"TvxSystemErrors", "Das Speicherkontingent ist erschöpft"}, "The disk quota is exhausted"},
      {{"TvxSystemErrors", "Datei oder Ordner nicht gefunden"}, "No such file or folder"},
      {{"TvxSystemErrors", "Ein Teil des Pfades ist kein Ordner"}, "A part of the path is not a folder"},
      {{"TvxSystemErrors", "Der Pfad ist ein Ordner"}, "The path is a folder"},
      {{"TvxSystemErrors", "Die Datei ist in Gebrauch"}, "The file is in use"},
      {{"TvxSystemErrors", "Ein-/Ausgabefehler"}, "Input/output error"},
      {{"TvxSystemErrors", "Systemfehler %1"}, "System error %1"},
  };
  return texts;
}

}  // namespace

void OVUseServiceTexts() {
  SetTextTranslator([](const char* context, const char* source) {
    const auto& texts = EnglishTexts();
    const auto found = texts.find({context, source});
    return found != texts.end() ? found->second : std::string(source);
  });
}
