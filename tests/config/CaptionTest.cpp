// Every caption, group, hint, button and warning of the configuration program's windows against the texts the
// administrator's manual gives them: one table row per control.
#include "config/InfoDialog.h"
#include "config/WebHelpWindow.h"
#include "config/MainWindow.h"
#include "config/ServerConfigDialog.h"

#include "common/gui/vxControls.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTranslator>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using ovtest::TempFolder;

namespace {

// What a row compares: the control's own text, the caption label standing for it, its hint, or its text hint.
enum class Shown { Text, Caption, Hint, Placeholder };

struct Row {
  const char* control;  // object name
  Shown what;
  const char* text;
};

QString ShownText(QWidget* window, QWidget* w, Shown what) {
  switch (what) {
    case Shown::Hint: return w->toolTip();
    case Shown::Placeholder:
      if (auto* e = qobject_cast<QLineEdit*>(w)) return e->placeholderText();
      if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) return c->lineEdit()->placeholderText();
      return {};
    case Shown::Caption:
      for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy() == w) return l->text();
      return {};
    case Shown::Text:
      if (auto* e = dynamic_cast<TvxElidedLabel*>(w)) return e->FullText();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
      if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
      if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
      return w->windowTitle();
  }
  return {};
}

void ExpectRows(QWidget* window, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control);
    QWidget* w = window->objectName() == row.control ? window : window->findChild<QWidget*>(row.control);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ShownText(window, w, row.what).toStdString(), row.text);
  }
}

// The texts of all widgets of a kind, for windows whose captions carry no names.
QStringList Texts(QWidget* window) {
  QStringList texts;
  for (QWidget* w : window->findChildren<QWidget*>()) texts << ShownText(window, w, Shown::Text);
  return texts;
}

}  // namespace

