// The server configuration dialog on a real settings folder (Qt offscreen): what it shows, what stops a save, and
// the files a save through its fields writes.
#include "config/ServerConfigDialog.h"

#include "common/gui/vxShell.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxIniFile.h"
#include "common/vxSettings.h"
#include "tests/support/GuiTestSupport.h"
#include "platform/db/Connection.h"
#include "common/OVStatusRecord.h"
#include "platform/os/SharedMemory.h"
#include "tests/support/TempFolder.h"
#include "tests/config/StartedAs.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netdb.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sys/stat.h>
#include <vector>
#include <functional>
#include <cstring>
#include <errno.h>
#include <optional>
#include <filesystem>

namespace fs = std::filesystem;
using ovtest::TempFolder;

namespace {

class ServerConfigDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_.Dir() / "www" / "assets");
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                          "[Connection]\nPort=9100\n[database]\nDriverID=MySQL\nDatabase=ov\nServer=db1\n");
  }
  std::string Ini() const { return (folder_ / "ovcloudservice.ini").string(); }
  TempFolder folder_;
};

// Presses OK on the next message and keeps its texts.
void ConfirmNextMessage(QString& shown) {
  WhenModalShows([&shown](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
  });
}

TEST_F(ServerConfigDialog, ShowsTheStoredSettings) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  EXPECT_EQ(dialog.Field<QComboBox>("cbIP")->currentText(), "Auto");
  EXPECT_TRUE(dialog.Field<QRadioButton>("rbMySQL")->isChecked());
  EXPECT_EQ(dialog.Field<QLineEdit>("edServerMySQL")->text(), "db1");
  EXPECT_EQ(dialog.Field<QLineEdit>("edCORSOrigin")->text(), "*");
  EXPECT_EQ(dialog.Form().Port, 9100);
  EXPECT_EQ(dialog.Field<QComboBox>("cbWebserver")->currentText(), "Integrierter Webserver");
}

TEST_F(ServerConfigDialog, EmptyApiUrlStopsTheSaveOnTheFirstPage) {
  const std::string before = TempFolder::ReadFile(folder_ / "ovcloudservice.ini");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  dialog.Pages()->setCurrentIndex(2);
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
  EXPECT_TRUE(dialog.Field<QWidget>("lbWarningApiUrlNeeded")->isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.Field<QLineEdit>("edAPIUrl"));
  EXPECT_EQ(TempFolder::ReadFile(folder_ / "ovcloudservice.ini"), before);
  EXPECT_FALSE(fs::exists(folder_.Dir() / "www" / "assets" / "serverconfig.json"));
  // The red warning at the foot of the scrolled page is brought into view.
  QApplication::processEvents();
  auto* page = qobject_cast<QScrollArea*>(dialog.Pages()->widget(0));
  ASSERT_NE(page, nullptr);
  ASSERT_GT(page->widget()->height(), page->viewport()->height()) << "the page must scroll at this size";
  auto* warning = dialog.Field<QWidget>("lbWarningApiUrlNeeded");
  const QRect shown(warning->mapTo(page->viewport(), QPoint(0, 0)), warning->size());
  EXPECT_TRUE(page->viewport()->rect().contains(shown)) << shown.top() << " of " << page->viewport()->height();
}

// A save that fails (here the settings file's place is taken by a folder) says why and what may help, and the dialog
// stays open.
TEST_F(ServerConfigDialog, AFailedSaveNamesTheLikelyCause) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
  fs::remove(folder_ / "ovcloudservice.ini");
  fs::create_directories(folder_ / "ovcloudservice.ini");
  QString shown;
  ConfirmNextMessage(shown);
  EXPECT_FALSE(dialog.Save());
  EXPECT_TRUE(shown.contains("Die Einstellungen konnten nicht gespeichert werden.")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Evtl. haben Sie nicht die nötigen Schreibrechte für das Verzeichnis."))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains("Bitte starten Sie das Programm erneut mit Administratorrechten.")) << shown.toStdString();
  // The cause in the interface's language too, not the system's English.
  EXPECT_TRUE(shown.contains("kann nicht ersetzt werden: Der Pfad ist ein Ordner")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("Cannot")) << shown.toStdString();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The SQL Server test against an instance nobody serves ("127.0.0.1/sqlexpress"): the dialog keeps drawing itself
// while it waits, and the answer comes within the login time-out (5 seconds) and names the instance.
TEST_F(ServerConfigDialog, SqlServerTestKeepsDrawingAndEndsWithinTheLoginTimeout) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  dialog.Field<QRadioButton>("rbMSSQL")->setChecked(true);
  dialog.Field<QComboBox>("cbServerMSSQL")->setCurrentText("127.0.0.1/sqlexpress");
  dialog.Field<QComboBox>("cbDatabasenameMSSQL")->setCurrentText("ov");
  int ticks = 0;
  bool busyShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++ticks;
    busyShown = busyShown || dialog.Field<QWidget>("aiBusy")->isVisible();
  });
  watch.start(10);
  QString shown;
  ConfirmNextMessage(shown);
  const auto begin = std::chrono::steady_clock::now();
  const TOVConnectionTestResult result = dialog.TestConnection();
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_FALSE(result.Ok);
  EXPECT_TRUE(shown.contains("sqlexpress")) << shown.toStdString();
  EXPECT_LT(took, std::chrono::seconds(5) + std::chrono::seconds(3));
  EXPECT_TRUE(busyShown);
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(dialog.Field<QWidget>("aiBusy")->isHidden());
}

// The server list offers only servers that answer: of FreeTDS's configuration the one that takes connections, not
// its sample entries.
TEST_F(ServerConfigDialog, ServerListOffersOnlyServersThatAnswer) {
  const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  socklen_t length = sizeof a;
  ::getsockname(listening, reinterpret_cast<sockaddr*>(&a), &length);
  TempFolder::WriteFile(
      folder_ / "freetds.conf",
      "[global]\n\ttds version = auto\n[OVDB]\n\thost = 127.0.0.1\n\tport = " + std::to_string(ntohs(a.sin_port)) +
          "\n[egServer50]\n\thost = symachine.domain.invalid\n\tport = 5000\n"
          "[egServer73]\n\thost = ntmachine.domain.invalid\n\tport = 1433\n");
  ovtest::ScopedEnv conf("FREETDSCONF", (folder_ / "freetds.conf").string());
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.Field<QRadioButton>("rbMSSQL")->setChecked(true);
  dialog.SearchServers();
  ::close(listening);
  QStringList offered;
  auto* servers = dialog.Field<QComboBox>("cbServerMSSQL");
  for (int i = 0; i < servers->count(); ++i) offered << servers->itemText(i);
  EXPECT_TRUE(offered.contains("OVDB")) << offered.join(", ").toStdString();
  EXPECT_FALSE(offered.contains("EGSERVER50")) << offered.join(", ").toStdString();
  EXPECT_FALSE(offered.contains("EGSERVER73")) << offered.join(", ").toStdString();
}

