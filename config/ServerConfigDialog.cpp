#include "config/ServerConfigDialog.h"

#include "common/OVServiceAccount.h"
#include "common/gui/vxTranslation.h"
#include "common/gui/vxForms.h"
#include "common/gui/vxShell.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxIniFile.h"
#include "common/vxSettings.h"
#include "common/vxVariant.h"
#include "config/OVApiKeys.h"
#include "config/OVCertificates.h"
#include "config/OVConfigStatus.h"
#include "config/InfoDialog.h"
#include "config/WebHelpWindow.h"
#include "config/OVInfo.h"
#include "config/OVWebAddresses.h"
#include "common/gui/vxControls.h"
#include "common/vxFiles.h"
#include "config/SecurityActions.h"
#include "platform/os/SqlServerDiscovery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QTimer>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QProgressBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <errno.h>

#include <exception>
#include <filesystem>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

namespace fs = std::filesystem;

constexpr TWindowTexts kServerConfigTexts{"TfrmConfigCloudServer"};

namespace {

std::string S(const QString& s) { return s.toStdString(); }

// For the length of a block: the wait cursor and the footer's busy animation, which keeps moving while the work runs
// off the window's thread (RunOffThread).
struct TBusy {
  explicit TBusy(QWidget* dialog) : animation(dialog->findChild<QWidget*>("aiBusy")) {
    BeginWaitCursor();
    if (animation) animation->show();
  }
  ~TBusy() {
    if (animation) animation->hide();
    EndWaitCursor();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
  QWidget* animation;
};

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QLineEdit* Edit(const char* name, bool password = false) {
  auto* e = Named(new QLineEdit, name);
  if (password) e->setEchoMode(QLineEdit::Password);
  return e;
}

QSpinBox* Spin(const char* name, int low, int high) {
  auto* s = Named(new QSpinBox, name);
  s->setRange(low, high);
  return s;
}

QComboBox* Units(const char* name) {
  auto* c = Named(new QComboBox, name);
  c->addItems({kServerConfigTexts("Tage"), kServerConfigTexts("Stunden"), kServerConfigTexts("Minuten")});
  return c;
}

// A field stretched over the row with its buttons after it.
QHBoxLayout* FieldRow(QWidget* field, std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addWidget(field, 1);
  for (QWidget* button : buttons) row->addWidget(button);
  return row;
}

// The width below which a field would no longer show enough of a name, path or address to work with.
constexpr int kUsableFieldWidth = 160;

// A form of captions and fields: where the dialog is too narrow for a caption beside its field at a usable width,
// the caption goes above the field, which then takes the whole row.
QFormLayout* NewForm(QWidget* parent) {
  auto* form = new QFormLayout(parent);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  return form;
}

// A caption before its field in a form; the label knows its field.
QLabel* AddCaptioned(QFormLayout* form, const QString& caption, QWidget* field) {
  auto* label = new QLabel(caption);
  label->setBuddy(field);
  field->setMinimumWidth(std::max(field->minimumWidth(), kUsableFieldWidth));
  form->addRow(label, field);
  return label;
}
QLabel* AddCaptioned(QFormLayout* form, const QString& caption, QLayout* row, QWidget* buddy) {
  auto* label = new QLabel(caption);
  label->setBuddy(buddy);
  buddy->setMinimumWidth(std::max(buddy->minimumWidth(), kUsableFieldWidth));
  form->addRow(label, row);
  return label;
}

// A list whose longest entry (an address, a long choice) does not decide how narrow the dialog may become; it
// still takes the width its row gives it.
void ShrinkableList(QComboBox* list) {
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMinimumContentsLength(12);
}

// A button beside a field that may become as narrow as its text where the dialog is narrow (else it has the style's
// width), so that the field keeps its room.
QPushButton* Narrowable(QPushButton* button) {
  button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
  button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
  return button;
}

// A page taller than a small screen scrolls up and down instead of being cut; it never scrolls sideways, its
// fields narrow down to the dialog's width instead.
QScrollArea* Scrollable(QWidget* page) {
  auto* area = new QScrollArea;
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

// The background of a field the service cannot do without, and of its caption: orange while it is empty.
QString RequiredFieldColour(bool filled) { return filled ? QString() : "background-color: rgb(241, 176, 107)"; }

// The addresses of this machine the service can listen on: IPv4 and IPv6 (link-local ones with their
// interface, as "%eth0"), each once.
QStringList BindableAddresses() {
  QStringList addresses;
  for (const QNetworkInterface& card : QNetworkInterface::allInterfaces()) {
    if (!(card.flags() & QNetworkInterface::IsUp)) continue;
    for (const QNetworkAddressEntry& entry : card.addressEntries()) {
      const QHostAddress& a = entry.ip();
      if (a.protocol() != QAbstractSocket::IPv4Protocol && a.protocol() != QAbstractSocket::IPv6Protocol) continue;
      if (!addresses.contains(a.toString())) addresses << a.toString();
    }
  }
  return addresses;
}

QLabel* Warning(const char* name, const QString& text) {
  auto* l = Named(new QLabel(text), name);
  l->setStyleSheet("color: red; font-weight: bold");
  l->setWordWrap(true);
  l->hide();
  return l;
}

}  // namespace

TfrmConfigCloudServer::TfrmConfigCloudServer(QWidget* owner, std::string iniFileName, QString ipDisplay)
    : QDialog(owner), iniFileName_(std::move(iniFileName)), ipDisplay_(std::move(ipDisplay)) {
  setObjectName("TfrmConfigCloudServer");
  setWindowTitle(kServerConfigTexts("Konfiguration"));
  programFolder_ = fs::path(iniFileName_).parent_path().string();
  // The name the program was started under (a link or copy of it), not the file it resolves to.
  isWebservice_ = IsWebserviceProgram(program_invocation_name ? program_invocation_name : "");
  if (isWebservice_) wsi_ = ReadStatusRecord("");
  auto* layout = new QVBoxLayout(this);
  pages_ = Named(new QTabWidget, "PageControl");
  layout->addWidget(pages_);
  BuildGeneral();
  BuildDatabase();
  BuildSecurity();
  auto* footer = new QHBoxLayout;
  auto* busy = Named(new QProgressBar, "aiBusy");
  busy->setRange(0, 0);  // the running bar of a task without a known end
  busy->setMaximumWidth(60);
  busy->setTextVisible(false);
  busy->hide();
  footer->addWidget(busy);
  auto* ip = Named(new TvxElidedLabel, "lbIP");
  ip->setStyleSheet("color: grey");
  footer->addWidget(ip, 1);
  auto* ok = Named(new QPushButton(kServerConfigTexts("&Speichern")), "btnOk");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(kServerConfigTexts("Abbruch")), "btnCancel");
  auto* help = Named(new QPushButton(kServerConfigTexts("Hilfe")), "btnHelp");
  for (QPushButton* button : {ok, cancel, help}) footer->addWidget(button);
  layout->addLayout(footer);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { Save(); });
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // also Escape
  QObject::connect(help, &QPushButton::clicked, this, [this] { HelpClick(); });
  ShowComposedTexts();
  refusalAtOpen_ = SettingsFileRefusal(iniFileName_);
  TOVServerSettingsForm form = LoadServerSettingsForm(iniFileName_, programFolder_);
  ShowCertificateFolders(form, programFolder_);
  SetForm(form);
  const int page = ReadUserValue(objectName().toStdString(), "Pagecontrol", TVariant(0)).AsInteger();
  pages_->setCurrentIndex(page >= 0 && page < pages_->count() ? page : 0);
  resize(626, 587);
  setMinimumSize(400, 500);
}

TfrmConfigCloudServer::~TfrmConfigCloudServer() {
  // The key list read at the opening must have ended before the dialog goes (it reports back to it).
  if (keysAtOpen_.valid()) keysAtOpen_.wait();
  // The fields go after this part of the dialog: the one with the focus reports its editing finished as it goes,
  // which must no longer reach the handlers here.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void TfrmConfigCloudServer::ShowComposedTexts() {
  Field<TvxElidedLabel>("lbIP")->SetFullText(kServerConfigTexts("IP: ") + ipDisplay_);
  // The folder the service writes its logs to: "logs" beside the settings file, or the one the settings name.
  const fs::path logs = OVServiceLogFolder(iniFileName_);
  Field<QLabel>("lbLoggerNote")
      ->setText(logs == fs::path(iniFileName_).parent_path() / "logs"
                    ? kServerConfigTexts("Die Protokollierung dient der Fehlersuche und sollte im Produktionsbetrieb "
                                         "deaktiviert sein. Die Protokolldateien finden Sie im Unterordner \"%1\"")
                          .arg("./logs")
                    : kServerConfigTexts("Die Protokollierung dient der Fehlersuche und sollte im Produktionsbetrieb "
                                         "deaktiviert sein. Die Protokolldateien finden Sie im Ordner \"%1\"")
                          .arg(Q(logs.string())));
}