TEST(Captions, ConfigurationDialog) {
  TempFolder folder;
  fs::create_directories(folder.Dir() / "www" / "assets");
  TempFolder::WriteFile(folder / "ovcloudservice.ini", "[database]\nDriverID=MySQL\nDatabase=ov\n");
  TfrmConfigCloudServer dialog(nullptr, (folder / "ovcloudservice.ini").string(), "127.0.0.1");
  const std::vector<Row> rows = {
      {"TfrmConfigCloudServer", Shown::Text, "Konfiguration"},
      // footer
      {"lbIP", Shown::Text, "IP: 127.0.0.1"},
      {"btnOk", Shown::Text, "&Speichern"},
      {"btnCancel", Shown::Text, "Abbruch"},
      {"btnHelp", Shown::Text, "Hilfe"},
      // "Allgemein"
      {"gbConnection", Shown::Text, "Verbindung"},
      {"cbIP", Shown::Caption, "IP"},
      {"cbIP", Shown::Hint, "IP der Netzwerkkarte die verwendet werden soll"},
      {"cbIP", Shown::Placeholder, "Netzwerkkarte wählen"},
      {"edPort", Shown::Caption, "Port"},
      {"cbDisableFirewallCheck", Shown::Text, "Firewallprüfung deaktivieren"},
      {"cbDisableFirewallCheck", Shown::Hint, "Behebt Fehler \".. kein weiterer Endpunkt verfügbar.\""},
      {"gbWebserver", Shown::Text, "Webserver"},
      {"edDocumentRoot", Shown::Caption, "Webserververzeichnis (Document root)"},
      {"edDocumentRoot", Shown::Hint, "Hier liegen die Programmdateien (.html, .js) der Webanwendung des Orvella.Web"},
      {"edAPIUrl", Shown::Caption, "Externe REST-API-URL"},
      {"edAPIUrl", Shown::Hint, "Über diese URL ist das API des OVCloudServers von extern zu erreichen"},
      {"edCORSOrigin", Shown::Caption, "Externe URL (CORS-Origin)"},
      {"edCORSOrigin", Shown::Hint,
       "Über diese URL ist die OVWeb-App von extern zu erreichen (* wenn auf die API auch von extern zugegriffen "
       "werden soll)"},
      {"lbMessageCORS", Shown::Text,
       "Dies ist eine Sicherheitseinstellung, um den Zugriff von externen Anfragen zu beschränken. Hier steht i.d.R. "
       "die URL über welche die OVWeb-App über den Browser erreichbar ist oder ein * wenn auf die REST-API auch von "
       "anderen Seiten zugegriffen werden soll."},
      {"gbLogger", Shown::Text, "Protokollierung"},
      {"cbLogger", Shown::Text, "Protokoll verwenden"},
      {"btnLoggerOpen", Shown::Text, "Öffnen"},
      {"btnLoggerOpen", Shown::Hint, "Protokollverzeichnis öffnen"},
      {"gbProxy", Shown::Text, "&Proxy"},
      {"cbProxyActive", Shown::Text, "Proxy verwenden"},
      {"edProxyServer", Shown::Caption, "Proxyserver"},
      {"edProxyPort", Shown::Caption, "Port"},
      {"edProxyUsername", Shown::Caption, "Username"},
      {"edProxyPassword", Shown::Caption, "Passwort"},
      {"lbWarningApiUrlNeeded", Shown::Text,
       "Sie müssen eine externe REST-API-Url vergeben um auf den REST-Server zugreifen zu können!"},
      // "Datenbank"
      {"gbDatabaseKind", Shown::Text, "Datenbankzugriff über"},
      {"rbMSSQL", Shown::Text, "MS-SQL-Server"},
      {"rbMySQL", Shown::Text, "MySQL/MariaDB"},
      {"rbAccess", Shown::Text, "Microsoft-Access"},
      {"paMSSQL", Shown::Text, "MS-SQL-Verbindungsdaten"},
      {"cbServerMSSQL", Shown::Caption, "SQL-Servername (+Instanz)"},
      {"btnTestMSSQL", Shown::Text, "Test"},
      {"btnTestMSSQL", Shown::Hint, "Verbindung zum SQL-Server testen"},
      {"rbSecurityWindows", Shown::Text, "integrierte Windowssicherheit verwenden"},
      {"rbSecuritySQL", Shown::Text, "SQL-Serveranmeldung verwenden"},
      {"edUsernameMSSQL", Shown::Caption, "Benutzername"},
      {"edPasswordMSSQL", Shown::Caption, "Passwort"},
      {"gbProtocol", Shown::Text, "Protokoll"},
      {"cbDatabasenameMSSQL", Shown::Caption, "Name der Datenbank"},
      {"btnConnectMSSQL", Shown::Text, "Verbinden"},
      {"btnConnectMSSQL", Shown::Hint, "Verbindung zur Datenbank herstellen"},
      {"paMySQL", Shown::Text, "MySQL/MariaDB-Verbindungsdaten"},
      {"edServerMySQL", Shown::Caption, "Server/Host"},
      {"edServerMySQL", Shown::Hint, "Name des Servers bzw. IP-Adresse"},
      {"edPortMySQL", Shown::Caption, "Port"},
      {"edPortMySQL", Shown::Hint, "Netzwerk-Port für Serververbindung"},
      {"btnTestMySQL", Shown::Text, "Test"},
      {"btnTestMySQL", Shown::Hint, "Verbindung zum MySQL-Server testen"},
      {"edUsernameMySQL", Shown::Caption, "Benutzername"},
      {"edUsernameMySQL", Shown::Hint, "Benutzername zur Anmeldung am SQL-Server"},
      {"edPasswordMySQL", Shown::Caption, "Passwort"},
      {"edPasswordMySQL", Shown::Hint, "Passwort zur Anmeldung am SQL-Server"},
      {"cbDatabasenameMySQL", Shown::Caption, "Datenbankname / Schema"},
      {"btnConnectMySQL", Shown::Text, "Verbinden"},
      {"btnConnectMySQL", Shown::Hint, "Verbindung zum SQL-Server testen"},
      {"gbExtraOptionsMySQL", Shown::Text, "Zusatzoptionen"},
      {"gbAccess", Shown::Text, "MS-Access-Verbindungsdaten"},
      {"edAccessFile", Shown::Caption, "Dateiname der Access-Datenbankdatei (MDB)"},
      {"edAccessUsername", Shown::Caption, "Benutzername"},
      {"edAccessPassword", Shown::Caption, "Passwort"},
      {"btnConnectAccess", Shown::Text, "Verbinden"},
      {"btnConnectAccess", Shown::Hint, "Verbindung zur Datenbank testen"},
      {"gbExtraOptions", Shown::Text, "Zusatzoptionen"},
      {"cbEncrypt", Shown::Text, "Verschlüsselt"},
      {"cbEncrypt", Shown::Hint, "Diese Verbindung als Standardverbindung verwenden"},
      {"cbMARS", Shown::Text, "MARS"},
      {"cbMARS", Shown::Hint, "Verbindung über MARS (Multiple Active Result Sets) herstellen"},
      {"lbWarningLoginNeeded", Shown::Text,
       "Der Login zum MSSQL-Server muss für einen Dienst mit Benutzername und Passwort erfolgen!"},
      // "Sicherheit"
      {"gbSSL", Shown::Text, "&SSL"},
      {"cbSSLActive", Shown::Text, "SSL verwenden"},
      {"cbSSLActive", Shown::Hint, "Verschlüsselte Übertragung aktivieren"},
      {"edSCERT", Shown::Caption, "Zertifikat"},
      {"edSCERT", Shown::Hint, "Zertifikatsdatei wählen"},
      {"edROOTCERT", Shown::Caption, "Root-Zertifikat / CA (Bleibt leer wenn Selbstsigniert)"},
      {"edRSAKEY", Shown::Caption, "Privater Schlüssel"},
      {"edSSLPassword", Shown::Caption, "Passwort für private Schlüsseldatei"},
      {"btnCreateCertificate", Shown::Text, "Zertifikat erstellen ..."},
      {"btnCreateCertificate", Shown::Hint, "Erstellen Sie ein eigenes selbst signiertes Zertifikat"},
      {"btnShowCertificate", Shown::Text, "Zertifikat anzeigen"},
      {"btnShowCertificate", Shown::Hint, "Zertifikat anzeigen"},
      {"btnLetsEncrypt", Shown::Text, "Let's Encrypt Zertifikat erstellen ..."},
      {"gbSecurity", Shown::Text, "S&icherheit"},
      {"cbRelogin", Shown::Text, "Schnelles Anmelden verwenden"},
      {"cbRelogin", Shown::Hint,
       "Meldet den letzten Benutzer während der Gültigkeit der automatischen Abmeldung selbständig wieder an."},
      {"cbUseJWTExpiration", Shown::Text, "Automatisches Abmelden verwenden"},
      {"cbUseJWTExpiration", Shown::Hint,
       "Meldet den angemeldeten Benutzer automatisch nach der angegebenen Zeitspanne vom Server ab."},
      {"cbUseAPIKey", Shown::Text, "API-Key notwendig"},
      {"cbAPIKey", Shown::Caption, "OVWeb:"},
      {"cbAPIKey", Shown::Hint, "API-Key für Orvella.Web"},
      {"btnNewApiKey", Shown::Text, "Neu"},
      {"btnNewApiKey", Shown::Hint, "Neuen API-Key anlegen"},
      {"btnDeleteApiKey", Shown::Text, "Löschen"},
      {"btnDeleteApiKey", Shown::Hint, "Ausgewählten API-Key löschen"},
      {"cbUpdateCheck", Shown::Text, "Automatische Updateprüfung"},
      {"lbWarningSSLPathNotMatching", Shown::Text, "Das SSL-Zertifikat darf nicht im Netzwerk liegen!"},
      {"lbWarningSSLNeeded", Shown::Text, "Für den Echtbetrieb sollte die SLL-Verschlüsselung aktiviert werden!"},
  };
  ExpectRows(&dialog, rows);
  const QStringList pages{dialog.Pages()->tabText(0), dialog.Pages()->tabText(1), dialog.Pages()->tabText(2)};
  EXPECT_EQ(pages, (QStringList{"Allgemein", "Datenbank", "Sicherheit"}));
}