// The certificate files' fields are wide enough for a path, whatever the captions beside them.
TEST_F(ServerConfigDialog, CertificateFieldsTakeTheWidthOfThePage) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  dialog.Pages()->setCurrentIndex(2);
  QApplication::processEvents();
  const int page = dialog.Pages()->currentWidget()->width();
  for (const char* name : {"edSCERT", "edROOTCERT", "edRSAKEY"}) {
    SCOPED_TRACE(name);
    EXPECT_GE(dialog.Field<QLineEdit>(name)->width(), page / 2);
  }
}

TEST_F(ServerConfigDialog, SaveThroughTheFields) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
  dialog.Field<QLineEdit>("edCORSOrigin")->clear();
  auto* web = dialog.Field<QComboBox>("cbWebserver");
  web->setCurrentIndex(web->findText("Eigenständiger Webserver (z.B. Apache, IIS)"));
  fs::create_directories(folder_.Dir() / "ext" / "assets");
  dialog.Field<QLineEdit>("edDocumentRoot")->setText(QString::fromStdString((folder_.Dir() / "ext").string()));
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  TMemIniFile ini;
  ASSERT_TRUE(ini.LoadFromFile(Ini()));
  EXPECT_EQ(ini.ReadString("general", "UseWebserver", ""), "0");
  EXPECT_EQ(ini.ReadString("Connection", "CORSORIGIN", ""), "*");
  EXPECT_EQ(ini.ReadString("Connection", "Port", ""), "9100");
  EXPECT_EQ(ini.ReadString("readonly", "apiurl", ""), "http://h:9100/api");
  EXPECT_EQ(TempFolder::ReadFile(folder_.Dir() / "ext" / "assets" / "serverconfig.json"),
            R"({"apiurl":"http://h:9100/api","useapikey":"0","userelogin":"0"})");
}

// The proxy port field shows the port that "Speichern" checks and saves: 0 (no port, the default) as a dash, a
// stored port beyond the range as the nearest one. With the proxy on, the port must be one.
TEST_F(ServerConfigDialog, TheProxyPortShownIsThePortCheckedAndSaved) {
  struct Case {
    const char* name;
    std::string stored;  // [Proxy] ProxyPort, empty: none
    bool proxyOn;
    std::optional<int> typed;
    const char* shown;
    const char* saved;  // empty: the save is refused
  } cases[] = {
      {"default", "", false, std::nullopt, "–", "0"},
      {"no proxy", "0", false, std::nullopt, "–", "0"},
      {"above the range", "70000", false, std::nullopt, "65535", "65535"},
      {"above the range, proxy on", "70000", true, std::nullopt, "65535", "65535"},
      {"below the range", "-5", false, std::nullopt, "–", "0"},
      {"typed while off", "0", false, 8080, "8080", "8080"},
      {"typed 1", "0", true, 1, "1", "1"},
      {"stored", "3128", true, std::nullopt, "3128", "3128"},
      {"none while on", "0", true, std::nullopt, "–", ""},
      {"none stored while on", "", true, std::nullopt, "–", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string settings =
        "[Connection]\nPort=9100\n[database]\nDriverID=MySQL\nDatabase=ov\nServer=db1\n"
        "[readonly]\napiurl=http://h:9100/api\n[Proxy]\nProxyServer=proxy\nProxyActive=" +
        std::string(c.proxyOn ? "1" : "0") + "\n";
    if (!c.stored.empty()) settings += "ProxyPort=" + c.stored + "\n";
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini", settings);
    TfrmConfigCloudServer dialog(nullptr, Ini());
    auto* port = dialog.Field<QSpinBox>("edProxyPort");
    if (c.typed) {
      port->setFocus();
      QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(port, QString::number(*c.typed));
    }
    EXPECT_EQ(port->text().toStdString(), c.shown);
    QString said;
    if (!*c.saved) ConfirmNextMessage(said);
    EXPECT_EQ(dialog.Save(), *c.saved != '\0');
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(Ini()));
    if (*c.saved) {
      EXPECT_EQ(ini.ReadString("Proxy", "ProxyPort", "missing"), c.saved);
    } else {
      EXPECT_TRUE(said.contains("Der Port muss zwischen 1 und 65535 liegen.")) << said.toStdString();
      EXPECT_EQ(ini.ReadString("Proxy", "ProxyPort", "missing"), c.stored.empty() ? "missing" : c.stored);
    }
  }
}

TEST_F(ServerConfigDialog, OpensOnThePageLeftLastTime) {
  {
    TfrmConfigCloudServer dialog(nullptr, Ini());
    EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
    dialog.Pages()->setCurrentIndex(2);
    dialog.reject();
  }
  TfrmConfigCloudServer again(nullptr, Ini());
  EXPECT_EQ(again.Pages()->currentIndex(), 2);
  again.Pages()->setCurrentIndex(0);
  again.reject();
}