void TfrmConfigCloudServer::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::LanguageChange || !pages_) return;
  ShowComposedTexts();
  UpdateControls();
}

void TfrmConfigCloudServer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  LoadFormPlacement(this, true);
  // The known API keys, read from the saved database while the dialog is already usable: a database that is slow
  // to answer or gone does not hold up the opening. A failure leaves the list empty; opening the list reads it
  // again and says what failed.
  keysAtOpen_ = std::async(std::launch::async, [this, ini = iniFileName_] {
    std::vector<std::string> keys;
    GetApiKeyList(ini, keys);
    QStringList list;
    for (const std::string& key : keys) list << Q(key);
    QMetaObject::invokeMethod(
        this,
        [this, list] {
          if (!keysReloaded_) FillApiKeys(list);
          keysReadAtOpen_ = true;
        },
        Qt::QueuedConnection);
  });
  // Once per settings file: the quick-start help, after the dialog is on screen.
  if (quickStartHelp_) QTimer::singleShot(500, this, [this] { ShowWebHelp(this, true, {}, iniFileName_); });
}

void TfrmConfigCloudServer::HelpClick() {
  static const char* const kAnchors[] = {"#general", "#database", "#security"};
  const int page = pages_->currentIndex();
  ShellOpen(OVWebAddresses().ManualPage(std::string("cloudserver-configuration.htm") +
                                        kAnchors[page >= 0 && page < 3 ? page : 0]),
            this);
}

void TfrmConfigCloudServer::OpenLogFolder() {
  // The folder the service's install made for its logs, else "logs" beside it; made when it is missing, as its
  // install makes it.
  const fs::path folder = OVServiceLogFolder(iniFileName_);
  if (OVMakeServiceLogFolder(iniFileName_)) {
    ShellOpen(folder.string(), this);
    return;
  }
  InfoDlg(kServerConfigTexts("Es konnte kein Protokolverzeichnis gefunden werden. (%1)").arg(Q(folder.string())), {},
          {}, 0, this);
}

void TfrmConfigCloudServer::ChooseCertificateFile(QLineEdit* edit, int filter) {
  const QStringList filters{
      kServerConfigTexts("Alle Dateien (*.*)"),
      kServerConfigTexts("Zertifikate (*.crt,*.cer,*.pem, *.csr, *.key, *.cert)") + " (*.crt *.cer *.cert *.pem)",
      kServerConfigTexts("Schlüssel (*.pem,*.key)") + " (*.pem *.key)"};
  QFileDialog dialog(this, kServerConfigTexts("Zertifikatsdatei wählen"), Q(programFolder_));
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[filter]);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edit->setText(dialog.selectedFiles().first());
}

void TfrmConfigCloudServer::done(int result) {
  try {
    WriteRegUserParam(objectName().toStdString(), "Pagecontrol", TVariant(pages_->currentIndex()));
    SaveFormPlacement(this);
  } catch (const std::exception&) {
    // The page to open on next time is a convenience; closing must not fail over it.
  }
  QDialog::done(result);
}

void TfrmConfigCloudServer::BuildGeneral() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* connection = Named(new QGroupBox(kServerConfigTexts("Verbindung")), "gbConnection");
  auto* connectionForm = NewForm(connection);
  auto* ip = Named(new QComboBox, "cbIP");
  ip->setEditable(true);
  ip->addItem(kServerConfigTexts("Auto"));
  ip->addItems(BindableAddresses());
  ShrinkableList(ip);
  ip->setToolTip(kServerConfigTexts("IP der Netzwerkkarte die verwendet werden soll"));
  ip->lineEdit()->setPlaceholderText(kServerConfigTexts("Netzwerkkarte wählen"));
  AddCaptioned(connectionForm, kServerConfigTexts("IP"), ip);
  AddCaptioned(connectionForm, kServerConfigTexts("Port"), Spin("edPort", 1, 65535));
  auto* firewall = Named(new QCheckBox(kServerConfigTexts("Firewallprüfung deaktivieren")), "cbDisableFirewallCheck");
  firewall->setToolTip(kServerConfigTexts("Behebt Fehler \".. kein weiterer Endpunkt verfügbar.\""));
  connectionForm->addRow(QString(), firewall);
  layout->addWidget(connection);

  auto* webserver = Named(new QGroupBox(kServerConfigTexts("Webserver")), "gbWebserver");
  auto* webForm = NewForm(webserver);
  auto* web = Named(new QComboBox, "cbWebserver");
  web->addItem(kServerConfigTexts("Integrierter Webserver"), 1);
  web->addItem(kServerConfigTexts("Eigenständiger Webserver (z.B. Apache, IIS)"), 0);
  ShrinkableList(web);
  webForm->addRow(web);
  auto* root = Edit("edDocumentRoot");
  root->setToolTip(kServerConfigTexts("Hier liegen die Programmdateien (.html, .js) der Webanwendung des Orvella.Web"));
  root->setPlaceholderText(kServerConfigTexts("z.B. /srv/ovweb/www"));
  Named(AddCaptioned(webForm, kServerConfigTexts("Webserververzeichnis (Document root)"), root), "lbDocumentRoot");
  auto* apiUrl = Edit("edAPIUrl");
  apiUrl->setToolTip(kServerConfigTexts("Über diese URL ist das API des OVCloudServers von extern zu erreichen"));
  apiUrl->setPlaceholderText(kServerConfigTexts("z.B. https://meinserver.de:9000/api"));
  Named(AddCaptioned(webForm, kServerConfigTexts("Externe REST-API-URL"), apiUrl), "lbAPIUrl");
  // The file the URL goes into: a long path is cut in the middle, the whole one is in the tooltip.
  auto* serverPath = Named(new TvxElidedLabel, "lbServerUrlPath");
  serverPath->setStyleSheet("color: grey");
  webForm->addRow(QString(), serverPath);
  auto* cors = Edit("edCORSOrigin");
  cors->setToolTip(
      kServerConfigTexts("Über diese URL ist die OVWeb-App von extern zu erreichen (* wenn auf die API auch von extern "
                         "zugegriffen werden soll)"));
  cors->setPlaceholderText(
      kServerConfigTexts("z.B. https://meinserver.de:9000 oder nur * wenn keine Einschränkung gewünscht ist"));
  Named(AddCaptioned(webForm, kServerConfigTexts("Externe URL (CORS-Origin)"), cors), "lbCORSOrigin");
  auto* corsMessage =
      Named(new QLabel(kServerConfigTexts("Dies ist eine Sicherheitseinstellung, um den Zugriff von externen Anfragen "
                                          "zu beschränken. Hier steht i.d.R. die URL über welche die OVWeb-App über "
                                          "den Browser erreichbar ist oder ein * wenn auf die REST-API auch von "
                                          "anderen Seiten zugegriffen werden soll.")),
            "lbMessageCORS");
  corsMessage->setWordWrap(true);
  webForm->addRow(corsMessage);
  layout->addWidget(webserver);

  auto* logging = Named(new QGroupBox(kServerConfigTexts("Protokollierung")), "gbLogger");
  auto* loggingLayout = new QGridLayout(logging);
  loggingLayout->addWidget(Named(new QCheckBox(kServerConfigTexts("Protokoll verwenden")), "cbLogger"), 0, 0);
  auto* openLog = Named(new QPushButton(kServerConfigTexts("Öffnen")), "btnLoggerOpen");
  openLog->setToolTip(kServerConfigTexts("Protokollverzeichnis öffnen"));
  loggingLayout->addWidget(openLog, 0, 1, Qt::AlignRight);
  auto* note = Named(new QLabel, "lbLoggerNote");
  note->setWordWrap(true);
  loggingLayout->addWidget(note, 1, 0, 1, 2);
  layout->addWidget(logging);

  auto* proxy = Named(new QGroupBox(kServerConfigTexts("&Proxy")), "gbProxy");
  auto* proxyLayout = new QVBoxLayout(proxy);
  proxyLayout->addWidget(Named(new QCheckBox(kServerConfigTexts("Proxy verwenden")), "cbProxyActive"));
  auto* proxyPanel = Named(new QWidget, "paProxy");
  auto* proxyForm = NewForm(proxyPanel);
  proxyForm->setContentsMargins(0, 0, 0, 0);
  AddCaptioned(proxyForm, kServerConfigTexts("Proxyserver"), Edit("edProxyServer"));
  // 0 is no port (the default while there is no proxy): shown as a dash, so the field never shows a port that
  // would not be saved. A stored port beyond the range shows as the nearest one, and that is the one saved.
  auto* proxyPort = Spin("edProxyPort", 0, 65535);
  proxyPort->setSpecialValueText(QStringLiteral("–"));
  AddCaptioned(proxyForm, kServerConfigTexts("Port"), proxyPort);
  AddCaptioned(proxyForm, kServerConfigTexts("Username"), Edit("edProxyUsername"));
  AddCaptioned(proxyForm, kServerConfigTexts("Passwort"), Edit("edProxyPassword", true));
  proxyLayout->addWidget(proxyPanel);
  layout->addWidget(proxy);
  layout->addWidget(apiUrlWarning_ =
                        Warning("lbWarningApiUrlNeeded",
                                kServerConfigTexts("Sie müssen eine externe REST-API-Url vergeben um auf den "
                                                   "REST-Server zugreifen zu können!")));
  layout->addStretch();
  pages_->addTab(Scrollable(page), kServerConfigTexts("Allgemein"));

  QObject::connect(web, &QComboBox::currentIndexChanged, this, [this] { DocumentRootChanged(); });
  QObject::connect(root, &QLineEdit::editingFinished, this, [this] { DocumentRootChanged(); });
  for (QLineEdit* edit : {apiUrl, cors})
    QObject::connect(edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  for (const char* name : {"cbLogger", "cbProxyActive"})
    QObject::connect(Field<QCheckBox>(name), &QCheckBox::toggled, this, [this] { UpdateControls(); });
  QObject::connect(openLog, &QPushButton::clicked, this, [this] { OpenLogFolder(); });
  // Leaving the API URL or the CORS field puts the URL into the form the web client needs.
  for (QLineEdit* edit : {apiUrl, cors})
    QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { NormalizeApiUrlField(); });
}