TEST(Captions, MainWindowAndStatus) {
  TempFolder folder;
  TempFolder::WriteFile(folder / "ovcloudservice.ini", "[general]\nServicename=OVCaption\n");
  TfrmMainOVCloudServiceConfig window((folder / "ovcloudservice.ini").string());
  const std::vector<Row> rows = {
      {"btnStart", Shown::Text, "&Starten"},           {"btnStop", Shown::Text, "S&toppen"},
      {"btnRestart", Shown::Text, "&Neustart"},        {"btnInstall", Shown::Text, "Installieren"},
      {"btnDeinstall", Shown::Text, "Deinstallieren"}, {"btnConfig", Shown::Text, "Konfiguration"},
  };
  ExpectRows(&window, rows);
  const QStringList texts = Texts(&window);
  for (const char* caption : {"Status",
                              "Status:",
                              "IP:",
                              "Port:",
                              "Webserver",
                              "Webserververz.:",
                              "Externe-Api-Url:",
                              "API-Key:",
                              "Einstellungen",
                              "Konfiguration:",
                              "Programmdatei:",
                              "Version:",
                              "Datenbank:",
                              "Optionen:",
                              "Statistik",
                              "Gestartet:",
                              "Befehle:",
                              "Fehler:",
                              "Aktionen",
                              "Firewall hinz.",
                              "Der Zugriff ist durch die Firewall blockiert."})
    EXPECT_TRUE(texts.contains(caption)) << caption;
  window.SetForceClose();
}