TEST_F(ServerConfigDialog, SwitchingToTheIntegratedServerResetsTheRoot) {
  fs::create_directories(folder_.Dir() / "ext" / "assets");
  TempFolder::WriteFile(folder_.Dir() / "ext" / "assets" / "serverconfig.json", R"({"apiurl":"http://ext:1/api"})");
  TempFolder::WriteFile(folder_.Dir() / "www" / "assets" / "serverconfig.json", R"({"apiurl":"http://www:2/api"})");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  auto* web = dialog.Field<QComboBox>("cbWebserver");
  auto* root = dialog.Field<QLineEdit>("edDocumentRoot");
  web->setCurrentIndex(web->findData(0));
  root->setText(QString::fromStdString((folder_.Dir() / "ext").string()));
  emit root->editingFinished();
  EXPECT_EQ(dialog.Field<QLineEdit>("edAPIUrl")->text(), "http://ext:1/api");
  EXPECT_TRUE(dialog.Field<QLabel>("lbDocumentRoot")->isEnabled());
  web->setCurrentIndex(web->findData(1));
  EXPECT_EQ(root->text().toStdString(), (folder_.Dir() / "www").string());
  EXPECT_FALSE(root->isEnabled());
  // The caption goes grey with its field.
  EXPECT_FALSE(dialog.Field<QLabel>("lbDocumentRoot")->isEnabled());
  EXPECT_NE(dialog.Field<QLabel>("lbServerUrlPath")->toolTip().indexOf("www/assets/serverconfig.json"), -1);
}

// The API URL and the CORS origin are needed: while empty, field and caption are orange; filled, both are plain.
TEST_F(ServerConfigDialog, RequiredFieldsAndTheirCaptionsAreOrangeWhileEmpty) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  QApplication::processEvents();
  const QColor orange(241, 176, 107);
  const struct {
    const char* field;
    const char* caption;
  } pairs[] = {{"edAPIUrl", "lbAPIUrl"}, {"edCORSOrigin", "lbCORSOrigin"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.field);
    auto* field = dialog.Field<QLineEdit>(pair.field);
    auto* caption = dialog.Field<QLabel>(pair.caption);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->buddy(), field);
    // What is drawn: the caption's background above its text, the field's right of its text.
    auto captionBackground = [caption] { return caption->grab().toImage().pixelColor(caption->width() / 2, 0); };
    auto fieldBackground = [field] {
      return field->grab().toImage().pixelColor(field->width() - 5, field->height() / 2);
    };
    field->clear();
    QApplication::processEvents();
    EXPECT_EQ(fieldBackground(), orange);
    EXPECT_EQ(captionBackground(), orange);
    field->setText("http://h:9100/api");
    QApplication::processEvents();
    EXPECT_NE(fieldBackground(), orange);
    EXPECT_NE(captionBackground(), orange);
  }
}

// The port the service can listen on and the proxy's port (1 to 65535, the proxy's also 0: none), and the addresses: "Auto" and every address
// of this machine the service can bind, IPv6 ones too.
TEST_F(ServerConfigDialog, PortAndAddressesAreThoseTheServiceCanListenOn) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  const struct {
    const char* name;
    int minimum;  // the proxy's 0 is no port, shown as a dash
  } ports[] = {{"edPort", 1}, {"edProxyPort", 0}};
  for (const auto& field : ports) {
    SCOPED_TRACE(field.name);
    auto* port = dialog.Field<QSpinBox>(field.name);
    EXPECT_EQ(port->minimum(), field.minimum);
    EXPECT_EQ(port->maximum(), 65535);
  }
  auto* ip = dialog.Field<QComboBox>("cbIP");
  ASSERT_GE(ip->count(), 2);
  EXPECT_EQ(ip->itemText(0), "Auto");
  QStringList offered;
  for (int i = 1; i < ip->count(); ++i) offered << ip->itemText(i);
  EXPECT_TRUE(offered.contains("127.0.0.1")) << offered.join(", ").toStdString();
  // Each offered address takes a listening socket, as the service opens it.
  bool ipv6 = false;
  for (const QString& address : offered) {
    SCOPED_TRACE(address.toStdString());
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    ASSERT_EQ(::getaddrinfo(address.toStdString().c_str(), "0", &hints, &found), 0);
    ipv6 = ipv6 || found->ai_family == AF_INET6;
    const int fd = ::socket(found->ai_family, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, found->ai_addr, found->ai_addrlen), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(fd, 1), 0);
    ::close(fd);
    ::freeaddrinfo(found);
  }
  // Where the machine has IPv6 (its loopback ::1), the list offers it.
  const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  const bool machineHasIpv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
  if (probe >= 0) ::close(probe);
  if (machineHasIpv6) {
    EXPECT_TRUE(offered.contains("::1")) << offered.join(", ").toStdString();
    EXPECT_TRUE(ipv6);
  }
}

// At its smallest size the dialog's pages scroll up and down only: every field and its "..." button lie within the
// page's width, and each field keeps a usable width (a caption too long to stand beside it goes above it).
TEST_F(ServerConfigDialog, SmallestSizeScrollsDownOnlyAndKeepsFieldsUsable) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        "[Connection]\nPort=9100\n[SSL]\nSSLActive=1\n[Proxy]\nProxyActive=1\n[readonly]\n"
                        "useapikey=1\n[database]\nDriverID=SQLite\nDatabase=ov.sqlite\n");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  dialog.resize(dialog.minimumSize());
  QApplication::processEvents();
  ASSERT_EQ(dialog.size(), QSize(400, 500));
  for (int index = 0; index < dialog.Pages()->count(); ++index) {
    SCOPED_TRACE(dialog.Pages()->tabText(index).toStdString());
    dialog.Pages()->setCurrentIndex(index);
    QApplication::processEvents();
    auto* page = qobject_cast<QScrollArea*>(dialog.Pages()->widget(index));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    EXPECT_LE(page->widget()->width(), page->viewport()->width());
    int fields = 0;
    for (QWidget* w : page->widget()->findChildren<QWidget*>()) {
      const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSpinBox*>(w);
      const bool chooser = qobject_cast<QPushButton*>(w) && static_cast<QPushButton*>(w)->text() == "...";
      if (!w->isVisible() || (!field && !chooser) || qobject_cast<QComboBox*>(w->parentWidget()) ||
          qobject_cast<QSpinBox*>(w->parentWidget()))
        continue;
      SCOPED_TRACE(w->objectName().toStdString());
      const QRect shown(w->mapTo(page->viewport(), QPoint(0, 0)), w->size());
      EXPECT_GE(shown.left(), 0);
      EXPECT_LE(shown.right(), page->viewport()->width() - 1);
      if (field && !qobject_cast<QSpinBox*>(w) && w->objectName() != "cbJWTExpiresAfterUnit" &&
          w->objectName() != "cbUpdateCheckUnit") {
        EXPECT_GE(w->width(), 160);
        ++fields;
      }
    }
    EXPECT_GT(fields, 0);
  }
  dialog.reject();
}

TEST_F(ServerConfigDialog, LeavingTheApiUrlNormalizesIt) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  auto* url = dialog.Field<QLineEdit>("edAPIUrl");
  url->setText("server.local/x");
  emit url->editingFinished();
  EXPECT_EQ(url->text(), "http://server.local:9100/api");
}