void TfrmConfigCloudServer::BuildDatabase() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* kindGroup = Named(new QGroupBox(kServerConfigTexts("Datenbankzugriff über")), "gbDatabaseKind");
  auto* kinds = new QVBoxLayout(kindGroup);
  kinds->addWidget(Named(new QRadioButton(kServerConfigTexts("Eingebettete Datenbank (SQLite)")), "rbSQLite"));
  kinds->addWidget(Named(new QRadioButton(kServerConfigTexts("MS-SQL-Server")), "rbMSSQL"));
  kinds->addWidget(Named(new QRadioButton(kServerConfigTexts("MySQL/MariaDB")), "rbMySQL"));
  auto* access = Named(new QRadioButton(kServerConfigTexts("Microsoft-Access")), "rbAccess");
  access->hide();  // offered only where a settings file already names it; it can be tested, never saved
  kinds->addWidget(access);
  layout->addWidget(kindGroup);

  // The embedded database: one file beside the service (a relative name lies in the settings file's folder).
  auto* sqliteCard = Named(new QGroupBox(kServerConfigTexts("Eingebettete Datenbank")), "paSQLite");
  auto* sqliteForm = NewForm(sqliteCard);
  auto* sqliteFile = Edit("edSQLiteFile");
  sqliteFile->setToolTip(
      kServerConfigTexts("Datei der eingebetteten Datenbank; ohne Ordner liegt sie im Programmordner"));
  auto* chooseSQLite = Named(new QPushButton(kServerConfigTexts("...")), "btnSQLiteFile");
  chooseSQLite->setToolTip(kServerConfigTexts("Datenbankdatei wählen"));
  AddCaptioned(sqliteForm, kServerConfigTexts("Datenbankdatei"), FieldRow(sqliteFile, {chooseSQLite}), sqliteFile);
  auto* testSQLite = Named(new QPushButton(kServerConfigTexts("Verbindung testen")), "btnTestSQLite");
  testSQLite->setToolTip(kServerConfigTexts("Verbindung zur Datenbank testen"));
  sqliteForm->addRow(QString(), testSQLite);
  layout->addWidget(sqliteCard);

  // MS SQL Server: server and database lists fill when they drop down.
  auto* mssql = Named(new QGroupBox(kServerConfigTexts("MS-SQL-Verbindungsdaten")), "paMSSQL");
  auto* mssqlForm = NewForm(mssql);
  auto* serverMSSQL = Named(new TDropDownCombo([this] { SearchServers(); }), "cbServerMSSQL");
  serverMSSQL->setEditable(true);
  serverMSSQL->setMaxVisibleItems(16);
  auto* testMSSQL = Named(new QPushButton(kServerConfigTexts("Test")), "btnTestMSSQL");
  testMSSQL->setToolTip(kServerConfigTexts("Verbindung zum SQL-Server testen"));
  AddCaptioned(mssqlForm, kServerConfigTexts("SQL-Servername (+Instanz)"), FieldRow(serverMSSQL, {testMSSQL}),
               serverMSSQL);
  // Windows' own sign-on has no counterpart for a SQL Server reached from here: the choice shows only where a
  // settings file already names it.
  auto* securityWindows =
      Named(new QRadioButton(kServerConfigTexts("integrierte Windowssicherheit verwenden")), "rbSecurityWindows");
  securityWindows->hide();
  auto* securitySQL = Named(new QRadioButton(kServerConfigTexts("SQL-Serveranmeldung verwenden")), "rbSecuritySQL");
  securitySQL->setChecked(true);
  mssqlForm->addRow(securityWindows);
  mssqlForm->addRow(securitySQL);
  auto* userMSSQL = Edit("edUsernameMSSQL");
  userMSSQL->setText("sa");
  AddCaptioned(mssqlForm, kServerConfigTexts("Benutzername"), userMSSQL);
  AddCaptioned(mssqlForm, kServerConfigTexts("Passwort"), Edit("edPasswordMSSQL", true));
  auto* protocolGroup = Named(new QGroupBox(kServerConfigTexts("Protokoll")), "gbProtocol");
  auto* protocolLayout = new QHBoxLayout(protocolGroup);
  auto* protocol = Named(new QComboBox, "cbProtocol");
  protocol->addItems(
      {kServerConfigTexts("< Standard >"), kServerConfigTexts("TCP"), kServerConfigTexts("Named Pipes")});
  protocolLayout->addWidget(protocol);
  protocolLayout->addStretch();
  mssqlForm->addRow(protocolGroup);
  auto* databaseMSSQL = Named(new TDropDownCombo([this] { FillDatabases(); }), "cbDatabasenameMSSQL");
  databaseMSSQL->setEditable(true);
  databaseMSSQL->setMaxVisibleItems(24);
  auto* connectMSSQL = Named(new QPushButton(kServerConfigTexts("Verbinden")), "btnConnectMSSQL");
  connectMSSQL->setToolTip(kServerConfigTexts("Verbindung zur Datenbank herstellen"));
  AddCaptioned(mssqlForm, kServerConfigTexts("Name der Datenbank"), FieldRow(databaseMSSQL, {connectMSSQL}),
               databaseMSSQL);
  auto* extra = Named(new QGroupBox(kServerConfigTexts("Zusatzoptionen")), "gbExtraOptions");
  auto* extraLayout = new QHBoxLayout(extra);
  auto* encrypt = Named(new QCheckBox(kServerConfigTexts("Verschlüsselt")), "cbEncrypt");
  encrypt->setToolTip(kServerConfigTexts("Diese Verbindung als Standardverbindung verwenden"));
  auto* mars = Named(new QCheckBox(kServerConfigTexts("MARS")), "cbMARS");
  mars->setToolTip(kServerConfigTexts("Verbindung über MARS (Multiple Active Result Sets) herstellen"));
  extraLayout->addWidget(encrypt);
  extraLayout->addWidget(mars);
  extra->hide();
  mssqlForm->addRow(extra);
  layout->addWidget(mssql);

  auto* mysql = Named(new QGroupBox(kServerConfigTexts("MySQL/MariaDB-Verbindungsdaten")), "paMySQL");
  auto* mysqlForm = NewForm(mysql);
  auto* serverMySQL = Edit("edServerMySQL");
  serverMySQL->setToolTip(kServerConfigTexts("Name des Servers bzw. IP-Adresse"));
  AddCaptioned(mysqlForm, kServerConfigTexts("Server/Host"), serverMySQL);
  auto* portMySQL = Edit("edPortMySQL");
  portMySQL->setText("3306");
  portMySQL->setToolTip(kServerConfigTexts("Netzwerk-Port für Serververbindung"));
  auto* testMySQL = Named(new QPushButton(kServerConfigTexts("Test")), "btnTestMySQL");
  testMySQL->setToolTip(kServerConfigTexts("Verbindung zum MySQL-Server testen"));
  AddCaptioned(mysqlForm, kServerConfigTexts("Port"), FieldRow(portMySQL, {testMySQL}), portMySQL);
  auto* userMySQL = Edit("edUsernameMySQL");
  userMySQL->setToolTip(kServerConfigTexts("Benutzername zur Anmeldung am SQL-Server"));
  AddCaptioned(mysqlForm, kServerConfigTexts("Benutzername"), userMySQL);
  auto* passwordMySQL = Edit("edPasswordMySQL", true);
  passwordMySQL->setToolTip(kServerConfigTexts("Passwort zur Anmeldung am SQL-Server"));
  AddCaptioned(mysqlForm, kServerConfigTexts("Passwort"), passwordMySQL);
  auto* databaseMySQL = Named(new TDropDownCombo([this] { FillDatabases(); }), "cbDatabasenameMySQL");
  databaseMySQL->setEditable(true);
  databaseMySQL->setMaxVisibleItems(24);
  auto* connectMySQL = Named(new QPushButton(kServerConfigTexts("Verbinden")), "btnConnectMySQL");
  connectMySQL->setToolTip(kServerConfigTexts("Verbindung zum SQL-Server testen"));
  AddCaptioned(mysqlForm, kServerConfigTexts("Datenbankname / Schema"), FieldRow(databaseMySQL, {connectMySQL}),
               databaseMySQL);
  // Options the driver decides by itself: kept hidden, as they change nothing.
  auto* extraMySQL = Named(new QGroupBox(kServerConfigTexts("Zusatzoptionen")), "gbExtraOptionsMySQL");
  auto* extraMySQLLayout = new QHBoxLayout(extraMySQL);
  for (const char* option : {QT_TRANSLATE_NOOP("TfrmConfigCloudServer", "Verbindung halten"),
                             QT_TRANSLATE_NOOP("TfrmConfigCloudServer", "SSL verwenden"),
                             QT_TRANSLATE_NOOP("TfrmConfigCloudServer", "UTF8 Kodierung verwenden")})
    extraMySQLLayout->addWidget(new QCheckBox(kServerConfigTexts(option)));
  extraMySQL->hide();
  mysqlForm->addRow(extraMySQL);
  layout->addWidget(mysql);

  auto* accessCard = Named(new QGroupBox(kServerConfigTexts("MS-Access-Verbindungsdaten")), "gbAccess");
  auto* accessForm = NewForm(accessCard);
  auto* file = Edit("edAccessFile");
  auto* choose = Named(new QPushButton(kServerConfigTexts("...")), "btnAccessFile");
  AddCaptioned(accessForm, kServerConfigTexts("Dateiname der Access-Datenbankdatei (MDB)"), FieldRow(file, {choose}),
               file);
  AddCaptioned(accessForm, kServerConfigTexts("Benutzername"), Edit("edAccessUsername"));
  AddCaptioned(accessForm, kServerConfigTexts("Passwort"), Edit("edAccessPassword", true));
  auto* connectAccess = Named(new QPushButton(kServerConfigTexts("Verbinden")), "btnConnectAccess");
  connectAccess->setToolTip(kServerConfigTexts("Verbindung zur Datenbank testen"));
  accessForm->addRow(QString(), connectAccess);
  layout->addWidget(accessCard);
  layout->addStretch();
  // Shown in web-service mode while MS SQL Server with Windows' sign-on is chosen.
  layout->addWidget(
      Warning("lbWarningLoginNeeded", kServerConfigTexts("Der Login zum MSSQL-Server muss für einen Dienst mit "
                                                         "Benutzername und Passwort erfolgen!")));
  pages_->addTab(Scrollable(page), kServerConfigTexts("Datenbank"));

  for (QPushButton* test : {testMSSQL, connectMSSQL, testMySQL, connectMySQL})
    QObject::connect(test, &QPushButton::clicked, this, [this] { TestConnection(); });
  QObject::connect(connectAccess, &QPushButton::clicked, this, [this] { TestAccessConnection(); });
  QObject::connect(choose, &QPushButton::clicked, this, [this] { ChooseAccessFile(); });
  QObject::connect(chooseSQLite, &QPushButton::clicked, this, [this] { ChooseSQLiteFile(); });
  QObject::connect(testSQLite, &QPushButton::clicked, this, [this] { TestConnection(); });
  for (QLineEdit* edit : {file, sqliteFile, serverMySQL, portMySQL})
    QObject::connect(edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  for (QComboBox* combo : {serverMSSQL, databaseMSSQL, databaseMySQL})
    QObject::connect(combo, &QComboBox::currentTextChanged, this, [this] { UpdateControls(); });
  // The SQL Server's name is shown in capitals, as the server itself reports it.
  QObject::connect(serverMSSQL->lineEdit(), &QLineEdit::textEdited, this, [serverMSSQL](const QString& text) {
    if (text != text.toUpper()) {
      const int cursor = serverMSSQL->lineEdit()->cursorPosition();
      serverMSSQL->lineEdit()->setText(text.toUpper());
      serverMSSQL->lineEdit()->setCursorPosition(cursor);
    }
  });
  for (QRadioButton* security : {securityWindows, securitySQL})
    QObject::connect(security, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  for (const char* kind : {"rbSQLite", "rbMSSQL", "rbMySQL", "rbAccess"})
    QObject::connect(Field<QRadioButton>(kind), &QRadioButton::toggled, this, [this](bool checked) {
      if (checked) KindChosen();
    });
}

void TfrmConfigCloudServer::BuildSecurity() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* ssl = Named(new QGroupBox(kServerConfigTexts("&SSL")), "gbSSL");
  auto* sslLayout = new QVBoxLayout(ssl);
  auto* useSSL = Named(new QCheckBox(kServerConfigTexts("SSL verwenden")), "cbSSLActive");
  useSSL->setToolTip(kServerConfigTexts("Verschlüsselte Übertragung aktivieren"));
  sslLayout->addWidget(useSSL);
  auto* sslPanel = Named(new QWidget, "paSSL");
  auto* sslForm = NewForm(sslPanel);
  sslForm->setContentsMargins(0, 0, 0, 0);
  // Captions above their fields: the long ones would leave the file names a narrow column.
  sslForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
  struct CertificateEdit {
    const char* name;
    const char* caption;
    int filter;
  };
  const CertificateEdit files[] = {
      {"edSCERT", QT_TRANSLATE_NOOP("TfrmConfigCloudServer", "Zertifikat"), 1},
      {"edROOTCERT",
       QT_TRANSLATE_NOOP("TfrmConfigCloudServer", "Root-Zertifikat / CA (Bleibt leer wenn Selbstsigniert)"), 1},
      {"edRSAKEY", QT_TRANSLATE_NOOP("TfrmConfigCloudServer", "Privater Schlüssel"), 2},
  };
  for (const CertificateEdit& file : files) {
    auto* edit = Edit(file.name);
    if (file.filter == 1) edit->setToolTip(kServerConfigTexts("Zertifikatsdatei wählen"));
    auto* choose = Named(new QPushButton(kServerConfigTexts("...")), (std::string(file.name) + "Choose").c_str());
    AddCaptioned(sslForm, kServerConfigTexts(file.caption), FieldRow(edit, {choose}), edit);
    const int filter = file.filter;
    QObject::connect(choose, &QPushButton::clicked, this,
                     [this, edit, filter] { ChooseCertificateFile(edit, filter); });
    QObject::connect(edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  }
  AddCaptioned(sslForm, kServerConfigTexts("Passwort für private Schlüsseldatei"), Edit("edSSLPassword", true));
  auto* certificateButtons = new QHBoxLayout;
  auto* createCertificate =
      Named(new QPushButton(kServerConfigTexts("Zertifikat erstellen ...")), "btnCreateCertificate");
  createCertificate->setToolTip(kServerConfigTexts("Erstellen Sie ein eigenes selbst signiertes Zertifikat"));
  auto* showCertificate = Named(new QPushButton(kServerConfigTexts("Zertifikat anzeigen")), "btnShowCertificate");
  showCertificate->setToolTip(kServerConfigTexts("Zertifikat anzeigen"));
  auto* letsEncrypt =
      Named(new QPushButton(kServerConfigTexts("Let's Encrypt Zertifikat erstellen ...")), "btnLetsEncrypt");
  letsEncrypt->hide();
  certificateButtons->addWidget(createCertificate);
  certificateButtons->addWidget(showCertificate);
  certificateButtons->addWidget(letsEncrypt);
  certificateButtons->addStretch();
  sslLayout->addWidget(sslPanel);
  // A certificate can be made before the encryption is switched on.
  sslLayout->addLayout(certificateButtons);
  layout->addWidget(ssl);

  auto* security = Named(new QGroupBox(kServerConfigTexts("S&icherheit")), "gbSecurity");
  auto* securityForm = NewForm(security);
  auto* relogin = Named(new QCheckBox(kServerConfigTexts("Schnelles Anmelden verwenden")), "cbRelogin");
  relogin->setToolTip(
      kServerConfigTexts("Meldet den letzten Benutzer während der Gültigkeit der automatischen Abmeldung selbständig "
                         "wieder an."));
  securityForm->addRow(relogin);
  auto* expiration = Named(new QCheckBox(kServerConfigTexts("Automatisches Abmelden verwenden")), "cbUseJWTExpiration");
  expiration->setToolTip(
      kServerConfigTexts("Meldet den angemeldeten Benutzer automatisch nach der angegebenen Zeitspanne vom Server "
                         "ab."));
  securityForm->addRow(expiration);
  auto* jwt = Named(new QWidget, "paJWTExpiration");
  auto* jwtLayout = new QHBoxLayout(jwt);
  jwtLayout->setContentsMargins(0, 0, 0, 0);
  jwtLayout->addWidget(Spin("edJWTExpiresAfter", 1, 9999));
  jwtLayout->addWidget(Units("cbJWTExpiresAfterUnit"));
  jwtLayout->addStretch();
  securityForm->addRow(jwt);
  securityForm->addRow(Named(new QCheckBox(kServerConfigTexts("API-Key notwendig")), "cbUseAPIKey"));
  auto* keyPanel = Named(new QWidget, "paAPIKey");
  auto* keyForm = NewForm(keyPanel);
  keyForm->setContentsMargins(0, 0, 0, 0);
  auto* key = Named(new TDropDownCombo([this] { ReloadApiKeys(); }), "cbAPIKey");
  key->setEditable(true);
  key->setToolTip(kServerConfigTexts("API-Key für Orvella.Web"));
  // A key is long: the field takes the row's width, as narrow as the dialog needs it.
  ShrinkableList(key);
  auto* newKey = Named(new QPushButton(kServerConfigTexts("Neu")), "btnNewApiKey");
  newKey->setToolTip(kServerConfigTexts("Neuen API-Key anlegen"));
  auto* deleteKey = Named(new QPushButton(kServerConfigTexts("Löschen")), "btnDeleteApiKey");
  deleteKey->setToolTip(kServerConfigTexts("Ausgewählten API-Key löschen"));
  AddCaptioned(keyForm, kServerConfigTexts("OVWeb:"), FieldRow(key, {Narrowable(newKey), Narrowable(deleteKey)}), key);
  securityForm->addRow(keyPanel);
  securityForm->addRow(Named(new QCheckBox(kServerConfigTexts("Automatische Updateprüfung")), "cbUpdateCheck"));
  auto* update = new QHBoxLayout;
  update->addWidget(Spin("edUpdateCheckInterval", 1, 9999));
  update->addWidget(Units("cbUpdateCheckUnit"));
  update->addStretch();
  securityForm->addRow(update);
  layout->addWidget(security);
  layout->addWidget(sslPathWarning_ = Warning("lbWarningSSLPathNotMatching",
                                              kServerConfigTexts("Das SSL-Zertifikat darf nicht im Netzwerk liegen!")));
  layout->addWidget(sslWarning_ = Warning(
                        "lbWarningSSLNeeded",
                        kServerConfigTexts("Für den Echtbetrieb sollte die SLL-Verschlüsselung aktiviert werden!")));
  layout->addStretch();
  pages_->addTab(Scrollable(page), kServerConfigTexts("Sicherheit"));
  for (const char* name : {"cbSSLActive", "cbUseJWTExpiration", "cbUseAPIKey"})
    QObject::connect(Field<QCheckBox>(name), &QCheckBox::toggled, this, [this] { UpdateControls(); });
  QObject::connect(key, &QComboBox::currentTextChanged, this, [this] { UpdateControls(); });
  QObject::connect(newKey, &QPushButton::clicked, this, [this] { NewApiKey(); });
  QObject::connect(deleteKey, &QPushButton::clicked, this, [this] { DeleteSelectedApiKey(); });
  QObject::connect(createCertificate, &QPushButton::clicked, this, [this] { CreateCertificate(); });
  QObject::connect(showCertificate, &QPushButton::clicked, this,
                   [this] { ShowCertificateClick(this, Field<QLineEdit>("edSCERT")->text()); });
}

// The keys live in the database the service uses now (the saved settings), so the list is read when it opens.
void TfrmConfigCloudServer::ReloadApiKeys() {
  keysReloaded_ = true;
  FillApiKeys(LoadApiKeys(this, iniFileName_));
}

void TfrmConfigCloudServer::FillApiKeys(const QStringList& keys) {
  auto* key = Field<QComboBox>("cbAPIKey");
  const QString current = key->currentText();
  key->clear();
  key->addItems(keys);
  key->setCurrentText(current);
}

QString TfrmConfigCloudServer::NewApiKey() {
  if (ShowSettingsFileRefusals(this, {iniFileName_})) return {};
  const QString key = ApiKeyAddClick(this, iniFileName_);
  if (key.isEmpty()) return key;
  ReloadApiKeys();
  Field<QComboBox>("cbAPIKey")->setCurrentText(key);
  return key;
}

bool TfrmConfigCloudServer::DeleteSelectedApiKey() {
  auto* key = Field<QComboBox>("cbAPIKey");
  const QString text = key->currentText().trimmed();
  if (text.isEmpty() || ShowSettingsFileRefusals(this, {iniFileName_})) return false;
  if (!ApiKeyDeleteClick(this, iniFileName_, text)) return false;
  ReloadApiKeys();
  key->setCurrentText(QString());
  return true;
}

bool TfrmConfigCloudServer::CreateCertificate() {
  if (ShowSettingsFileRefusals(this, {iniFileName_})) return false;
  TCertificateFields fields{Field<QLineEdit>("edSCERT")->text(), Field<QLineEdit>("edROOTCERT")->text(),
                            Field<QLineEdit>("edRSAKEY")->text(), Field<QLineEdit>("edSSLPassword")->text()};
  if (!CreateCertificateClick(this, CertificateTargetFolder(programFolder_, iniFileName_), fields)) return false;
  Field<QLineEdit>("edSCERT")->setText(fields.certificate);
  Field<QLineEdit>("edROOTCERT")->setText(fields.rootCertificate);
  Field<QLineEdit>("edRSAKEY")->setText(fields.privateKey);
  Field<QLineEdit>("edSSLPassword")->setText(fields.password);
  UpdateControls();
  return true;
}

TOVServerSettingsForm TfrmConfigCloudServer::Form() const {
  TOVServerSettingsForm f;
  const QString ip = Field<QComboBox>("cbIP")->currentText().trimmed();
  f.IP = ip == kServerConfigTexts("Auto") ? std::string() : S(ip);
  f.Port = Field<QSpinBox>("edPort")->value();
  f.DisableFirewallCheck = Field<QCheckBox>("cbDisableFirewallCheck")->isChecked();
  f.IntegratedWebserver = Field<QComboBox>("cbWebserver")->currentData().toInt() == 1;
  f.DocumentRoot = S(Field<QLineEdit>("edDocumentRoot")->text());
  f.ApiUrl = S(Field<QLineEdit>("edAPIUrl")->text().trimmed());
  f.CorsOrigin = S(Field<QLineEdit>("edCORSOrigin")->text().trimmed());
  f.UseLogger = Field<QCheckBox>("cbLogger")->isChecked();
  f.ProxyActive = Field<QCheckBox>("cbProxyActive")->isChecked();
  f.ProxyServer = S(Field<QLineEdit>("edProxyServer")->text());
  f.ProxyPort = Field<QSpinBox>("edProxyPort")->value();
  f.ProxyUsername = S(Field<QLineEdit>("edProxyUsername")->text());
  f.ProxyPassword = S(Field<QLineEdit>("edProxyPassword")->text());
  f.DriverID = Field<QRadioButton>("rbSQLite")->isChecked()   ? kDriverSQLite
               : Field<QRadioButton>("rbMSSQL")->isChecked()  ? kDriverMSSQL
               : Field<QRadioButton>("rbMySQL")->isChecked()  ? kDriverMySQL
               : Field<QRadioButton>("rbAccess")->isChecked() ? kDriverMSAccess
                                                              : "";
  f.MSSQLProtocol = Field<QComboBox>("cbProtocol")->currentIndex();
  f.MSSQLEncrypt = Field<QCheckBox>("cbEncrypt")->isChecked();
  f.MSSQLMARS = Field<QCheckBox>("cbMARS")->isChecked();
  f.SQLiteFile = S(Field<QLineEdit>("edSQLiteFile")->text().trimmed());
  f.AccessFile = S(Field<QLineEdit>("edAccessFile")->text().trimmed());
  f.AccessUsername = S(Field<QLineEdit>("edAccessUsername")->text());
  f.AccessPassword = S(Field<QLineEdit>("edAccessPassword")->text());
  // The card of the chosen kind gives the connection; another kind's card is not saved.
  f.DbPort = S(Field<QLineEdit>("edPortMySQL")->text().trimmed());
  if (f.DriverID == kDriverMSSQL) {
    f.DbServer = S(Field<QComboBox>("cbServerMSSQL")->currentText().trimmed());
    f.DbDatabase = S(Field<QComboBox>("cbDatabasenameMSSQL")->currentText().trimmed());
    f.DbUsername = S(Field<QLineEdit>("edUsernameMSSQL")->text());
    f.DbPassword = S(Field<QLineEdit>("edPasswordMSSQL")->text());
    f.DbOSAuthent = Field<QRadioButton>("rbSecurityWindows")->isChecked();
  } else if (f.DriverID == kDriverMySQL) {
    f.DbServer = S(Field<QLineEdit>("edServerMySQL")->text().trimmed());
    f.DbDatabase = S(Field<QComboBox>("cbDatabasenameMySQL")->currentText().trimmed());
    f.DbUsername = S(Field<QLineEdit>("edUsernameMySQL")->text());
    f.DbPassword = S(Field<QLineEdit>("edPasswordMySQL")->text());
  }
  f.SSLActive = Field<QCheckBox>("cbSSLActive")->isChecked();
  f.SCERT = S(Field<QLineEdit>("edSCERT")->text());
  f.ROOTCERT = S(Field<QLineEdit>("edROOTCERT")->text());
  f.RSAKEY = S(Field<QLineEdit>("edRSAKEY")->text());
  f.SSLPassword = S(Field<QLineEdit>("edSSLPassword")->text());
  f.UseRelogin = Field<QCheckBox>("cbRelogin")->isChecked();
  f.UseJWTExpiration = Field<QCheckBox>("cbUseJWTExpiration")->isChecked();
  f.JWTExpiresAfter = Field<QSpinBox>("edJWTExpiresAfter")->value();
  f.JWTExpiresAfterUnit = Field<QComboBox>("cbJWTExpiresAfterUnit")->currentIndex();
  f.UseApiKey = Field<QCheckBox>("cbUseAPIKey")->isChecked();
  f.ApiKey = S(Field<QComboBox>("cbAPIKey")->currentText().trimmed());
  f.UseUpdateCheck = Field<QCheckBox>("cbUpdateCheck")->isChecked();
  f.UpdateCheckInterval = Field<QSpinBox>("edUpdateCheckInterval")->value();
  f.UpdateCheckUnit = Field<QComboBox>("cbUpdateCheckUnit")->currentIndex();
  return f;
}

void TfrmConfigCloudServer::SetForm(const TOVServerSettingsForm& f) {
  filling_ = true;
  Field<QComboBox>("cbIP")->setCurrentText(f.IP.empty() ? kServerConfigTexts("Auto") : Q(f.IP));
  Field<QSpinBox>("edPort")->setValue(f.Port);
  Field<QCheckBox>("cbDisableFirewallCheck")->setChecked(f.DisableFirewallCheck);
  auto* web = Field<QComboBox>("cbWebserver");
  web->setCurrentIndex(web->findData(f.IntegratedWebserver ? 1 : 0));
  Field<QLineEdit>("edDocumentRoot")->setText(Q(f.DocumentRoot));
  Field<QLineEdit>("edAPIUrl")->setText(Q(f.ApiUrl));
  Field<QLineEdit>("edCORSOrigin")->setText(Q(f.CorsOrigin));
  Field<QCheckBox>("cbLogger")->setChecked(f.UseLogger);
  Field<QCheckBox>("cbProxyActive")->setChecked(f.ProxyActive);
  Field<QLineEdit>("edProxyServer")->setText(Q(f.ProxyServer));
  Field<QSpinBox>("edProxyPort")->setValue(f.ProxyPort);
  Field<QLineEdit>("edProxyUsername")->setText(Q(f.ProxyUsername));
  Field<QLineEdit>("edProxyPassword")->setText(Q(f.ProxyPassword));
  const QString driver = Q(f.DriverID).toLower();
  Field<QRadioButton>("rbSQLite")->setChecked(driver == QString(kDriverSQLite).toLower());
  Field<QRadioButton>("rbMSSQL")->setChecked(driver == QString(kDriverMSSQL).toLower());
  Field<QRadioButton>("rbMySQL")->setChecked(driver == QString(kDriverMySQL).toLower());
  const bool access = driver == QString(kDriverMSAccess).toLower();
  Field<QRadioButton>("rbAccess")->setChecked(access);
  if (access) Field<QRadioButton>("rbAccess")->show();
  Field<QComboBox>("cbProtocol")->setCurrentIndex(f.MSSQLProtocol >= 0 && f.MSSQLProtocol <= 2 ? f.MSSQLProtocol : 0);
  Field<QCheckBox>("cbEncrypt")->setChecked(f.MSSQLEncrypt);
  Field<QCheckBox>("cbMARS")->setChecked(f.MSSQLMARS);
  Field<QLineEdit>("edSQLiteFile")->setText(Q(f.SQLiteFile));
  Field<QLineEdit>("edAccessFile")->setText(Q(f.AccessFile));
  Field<QLineEdit>("edAccessUsername")->setText(Q(f.AccessUsername));
  Field<QLineEdit>("edAccessPassword")->setText(Q(f.AccessPassword));
  // The stored connection fills the card of its kind; the other card keeps its defaults.
  const bool mssql = driver == QString(kDriverMSSQL).toLower();
  const bool mysql = driver == QString(kDriverMySQL).toLower();
  Field<QComboBox>("cbServerMSSQL")->setCurrentText(mssql ? Q(f.DbServer).toUpper() : QString());
  Field<QComboBox>("cbDatabasenameMSSQL")->setCurrentText(mssql ? Q(f.DbDatabase) : QString());
  Field<QLineEdit>("edUsernameMSSQL")->setText(mssql ? Q(f.DbUsername) : QString("sa"));
  Field<QLineEdit>("edPasswordMSSQL")->setText(mssql ? Q(f.DbPassword) : QString());
  const bool windowsSecurity = mssql && f.DbOSAuthent;
  Field<QRadioButton>("rbSecurityWindows")->setChecked(windowsSecurity);
  Field<QRadioButton>("rbSecuritySQL")->setChecked(!windowsSecurity);
  if (windowsSecurity) Field<QRadioButton>("rbSecurityWindows")->show();
  Field<QLineEdit>("edServerMySQL")->setText(mysql ? Q(f.DbServer) : QString());
  Field<QLineEdit>("edPortMySQL")->setText(mysql && !f.DbPort.empty() ? Q(f.DbPort) : QString("3306"));
  Field<QComboBox>("cbDatabasenameMySQL")->setCurrentText(mysql ? Q(f.DbDatabase) : QString());
  Field<QLineEdit>("edUsernameMySQL")->setText(mysql ? Q(f.DbUsername) : QString());
  Field<QLineEdit>("edPasswordMySQL")->setText(mysql ? Q(f.DbPassword) : QString());
  Field<QCheckBox>("cbSSLActive")->setChecked(f.SSLActive);
  Field<QLineEdit>("edSCERT")->setText(Q(f.SCERT));
  Field<QLineEdit>("edROOTCERT")->setText(Q(f.ROOTCERT));
  Field<QLineEdit>("edRSAKEY")->setText(Q(f.RSAKEY));
  Field<QLineEdit>("edSSLPassword")->setText(Q(f.SSLPassword));
  Field<QCheckBox>("cbRelogin")->setChecked(f.UseRelogin);
  Field<QCheckBox>("cbUseJWTExpiration")->setChecked(f.UseJWTExpiration);
  Field<QSpinBox>("edJWTExpiresAfter")->setValue(f.JWTExpiresAfter);
  Field<QComboBox>("cbJWTExpiresAfterUnit")->setCurrentIndex(f.JWTExpiresAfterUnit);
  Field<QCheckBox>("cbUseAPIKey")->setChecked(f.UseApiKey);
  Field<QComboBox>("cbAPIKey")->setCurrentText(Q(f.ApiKey));
  Field<QCheckBox>("cbUpdateCheck")->setChecked(f.UseUpdateCheck);
  Field<QSpinBox>("edUpdateCheckInterval")->setValue(f.UpdateCheckInterval);
  Field<QComboBox>("cbUpdateCheckUnit")->setCurrentIndex(f.UpdateCheckUnit);
  filling_ = false;
  KindChosen();
}

void TfrmConfigCloudServer::KindChosen() {
  QRadioButton* chosen = nullptr;
  for (const char* kind : {"rbSQLite", "rbMSSQL", "rbMySQL", "rbAccess"}) {
    auto* button = Field<QRadioButton>(kind);
    QFont font = button->font();
    font.setBold(button->isChecked());
    button->setFont(font);
    if (button->isChecked()) chosen = button;
  }
  UpdateControls();
  if (filling_ || !chosen) return;
  // A click on a kind leads on to the first field of its card.
  static const std::map<std::string, const char*> kFirstField = {{"rbSQLite", "edSQLiteFile"},
                                                                 {"rbMSSQL", "cbServerMSSQL"},
                                                                 {"rbMySQL", "edServerMySQL"},
                                                                 {"rbAccess", "edAccessFile"}};
  if (QWidget* field = findChild<QWidget*>(kFirstField.at(S(chosen->objectName())))) field->setFocus();
}

void TfrmConfigCloudServer::NormalizeApiUrlField() {
  auto* edit = Field<QLineEdit>("edAPIUrl");
  const QString url = Q(NormalizeApiUrl(S(edit->text().trimmed()), Field<QCheckBox>("cbSSLActive")->isChecked(),
                                        Field<QSpinBox>("edPort")->value()));
  if (!url.isEmpty() && url != edit->text()) edit->setText(url);
}

void TfrmConfigCloudServer::DocumentRootChanged() {
  auto* root = Field<QLineEdit>("edDocumentRoot");
  const bool integrated = Field<QComboBox>("cbWebserver")->currentData().toInt() == 1;
  if (integrated || root->text().trimmed().isEmpty()) root->setText(Q((fs::path(programFolder_) / "www").string()));
  // Another web-client folder than the stored one: its serverconfig.json tells the API URL, where it has one.
  if (S(root->text()) != GetDocumentRoot(iniFileName_, integrated)) {
    auto* url = Field<QLineEdit>("edAPIUrl");
    url->setText(Q(ReadServerConfigApiUrl(S(root->text()), S(url->text()))));
  }
  UpdateControls();
}

void TfrmConfigCloudServer::UpdateControls() {
  auto* root = Field<QLineEdit>("edDocumentRoot");
  Field<TvxElidedLabel>("lbServerUrlPath")->SetFullText("[ " + Q(GetServerConfigFileName(S(root->text()))) + " ]");
  // Certificate files that do not exist are shown red; they do not stop a save.
  for (const char* name : {"edSCERT", "edROOTCERT", "edRSAKEY"}) {
    auto* edit = Field<QLineEdit>(name);
    const std::string file = S(edit->text());
    const bool missing =
        !file.empty() && !fs::exists(fs::path(file).is_absolute() ? fs::path(file) : fs::path(programFolder_) / file);
    edit->setStyleSheet(missing ? "color: red" : "");
  }
  // The folder is the integrated server's own; only another server's is chosen here.
  const bool ownRoot = Field<QComboBox>("cbWebserver")->currentData().toInt() == 0;
  root->setEnabled(ownRoot);
  Field<QLabel>("lbDocumentRoot")->setEnabled(ownRoot);
  // The panels follow their check boxes.
  const bool ssl = Field<QCheckBox>("cbSSLActive")->isChecked();
  const bool apiKey = Field<QCheckBox>("cbUseAPIKey")->isChecked();
  // A group that is off folds up to its switch (its fields keep their values); one that is on shows every field at
  // its full height, and the page scrolls where the dialog is too small for them.
  Field<QWidget>("paSSL")->setVisible(ssl);
  Field<QWidget>("paProxy")->setVisible(Field<QCheckBox>("cbProxyActive")->isChecked());
  Field<QWidget>("paJWTExpiration")->setEnabled(Field<QCheckBox>("cbUseJWTExpiration")->isChecked());
  Field<QWidget>("paAPIKey")->setEnabled(apiKey);
  Field<QPushButton>("btnLoggerOpen")->setEnabled(Field<QCheckBox>("cbLogger")->isChecked());
  Field<QPushButton>("btnDeleteApiKey")
      ->setEnabled(apiKey && !Field<QComboBox>("cbAPIKey")->currentText().trimmed().isEmpty());
  // Required fields and their captions are orange while empty.
  for (const auto& [field, caption] : {std::pair{"edAPIUrl", "lbAPIUrl"}, std::pair{"edCORSOrigin", "lbCORSOrigin"}}) {
    const QString colour = RequiredFieldColour(!Field<QLineEdit>(field)->text().trimmed().isEmpty());
    Field<QLineEdit>(field)->setStyleSheet(colour);
    Field<QLabel>(caption)->setStyleSheet(colour);
  }
  // A certificate on a network share cannot be read by the service at start.
  auto onNetwork = [](const QString& file) {
    const std::string path = S(file.trimmed());
    return !path.empty() && (path.rfind("//", 0) == 0 || path.rfind("\\\\", 0) == 0 || IsNetworkDrive(path));
  };
  sslPathWarning_->setVisible(
      ssl && (onNetwork(Field<QLineEdit>("edSCERT")->text()) || onNetwork(Field<QLineEdit>("edRSAKEY")->text())));
  // The card follows the kind; each card's buttons wait for the fields they need.
  const bool access = Field<QRadioButton>("rbAccess")->isChecked();
  const bool sqlite = Field<QRadioButton>("rbSQLite")->isChecked();
  Field<QWidget>("paMSSQL")->setVisible(Field<QRadioButton>("rbMSSQL")->isChecked());
  Field<QWidget>("paMySQL")->setVisible(Field<QRadioButton>("rbMySQL")->isChecked());
  Field<QWidget>("paSQLite")->setVisible(sqlite);
  Field<QWidget>("gbAccess")->setVisible(access);
  auto filled = [this](const char* name) {
    if (auto* combo = Field<QComboBox>(name)) return !combo->currentText().trimmed().isEmpty();
    return !Field<QLineEdit>(name)->text().trimmed().isEmpty();
  };
  Field<QPushButton>("btnTestMSSQL")->setEnabled(filled("cbServerMSSQL"));
  Field<QPushButton>("btnConnectMSSQL")->setEnabled(filled("cbServerMSSQL") && filled("cbDatabasenameMSSQL"));
  Field<QPushButton>("btnTestMySQL")->setEnabled(filled("edServerMySQL"));
  Field<QPushButton>("btnConnectMySQL")->setEnabled(filled("edServerMySQL") && filled("edPortMySQL"));
  // Windows' sign-on needs neither name nor password.
  const bool sqlLogin = !Field<QRadioButton>("rbSecurityWindows")->isChecked();
  Field<QLabel>("lbWarningLoginNeeded")
      ->setVisible(isWebservice_ && Field<QRadioButton>("rbMSSQL")->isChecked() && !sqlLogin);
  Field<QLineEdit>("edUsernameMSSQL")->setEnabled(sqlLogin);
  Field<QLineEdit>("edPasswordMSSQL")->setEnabled(sqlLogin);
  Field<QPushButton>("btnTestSQLite")->setEnabled(!Field<QLineEdit>("edSQLiteFile")->text().trimmed().isEmpty());
  const std::string accessFile = S(Field<QLineEdit>("edAccessFile")->text().trimmed());
  Field<QPushButton>("btnConnectAccess")->setEnabled(!accessFile.empty() && fs::is_regular_file(accessFile));
  apiUrlWarning_->setVisible(Field<QLineEdit>("edAPIUrl")->text().trimmed().isEmpty());
  sslWarning_->setVisible(!Field<QCheckBox>("cbSSLActive")->isChecked());
}

bool TfrmConfigCloudServer::RefuseSave() {
  if (ShowSettingsFileRefusals(this, {iniFileName_})) return true;
  if (refusalAtOpen_.empty()) return false;
  // Made usable meanwhile: the fields still hold the defaults shown in its place, which must not replace it.
  ErrorDlg(kServerConfigTexts("Die Einstellungsdatei \"%1\" wurde beim Öffnen dieses Dialogs nicht verwendet; er zeigt "
                              "deshalb nicht ihre Einstellungen. Bitte schließen Sie den Dialog und öffnen Sie ihn "
                              "erneut.")
               .arg(Q(iniFileName_)),
           kServerConfigTexts("Einstellungsdatei wird nicht verwendet"), {}, 0, this);
  return true;
}

bool TfrmConfigCloudServer::Save() {
  // Nothing is written over a settings file the program did not read.
  if (RefuseSave()) return false;
  TOVServerSettingsForm form = Form();
  PrepareForSave(form);
  Field<QLineEdit>("edCORSOrigin")->setText(Q(form.CorsOrigin));
  Field<QLineEdit>("edAPIUrl")->setText(Q(form.ApiUrl));
  const TOVConfigProblem problem = CheckServerSettingsForm(form);
  if (!problem.empty()) {
    pages_->setCurrentIndex(static_cast<int>(problem.Page));
    if (QWidget* field = findChild<QWidget*>(Q(problem.Field))) field->setFocus();
    if (problem.Field == "edAPIUrl") {
      // The red warning at the foot of the page says it (no message box): scrolled into view once the page has
      // laid itself out with it.
      apiUrlWarning_->show();
      QTimer::singleShot(0, this, [this] {
        if (auto* page = qobject_cast<QScrollArea*>(pages_->widget(static_cast<int>(TOVConfigPage::General))))
          page->ensureWidgetVisible(apiUrlWarning_);
      });
    } else if (problem.Info) {
      InfoDlg(kServerConfigTexts(problem.Message.c_str()), kServerConfigTexts(problem.Title.c_str()), {}, 0, this);
    } else {
      ErrorDlg(kServerConfigTexts(problem.Message.c_str()), kServerConfigTexts(problem.Title.c_str()), {}, 0, this);
    }
    return false;
  }
  try {
    const std::string webError = SaveServerSettingsForm(form, iniFileName_, programFolder_);
    if (!webError.empty()) ErrorDlg(Q(webError), kServerConfigTexts("Fehler beim Speichern"), {}, 0, this);
  } catch (const ESettingsFileRefused& e) {
    ErrorDlg(Q(e.Shown()), kServerConfigTexts("Die Einstellungen konnten nicht gespeichert werden."), {}, 0, this);
    return false;
  } catch (const std::exception& e) {
    ErrorDlg(Q(ShownMessage(e)) + "\r\r" +
                 kServerConfigTexts(
                     "Evtl. haben Sie nicht die nötigen Schreibrechte für das Verzeichnis.\r\rBitte starten Sie das "
                     "Programm erneut mit Administratorrechten."),
             kServerConfigTexts("Die Einstellungen konnten nicht gespeichert werden."), {}, 0, this);
    return false;
  }
  accept();
  return true;
}

TOVConnectionTestResult TfrmConfigCloudServer::TestAccessConnection() {
  TOVConnectionTestResult result;
  {
    TBusy busy(this);
    result = RunOffThread([form = Form()] { return ::TestAccessConnection(form); });
  }
  InfoDlg(Q(result.Message), kServerConfigTexts("Datenbankverbindung"), {}, 0, this, "icoInfo");
  return result;
}

void TfrmConfigCloudServer::ChooseAccessFile() {
  auto* edit = Field<QLineEdit>("edAccessFile");
  QFileDialog dialog(this, kServerConfigTexts("Datenbankdatei wählen"), QFileInfo(edit->text()).absolutePath());
  dialog.setNameFilters({kServerConfigTexts("Alle Dateien (*.*)"), kServerConfigTexts("Access-Datenbank (*.mdb)")});
  dialog.selectNameFilter(kServerConfigTexts("Access-Datenbank (*.mdb)"));
  dialog.setDefaultSuffix("mdb");
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edit->setText(dialog.selectedFiles().first());
}

void TfrmConfigCloudServer::ChooseSQLiteFile() {
  auto* edit = Field<QLineEdit>("edSQLiteFile");
  const fs::path current = S(edit->text().trimmed());
  const fs::path start = current.empty()         ? fs::path(programFolder_)
                         : current.is_relative() ? (fs::path(programFolder_) / current).parent_path()
                                                 : current.parent_path();
  QFileDialog dialog(this, kServerConfigTexts("Datenbankdatei wählen"), Q(start.string()));
  dialog.setNameFilters(
      {kServerConfigTexts("Alle Dateien (*)"), kServerConfigTexts("SQLite-Datenbank (*.sqlite *.db)")});
  dialog.selectNameFilter(kServerConfigTexts("SQLite-Datenbank (*.sqlite *.db)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // A file in the program folder keeps its short name, as the settings file of a new installation has it.
  const fs::path chosen = S(dialog.selectedFiles().first());
  edit->setText(Q(chosen.parent_path() == fs::path(programFolder_) ? chosen.filename().string() : chosen.string()));
}

TOVConnectionTestResult TfrmConfigCloudServer::TestConnection() {
  // The login waits at most its time-out ("LoginTimeout"); meanwhile the dialog keeps drawing itself.
  TOVConnectionTestResult result;
  {
    TBusy busy(this);
    result = RunOffThread([form = Form(), folder = programFolder_] { return TestDatabaseConnection(form, folder); });
  }
  if (result.Ok)
    InfoDlg(Q(result.Message), kServerConfigTexts("Datenbankverbindung"), {}, 0, this, "icoOK");
  else
    ErrorDlg(Q(result.Message), kServerConfigTexts("Datenbankverbindung"), {}, 0, this);
  return result;
}

bool TfrmConfigCloudServer::FillDatabases() {
  const bool mssql = Field<QRadioButton>("rbMSSQL")->isChecked();
  if (!mssql && !Field<QRadioButton>("rbMySQL")->isChecked()) return false;
  if (mssql) {
    auto* server = Field<QComboBox>("cbServerMSSQL");
    server->setCurrentText(server->currentText().replace('/', '\\'));
  } else {
    auto* host = Field<QLineEdit>("edServerMySQL");
    host->setText(host->text().replace('/', '\\'));
  }
  auto* database = Field<QComboBox>(mssql ? "cbDatabasenameMSSQL" : "cbDatabasenameMySQL");
  const QString current = database->currentText();
  std::vector<std::string> names;
  try {
    TBusy busy(this);
    names = RunOffThread([form = Form()] { return ListDatabases(form); });
  } catch (const std::exception& e) {
    raise();
    ErrorDlg(Q(e.what()), kServerConfigTexts("Datenbankverbindung"), {}, 0, this);
    return false;
  }
  std::sort(names.begin(), names.end());
  database->clear();
  for (const std::string& name : names) database->addItem(Q(name));
  database->setCurrentText(current);
  UpdateControls();
  return true;
}

void TfrmConfigCloudServer::SearchServers() {
  auto* server = Field<QComboBox>("cbServerMSSQL");
  // Only servers that answer: those of the network's SQL Server Browsers, and those of FreeTDS's configuration that
  // take a connection (its installed sample entries point nowhere).
  std::vector<std::string> names;
  {
    TBusy busy(this);
    QWidget* hint = ShowPlainHintCentered(kServerConfigTexts("Suche MS-SQL Datenbankserver. Bitte warten ..."), this);
    names = RunOffThread([] {
      std::vector<std::string> found;
      for (const platform::os::SqlServerInstance& i : platform::os::BroadcastSqlServerBrowser())
        found.push_back(i.DisplayName());
      return platform::os::MergeServerNames(
          {found, platform::os::AnsweringFreeTdsServers(platform::os::DefaultFreeTdsConf(), std::chrono::seconds(2))});
    });
    if (hint) hint->close();
  }
  std::sort(names.begin(), names.end());
  const QString current = server->currentText();
  server->clear();
  for (const std::string& name : names) server->addItem(Q(name).toUpper());
  server->setCurrentText(current);
}

bool ShowSettingsFileRefusals(QWidget* owner, const std::vector<std::string>& files) {
  QStringList refusals;
  for (const std::string& file : files)
    if (const std::string refusal = SettingsFileRefusal(file); !refusal.empty()) refusals << Q(refusal);
  if (refusals.isEmpty()) return false;
  ErrorDlg(refusals.join("\r\r"), kServerConfigTexts("Einstellungsdatei wird nicht verwendet"), {}, 0, owner);
  return true;
}

bool ShowConfigDialog(QWidget* owner, const std::string& iniFileName, const QString& ipDisplay) {
  TfrmConfigCloudServer dialog(owner, iniFileName, ipDisplay);
  dialog.SetQuickStartHelp(true);
  return dialog.exec() == QDialog::Accepted;
}