// The help window is its title and the browser control that fills it.
TEST(Captions, WebHelp) {
  TfrmWebHelp help;
  EXPECT_EQ(help.windowTitle(), "Installationshinweise");
  EXPECT_EQ(help.size(), QSize(613, 673));
  EXPECT_EQ(help.minimumSize(), QSize(500, 400));
  help.show();
  QCoreApplication::processEvents();
  auto* browser = help.findChild<QWidget*>("WebBrowser");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->geometry(), help.rect());
  help.close();
}

// The English resource the build puts beside the program: it carries the program's version and turns the main
// window and the dialog into English.
TEST(Captions, EnglishResource) {
  QTranslator english;
  ASSERT_TRUE(english.load(QString(OV_CONFIG_LANGUAGE_QM)));
  EXPECT_EQ(english.translate("ovmeta", "version"), OV_PROGRAM_VERSION);
  QCoreApplication::installTranslator(&english);
  TempFolder folder;
  TempFolder::WriteFile(folder / "ovcloudservice.ini", "[general]\nServicename=OVCaptionEn\n");
  {
    TfrmMainOVCloudServiceConfig window((folder / "ovcloudservice.ini").string());
    ExpectRows(&window, {{"btnStart", Shown::Text, "&Start"},
                         {"btnInstall", Shown::Text, "Install"},
                         {"btnLanguage", Shown::Text, "Language"}});
    window.SetForceClose();
    TfrmConfigCloudServer dialog(nullptr, (folder / "ovcloudservice.ini").string());
    ExpectRows(&dialog, {{"btnOk", Shown::Text, "&Save"},
                         {"gbDatabaseKind", Shown::Text, "Database access through"},
                         {"rbSQLite", Shown::Text, "Embedded database (SQLite)"},
                         {"btnNewApiKey", Shown::Hint, "Create a new API key"},
                         {"btnDeleteApiKey", Shown::Hint, "Delete the selected API key"},
                         {"btnCreateCertificate", Shown::Hint, "Create a self-signed certificate of your own"},
                         {"btnShowCertificate", Shown::Hint, "Show certificate"}});
  }
  QCoreApplication::removeTranslator(&english);
}