// The database page's SQL Server extras: the protocol is SQL Server's alone; the test list carries it and the
// hidden options; none of it goes into the settings file.
TEST_F(ServerConfigDialog, SqlServerProtocolAndOptionsReachTheTestOnly) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  auto* protocol = dialog.Field<QComboBox>("cbProtocol");
  EXPECT_TRUE(dialog.Field<QWidget>("paMSSQL")->isHidden());  // MySQL chosen: SQL Server's card is not shown
  EXPECT_TRUE(dialog.Field<QWidget>("gbExtraOptions")->isHidden());
  EXPECT_TRUE(dialog.Field<QWidget>("rbAccess")->isHidden());
  dialog.Field<QRadioButton>("rbMSSQL")->setChecked(true);
  dialog.Field<QComboBox>("cbServerMSSQL")->setCurrentText("db1");
  dialog.Field<QComboBox>("cbDatabasenameMSSQL")->setCurrentText("ov");
  EXPECT_FALSE(dialog.Field<QWidget>("paMSSQL")->isHidden());
  EXPECT_EQ(protocol->count(), 3);
  protocol->setCurrentIndex(1);
  dialog.Field<QCheckBox>("cbEncrypt")->setChecked(true);
  const std::string params = GetConnectionParams(dialog.Form());
  EXPECT_NE(params.find("DriverID=MSSQL\nServer=TCP:db1\nMetaDefCatalog=master\nDatabase=ov\n"), std::string::npos)
      << params;
  EXPECT_NE(params.find("\nEncrypt=Yes\n"), std::string::npos) << params;

  // Named Pipes cannot be used here: the test says so in its message.
  protocol->setCurrentIndex(2);
  QString shown;
  ConfirmNextMessage(shown);
  EXPECT_FALSE(dialog.TestConnection().Ok);
  EXPECT_TRUE(shown.contains("Named Pipes")) << shown.toStdString();

  dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
  ASSERT_TRUE(dialog.Save());
  const std::string ini = TempFolder::ReadFile(folder_ / "ovcloudservice.ini");
  for (const char* absent : {"TCP:", "NP:", "Encrypt", "MARS", "Protokoll"})
    EXPECT_EQ(ini.find(absent), std::string::npos) << absent << "\n" << ini;
}

// MS Access: shown only for a settings file that names it; its own card; tested, but never saved.
TEST_F(ServerConfigDialog, AccessCardCanBeTestedButNotSaved) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        "[database]\nDriverID=MSAcc\nDatabase=/fehlt/zeit.mdb\n[readonly]\napiurl=http://h:1/api\n");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  EXPECT_TRUE(dialog.Field<QRadioButton>("rbAccess")->isChecked());
  EXPECT_FALSE(dialog.Field<QWidget>("rbAccess")->isHidden());
  EXPECT_TRUE(dialog.Field<QWidget>("paMSSQL")->isHidden());
  EXPECT_TRUE(dialog.Field<QWidget>("paMySQL")->isHidden());
  EXPECT_FALSE(dialog.Field<QWidget>("gbAccess")->isHidden());
  EXPECT_EQ(dialog.Field<QLineEdit>("edAccessFile")->text(), "/fehlt/zeit.mdb");
  EXPECT_EQ(dialog.Field<QLineEdit>("edAccessUsername")->text(), "admin");
  auto* connect = dialog.Field<QPushButton>("btnConnectAccess");
  EXPECT_FALSE(connect->isEnabled());  // the file is missing
  TempFolder::WriteFile(folder_ / "zeit.mdb", "Standard Jet DB");
  dialog.Field<QLineEdit>("edAccessFile")->setText(QString::fromStdString((folder_ / "zeit.mdb").string()));
  EXPECT_TRUE(connect->isEnabled());

  QString shown;
  ConfirmNextMessage(shown);
  EXPECT_FALSE(dialog.TestAccessConnection().Ok);
  EXPECT_TRUE(shown.contains("Verbindung fehlgeschlagen: ")) << shown.toStdString();

  const std::string before = TempFolder::ReadFile(folder_ / "ovcloudservice.ini");
  shown.clear();
  ConfirmNextMessage(shown);
  EXPECT_FALSE(dialog.Save());
  EXPECT_TRUE(shown.contains("Sie müssen noch eine Datenbankverbindung konfigurieren.")) << shown.toStdString();
  EXPECT_EQ(dialog.Pages()->currentIndex(), 1);
  EXPECT_EQ(TempFolder::ReadFile(folder_ / "ovcloudservice.ini"), before);

  // Choosing SQL Server brings its card back.
  dialog.Field<QRadioButton>("rbMSSQL")->setChecked(true);
  EXPECT_FALSE(dialog.Field<QWidget>("paMSSQL")->isHidden());
  EXPECT_TRUE(dialog.Field<QWidget>("gbAccess")->isHidden());
}

// The embedded database, as every new installation stores it: chosen from the settings file, tested against its
// file (a missing file is reported, never created), saved as the kind and the file name.
TEST_F(ServerConfigDialog, EmbeddedDatabaseIsChosenTestedAndSaved) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini", "[database]\nDriverID=SQLITE\nDatabase=ov.sqlite\n");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  ASSERT_NE(dialog.Field<QRadioButton>("rbSQLite"), nullptr);
  EXPECT_TRUE(dialog.Field<QRadioButton>("rbSQLite")->isChecked());
  EXPECT_FALSE(dialog.Field<QWidget>("paSQLite")->isHidden());
  EXPECT_TRUE(dialog.Field<QWidget>("paMSSQL")->isHidden());
  EXPECT_TRUE(dialog.Field<QWidget>("paMySQL")->isHidden());
  EXPECT_EQ(dialog.Field<QLineEdit>("edSQLiteFile")->text(), "ov.sqlite");

  QString shown;
  ConfirmNextMessage(shown);
  EXPECT_FALSE(dialog.TestConnection().Ok);
  EXPECT_TRUE(shown.contains("Verbindung fehlgeschlagen: Die Datenbankdatei")) << shown.toStdString();
  EXPECT_FALSE(fs::exists(folder_ / "ov.sqlite"));

  platform::db::ConnectionDefinition file;
  file.driver = "SQLITE";
  file.database = (folder_ / "ov.sqlite").string();
  file.createDatabase = true;
  {
    auto connection = platform::db::connect(file);
    connection->execute("create table system (patchlevel integer)");
    connection->execute("insert into system values (95)");
  }
  shown.clear();
  ConfirmNextMessage(shown);
  const TOVConnectionTestResult result = dialog.TestConnection();
  EXPECT_TRUE(result.Ok) << result.Message;
  EXPECT_EQ(result.Message, "Verbindung hergestellt. Patchlevel 95");

  dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
  ASSERT_TRUE(dialog.Save());
  TMemIniFile ini;
  ASSERT_TRUE(ini.LoadFromFile(Ini()));
  EXPECT_EQ(ini.ReadString("database", "DriverID", ""), "SQLITE");
  EXPECT_EQ(ini.ReadString("database", "Database", ""), "ov.sqlite");
}

// No kind chosen: the test says so in German instead of passing on the database layer's words.
TEST_F(ServerConfigDialog, ConnectionTestWithoutKindAsksForOne) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini", "[database]\nDriverID=\n");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  QString shown;
  ConfirmNextMessage(shown);
  EXPECT_FALSE(dialog.TestConnection().Ok);
  EXPECT_TRUE(shown.contains("Bitte wählen Sie zuerst aus, über welche Datenbank zugegriffen wird."))
      << shown.toStdString();
}

// A stored page that is no number: the dialog opens on the first page instead of failing.
TEST_F(ServerConfigDialog, UnreadableStoredPageOpensTheFirst) {
  WriteRegUserParam("TfrmConfigCloudServer", "Pagecontrol", TVariant("zwei"));
  TfrmConfigCloudServer dialog(nullptr, Ini());
  EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
  dialog.reject();
}

// A web root without its "assets" folder: the settings are saved, the missing folder is named, the save still ends with
// OK, and no folder is made in the web application's root.
TEST_F(ServerConfigDialog, SaveWithoutTheAssetsFolderNamesItAndEndsWithOk) {
  fs::remove_all(folder_.Dir() / "www" / "assets");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
  QString shown;
  ConfirmNextMessage(shown);
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const QString assets = QString::fromStdString((folder_.Dir() / "www" / "assets").string());
  EXPECT_TRUE(shown.contains("Das Webserververzeichnis \"" + assets + "\" konnte nicht gefunden werden."))
      << shown.toStdString();
  EXPECT_FALSE(fs::exists(folder_.Dir() / "www" / "assets"));
  EXPECT_NE(TempFolder::ReadFile(folder_ / "ovcloudservice.ini").find("apiurl=http://h:9100/api"), std::string::npos);
}

// "Öffnen" of the logging group opens the service's log folder, made when it is missing: "logs" beside the settings
// file, or the folder the settings name; the note beside it names the same folder. Only a folder that cannot be made
// is reported.
TEST_F(ServerConfigDialog, OpenLogsMakesAndOpensTheServicesLogFolder) {
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  TempFolder::WriteFile(folder_ / "blocked", "a file, no folder");
  struct Case {
    std::string logFolder;  // [general] LogFolder, empty: none
    fs::path expected;
    bool made;
    std::string note;  // how the note ends
  };
  const Case cases[] = {
      {"", folder_ / "logs", true, "im Unterordner \"./logs\""},
      {(folder_ / "var" / "log" / "ovtest").string(), folder_ / "var" / "log" / "ovtest", true,
       "im Ordner \"" + (folder_ / "var" / "log" / "ovtest").string() + "\""},
      {(folder_ / "blocked" / "logs").string(), folder_ / "blocked" / "logs", false,
       "im Ordner \"" + (folder_ / "blocked" / "logs").string() + "\""},
  };
  QString shown;  // every case's answer writes here: one still waiting may take a later case's message
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.string());
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                          "[general]\nUseLogger=1\nLogFolder=" + c.logFolder +
                              "\n[Connection]\nPort=9100\n[database]\nDriverID=MySQL\nDatabase=ov\n");
    opened.clear();
    TfrmConfigCloudServer dialog(nullptr, Ini());
    ASSERT_TRUE(dialog.Field<QCheckBox>("cbLogger")->isChecked());
    const QString note = dialog.Field<QLabel>("lbLoggerNote")->text();
    EXPECT_TRUE(note.endsWith("Die Protokolldateien finden Sie " + QString::fromStdString(c.note)))
        << note.toStdString();
    shown.clear();
    ConfirmNextMessage(shown);
    dialog.Field<QPushButton>("btnLoggerOpen")->click();
    EXPECT_EQ(fs::is_directory(c.expected), c.made);
    EXPECT_EQ(opened, c.made ? std::vector<std::string>{c.expected.string()} : std::vector<std::string>{});
    EXPECT_EQ(shown.contains("Es konnte kein Protokolverzeichnis gefunden werden. (" +
                             QString::fromStdString(c.expected.string()) + ")"),
              !c.made)
        << shown.toStdString();
  }
  SetShellOpener(nullptr);
}

// Run as root for a service whose settings name an account, "Öffnen" makes the missing log folder that account's
// with 0750, as the install leaves it: a folder of root's would keep the service, which runs as the account, from
// writing its logs there.
TEST_F(ServerConfigDialog, OpenLogsMakesTheLogFolderTheServiceAccountsWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a program run as root makes a folder for another account";
  const passwd* account = ::getpwnam("nobody");
  if (!account) GTEST_SKIP() << "this machine has no account \"nobody\"";
  const uid_t uid = account->pw_uid;
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  const fs::path logs = folder_ / "var" / "log" / "ovaccount";
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        "[general]\nUseLogger=1\nLogFolder=" + logs.string() +
                            "\n[ServiceLogin]\nUsername=nobody\n[Connection]\nPort=9100\n[database]\nDriverID=MySQL\n"
                            "Database=ov\n");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  QString shown;
  ConfirmNextMessage(shown);
  dialog.Field<QPushButton>("btnLoggerOpen")->click();
  SetShellOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{logs.string()}) << shown.toStdString();
  struct stat info {};
  ASSERT_EQ(::lstat(logs.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, uid);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
}

// Run as root, a settings file that other users may write is not used: the dialog shows the defaults, and
// "Speichern", "Neu" (API key) and "Zertifikat erstellen ..." refuse with the message that names the file, why and
// what makes it usable. Nothing is written: the file keeps its bytes and its mode, the web client's file is not made.
TEST_F(ServerConfigDialog, ARefusedSettingsFileIsNeverOverwritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "the check applies to a program run as root only";
  const std::string text =
      "[general]\nServicename=OVKept\n[Connection]\nBindToLocalhost=0\nIP=10.0.0.1\nPort=9100\n[SSL]\n"
      "SSLActive=1\nSCERT=a.crt\nRSAKEY=a.pem\nPASSWORD=x\n[ServiceLogin]\nUsername=svc\n[database]\n"
      "DriverID=MySQL\nDatabase=ov\nServer=db1\n";
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini", text);
  ::chmod(Ini().c_str(), 0666);
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  EXPECT_EQ(dialog.Form().Port, 9000);  // read as a missing file
  dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9000/api");
  const std::vector<std::pair<const char*, std::function<bool()>>> actions = {
      {"Speichern", [&] { return dialog.Save(); }},
      {"Neu", [&] { return !dialog.NewApiKey().isEmpty(); }},
      {"Zertifikat erstellen", [&] { return dialog.CreateCertificate(); }},
  };
  for (const auto& [what, action] : actions) {
    SCOPED_TRACE(what);
    QString shown;
    WhenModalShows([&shown](QWidget* w) {
      for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
      if (auto* d = dynamic_cast<TvxTaskDialog*>(w))
        d->Press(mrOk);
      else if (auto* other = qobject_cast<QDialog*>(w))
        other->reject();
    });
    EXPECT_FALSE(action());
    for (const QString& part : {QString::fromStdString(Ini()), QString("wird nicht verwendet"),
                                QString("Jeder Benutzer darf sie ändern."), QString("chmod go-w")})
      EXPECT_TRUE(shown.contains(part)) << part.toStdString() << " in " << shown.toStdString();
  }
  // Made usable while the dialog is open: its fields still hold the defaults, which must not replace the file.
  ::chmod(Ini().c_str(), 0644);
  QString shown;
  ConfirmNextMessage(shown);
  EXPECT_FALSE(dialog.Save());
  EXPECT_TRUE(shown.contains("wurde beim Öffnen dieses Dialogs nicht verwendet")) << shown.toStdString();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  dialog.reject();
  ::chmod(Ini().c_str(), 0666);
  EXPECT_EQ(TempFolder::ReadFile(folder_ / "ovcloudservice.ini"), text);
  struct stat info {};
  ASSERT_EQ(::stat(Ini().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_FALSE(fs::exists(folder_.Dir() / "www" / "assets" / "serverconfig.json"));
  EXPECT_FALSE(fs::exists(folder_.Dir() / "ovweb_certificate.crt"));
}

// The web client's file decides what the dialog shows of it; the settings file's copy stands in only without one.
TEST_F(ServerConfigDialog, WebClientValuesComeFromItsFile) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        "[database]\nDriverID=MySQL\nDatabase=ov\n[readonly]\napiurl=http://alt:1/api\n"
                        "apikey=ALT\nuseapikey=0\nuserelogin=0\n");
  {
    TfrmConfigCloudServer dialog(nullptr, Ini());
    EXPECT_EQ(dialog.Field<QLineEdit>("edAPIUrl")->text(), "http://alt:1/api");  // no file yet
  }
  TempFolder::WriteFile(folder_.Dir() / "www" / "assets" / "serverconfig.json",
                        R"({"apiurl":"http://neu:2/api","apikey":"K-1","useapikey":"1","userelogin":"1"})");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  const TOVServerSettingsForm form = dialog.Form();
  EXPECT_EQ(form.ApiUrl, "http://neu:2/api");
  EXPECT_EQ(form.ApiKey, "K-1");
  EXPECT_TRUE(form.UseApiKey);
  EXPECT_TRUE(form.UseRelogin);
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(TempFolder::ReadFile(folder_.Dir() / "www" / "assets" / "serverconfig.json"),
            R"({"apiurl":"http://neu:2/api","apikey":"K-1","useapikey":"1","userelogin":"1"})");
}

// One card a server kind, each with its own fields and defaults: the stored connection fills its kind's card, the
// other card keeps its defaults ("sa" for SQL Server, port 3306 for MySQL).
TEST_F(ServerConfigDialog, EachServerKindHasItsOwnCard) {
  struct Case {
    const char* stored;
    const char* visibleCard;
    const char *mssqlServer, *mssqlUser, *mysqlHost, *mysqlPort, *mysqlDatabase;
  };
  const Case cases[] = {
      {"DriverID=MySQL\nServer=db1\nPort=3310\nDatabase=ov\nUsername=ovuser\n", "paMySQL", "", "sa", "db1", "3310",
       "ov"},
      {"DriverID=MSSQL\nServer=srv\\inst\nDatabase=zeit\nUsername=ovsql\nOSAuthent=0\n", "paMSSQL", "SRV\\INST",
       "ovsql", "", "3306", ""},
      {"DriverID=SQLITE\nDatabase=ov.sqlite\nServer=alt\n", "paSQLite", "", "sa", "", "3306", ""},
      {"DriverID=\n", "", "", "sa", "", "3306", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini", std::string("[database]\n") + c.stored);
    TfrmConfigCloudServer dialog(nullptr, Ini());
    for (const char* card : {"paMySQL", "paMSSQL", "paSQLite", "gbAccess"})
      EXPECT_EQ(!dialog.Field<QWidget>(card)->isHidden(), std::string(card) == c.visibleCard) << card;
    EXPECT_EQ(dialog.Field<QComboBox>("cbServerMSSQL")->currentText().toStdString(), c.mssqlServer);
    EXPECT_EQ(dialog.Field<QLineEdit>("edUsernameMSSQL")->text().toStdString(), c.mssqlUser);
    EXPECT_EQ(dialog.Field<QLineEdit>("edServerMySQL")->text().toStdString(), c.mysqlHost);
    EXPECT_EQ(dialog.Field<QLineEdit>("edPortMySQL")->text().toStdString(), c.mysqlPort);
    EXPECT_EQ(dialog.Field<QComboBox>("cbDatabasenameMySQL")->currentText().toStdString(), c.mysqlDatabase);
    EXPECT_TRUE(dialog.Field<QRadioButton>("rbSecuritySQL")->isChecked());
    EXPECT_TRUE(dialog.Field<QWidget>("rbSecurityWindows")->isHidden());
    for (const char* kind : {"rbSQLite", "rbMSSQL", "rbMySQL"}) {
      auto* button = dialog.Field<QRadioButton>(kind);
      EXPECT_EQ(button->font().bold(), button->isChecked()) << kind;
    }
  }
}

// Switching from MySQL to SQL Server: the SQL Server card's fields are saved under the same keys, the MySQL port
// stays in the file, and the next opening shows them on their card.
TEST_F(ServerConfigDialog, SqlServerCardIsSavedAndReadBack) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        "[database]\nDriverID=MySQL\nServer=db1\nPort=3310\nDatabase=ov\n[readonly]\n"
                        "apiurl=http://h:1/api\n");
  {
    TfrmConfigCloudServer dialog(nullptr, Ini());
    dialog.show();
    dialog.Pages()->setCurrentIndex(1);
    dialog.Field<QRadioButton>("rbMSSQL")->click();
    EXPECT_TRUE(dialog.Field<QRadioButton>("rbMSSQL")->font().bold());
    EXPECT_FALSE(dialog.Field<QRadioButton>("rbMySQL")->font().bold());
    auto* server = dialog.Field<QComboBox>("cbServerMSSQL");
    EXPECT_TRUE(dialog.focusWidget() == server || dialog.focusWidget() == server->lineEdit());
    QTest::keyClicks(dialog.Field<QComboBox>("cbServerMSSQL"), "srv\\sqlexpress");
    EXPECT_EQ(dialog.Field<QComboBox>("cbServerMSSQL")->currentText(), "SRV\\SQLEXPRESS");
    dialog.Field<QComboBox>("cbDatabasenameMSSQL")->setCurrentText("zeit");
    dialog.Field<QLineEdit>("edPasswordMSSQL")->setText("g;heim");
    ASSERT_TRUE(dialog.Save());
  }
  TMemIniFile ini;
  ASSERT_TRUE(ini.LoadFromFile(Ini()));
  struct Key {
    const char* key;
    const char* value;
  };
  for (const Key& k : {Key{"DriverID", "MSSQL"}, Key{"Server", "SRV\\SQLEXPRESS"}, Key{"Database", "zeit"},
                       Key{"Username", "sa"}, Key{"OSAuthent", "0"}, Key{"Port", "3310"}}) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(ini.ReadString("database", k.key, "<missing>"), k.value);
  }
  EXPECT_NE(ini.ReadString("database", "Password", ""), "g;heim");  // scrambled
  TfrmConfigCloudServer again(nullptr, Ini());
  EXPECT_TRUE(again.Field<QRadioButton>("rbMSSQL")->isChecked());
  EXPECT_EQ(again.Field<QComboBox>("cbServerMSSQL")->currentText(), "SRV\\SQLEXPRESS");
  EXPECT_EQ(again.Field<QComboBox>("cbDatabasenameMSSQL")->currentText(), "zeit");
  EXPECT_EQ(again.Field<QLineEdit>("edPasswordMSSQL")->text(), "g;heim");
  EXPECT_EQ(again.Field<QLineEdit>("edServerMySQL")->text(), "");  // the other card: its defaults
}

// Each card's buttons wait for the fields they need.
TEST_F(ServerConfigDialog, CardButtonsFollowTheirFields) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  struct Case {
    const char* field;
    const char* text;
    const char* button;
    bool enabled;
  };
  const Case cases[] = {
      {"cbServerMSSQL", "", "btnTestMSSQL", false},          {"cbServerMSSQL", "SRV", "btnTestMSSQL", true},
      {"cbDatabasenameMSSQL", "", "btnConnectMSSQL", false}, {"cbDatabasenameMSSQL", "zeit", "btnConnectMSSQL", true},
      {"cbServerMSSQL", "", "btnConnectMSSQL", false},       {"edServerMySQL", "", "btnTestMySQL", false},
      {"edServerMySQL", "", "btnConnectMySQL", false},       {"edServerMySQL", "db1", "btnTestMySQL", true},
      {"edServerMySQL", "db1", "btnConnectMySQL", true},     {"edPortMySQL", "", "btnConnectMySQL", false},
      {"edPortMySQL", "3306", "btnConnectMySQL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.text + " " + c.button);
    if (auto* combo = dialog.Field<QComboBox>(c.field))
      combo->setCurrentText(c.text);
    else
      dialog.Field<QLineEdit>(c.field)->setText(c.text);
    EXPECT_EQ(dialog.Field<QPushButton>(c.button)->isEnabled(), c.enabled);
  }
}

// A settings file that names Windows' own sign-on for SQL Server: the choice shows, name and password are not
// asked, and the database list asks for that sign-on.
TEST_F(ServerConfigDialog, StoredWindowsSecurityIsShown) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        "[database]\nDriverID=MSSQL\nServer=SRV\nDatabase=zeit\nOSAuthent=1\n");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  EXPECT_FALSE(dialog.Field<QWidget>("rbSecurityWindows")->isHidden());
  EXPECT_TRUE(dialog.Field<QRadioButton>("rbSecurityWindows")->isChecked());
  EXPECT_FALSE(dialog.Field<QLineEdit>("edUsernameMSSQL")->isEnabled());
  EXPECT_FALSE(dialog.Field<QLineEdit>("edPasswordMSSQL")->isEnabled());
  EXPECT_TRUE(dialog.Form().DbOSAuthent);
  EXPECT_NE(GetMSSQLDatabaseListParams(dialog.Form()).find("OSAuthent=Yes"), std::string::npos);
  dialog.Field<QRadioButton>("rbSecuritySQL")->click();
  EXPECT_TRUE(dialog.Field<QLineEdit>("edUsernameMSSQL")->isEnabled());
  EXPECT_FALSE(dialog.Form().DbOSAuthent);
}

// The MySQL card against the test server: its database list drops down with the server's databases, and
// "Verbinden" tests the chosen one.
TEST_F(ServerConfigDialog, MySqlCardListsAndConnectsOnTheTestServer) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  ovdbtest::TestDatabase db(ovdbtest::Backend::MariaDB);
  db.connect()->execute("create table {id system} (patchlevel integer)");
  db.connect()->execute("insert into {id system} values (95)");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.Field<QLineEdit>("edServerMySQL")->setText(QString::fromStdString(db.definition().server));
  dialog.Field<QLineEdit>("edPortMySQL")->setText(QString::number(db.definition().port));
  dialog.Field<QLineEdit>("edUsernameMySQL")->setText(QString::fromStdString(db.definition().user));
  dialog.Field<QLineEdit>("edPasswordMySQL")->setText(QString::fromStdString(db.definition().password));
  auto* databases = dialog.Field<QComboBox>("cbDatabasenameMySQL");
  databases->setCurrentText("");
  databases->showPopup();
  databases->hidePopup();
  const int found = databases->findText(QString::fromStdString(db.definition().database));
  ASSERT_GE(found, 0);
  EXPECT_EQ(databases->findText("information_schema"), -1);
  databases->setCurrentIndex(found);
  QString shown;
  ConfirmNextMessage(shown);
  dialog.Field<QPushButton>("btnConnectMySQL")->click();
  EXPECT_TRUE(shown.contains("Verbindung hergestellt. Patchlevel 95")) << shown.toStdString();
}

}  // namespace

namespace {

using configtest::StartedAs;

}  // namespace

// "SSL verwenden" ticked and saved straight away, the URL field never left: the files name the https address.
TEST_F(ServerConfigDialog, SaveWritesTheApiUrlThatMatchesTls) {
  TempFolder::WriteFile(folder_.Dir() / "www" / "assets" / "serverconfig.json", R"({"apiurl":"http://h:9100/api"})");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  ASSERT_EQ(dialog.Field<QLineEdit>("edAPIUrl")->text(), "http://h:9100/api");
  dialog.Field<QCheckBox>("cbSSLActive")->setChecked(true);
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(dialog.Field<QLineEdit>("edAPIUrl")->text(), "https://h:9100/api");
  TMemIniFile ini;
  ASSERT_TRUE(ini.LoadFromFile(Ini()));
  EXPECT_EQ(ini.ReadString("readonly", "apiurl", ""), "https://h:9100/api");
  EXPECT_NE(TempFolder::ReadFile(folder_.Dir() / "www" / "assets" / "serverconfig.json")
                .find(R"("apiurl":"https://h:9100/api")"),
            std::string::npos);
}

// Certificate and key names without a folder lie in the program folder, and the fields say so.
TEST_F(ServerConfigDialog, CertificateNamesWithoutFolderShowTheProgramFolder) {
  TempFolder::WriteFile(folder_ / "ovweb.crt", "x");
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        TempFolder::ReadFile(folder_ / "ovcloudservice.ini") +
                            "[SSL]\nSSLActive=1\nSCERT=ovweb.crt\nRSAKEY=/etc/ov/key.pem\nROOTCERT=\n");
  TfrmConfigCloudServer dialog(nullptr, Ini());
  EXPECT_EQ(dialog.Field<QLineEdit>("edSCERT")->text().toStdString(), (folder_.Dir() / "ovweb.crt").string());
  EXPECT_EQ(dialog.Field<QLineEdit>("edSCERT")->styleSheet(), "");  // found there: not red
  EXPECT_EQ(dialog.Field<QLineEdit>("edRSAKEY")->text(), "/etc/ov/key.pem");
  EXPECT_EQ(dialog.Field<QLineEdit>("edROOTCERT")->text(), "");
}

// Started as "ovcloudservicecontrol" (any case) the dialog is in web-service mode: it copies the record published
// without a service name and warns while MS SQL Server with Windows' sign-on is chosen; under its own name it does
// neither.
TEST_F(ServerConfigDialog, WebServiceModeByTheProgramsName) {
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                        "[database]\nDriverID=MSSQL\nServer=SRV\nDatabase=zeit\nOSAuthent=1\n");
  const std::string block = OVStatusSharedMemoryName("");
  std::optional<platform::os::SharedMemory> published;
  if (!platform::os::SharedMemory::Exists(block)) {
    TOVWebserverInfo record{};
    record.Port = 9321;
    const auto bytes = OVEncodeWebserverInfo(record);
    published.emplace(platform::os::SharedMemory::Create(block, kOVWebserverInfoSize));
    std::memcpy(published->Data(), bytes.data(), bytes.size());
  }
  struct Case {
    const char* startName;
    bool webservice;
  } cases[] = {{"/opt/ov/OVCloudServiceConfig", false},
               {"./ovcloudservicecontrol", true},
               {"/usr/local/bin/OVCloudServiceControl", true},
               {"ovcloudservicecontrol.sh", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startName);
    StartedAs started(c.startName);
    TfrmConfigCloudServer dialog(nullptr, Ini());
    dialog.show();
    dialog.Pages()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(dialog.IsWebservice(), c.webservice);
    auto* warning = dialog.Field<QLabel>("lbWarningLoginNeeded");
    EXPECT_EQ(warning->isVisible(), c.webservice);
    if (published) {
      EXPECT_EQ(dialog.Record().Port, c.webservice ? 9321 : 0);
    }
    // SQL Server's own sign-on needs no warning.
    dialog.Field<QRadioButton>("rbSecuritySQL")->click();
    EXPECT_FALSE(warning->isVisible());
    dialog.reject();
  }
}

// "Sicherheit" at the dialog's first size: with SSL on every field has its full height (the page scrolls instead of
// squeezing them); with SSL off the group folds up to its switch. The proxy group on "Allgemein" does the same.
TEST_F(ServerConfigDialog, SecurityPageShowsWholeFieldsAndFoldsWhatIsOff) {
  TfrmConfigCloudServer dialog(nullptr, Ini());
  dialog.show();
  dialog.Pages()->setCurrentIndex(2);
  auto* ssl = dialog.Field<QCheckBox>("cbSSLActive");
  ssl->setChecked(true);
  QApplication::processEvents();
  EXPECT_EQ(dialog.size(), QSize(626, 587));
  EXPECT_NE(qobject_cast<QScrollArea*>(dialog.Pages()->currentWidget()), nullptr);
  for (const char* name :
       {"edSCERT", "edROOTCERT", "edRSAKEY", "edSSLPassword", "edJWTExpiresAfter", "edUpdateCheckInterval"}) {
    SCOPED_TRACE(name);
    auto* field = dialog.Field<QWidget>(name);
    EXPECT_TRUE(field->isVisible());
    EXPECT_GE(field->height(), field->sizeHint().height());
  }
  const int open = dialog.Field<QWidget>("gbSSL")->height();
  ssl->setChecked(false);
  QApplication::processEvents();
  EXPECT_FALSE(dialog.Field<QWidget>("edSCERT")->isVisible());
  EXPECT_LT(dialog.Field<QWidget>("gbSSL")->height(), open / 2);

  dialog.Pages()->setCurrentIndex(0);
  auto* proxy = dialog.Field<QCheckBox>("cbProxyActive");
  proxy->setChecked(false);
  QApplication::processEvents();
  EXPECT_FALSE(dialog.Field<QWidget>("edProxyServer")->isVisible());
  proxy->setChecked(true);
  QApplication::processEvents();
  EXPECT_TRUE(dialog.Field<QWidget>("edProxyServer")->isVisible());
  dialog.reject();
}
