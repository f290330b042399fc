// Journeys through the desktop program as an administrator takes them, against the real service program under our
// supervisor: the steps in a row, each one on the state the one before left.
#include "config/InfoDialog.h"
#include "config/WebHelpWindow.h"
#include "common/gui/vxShell.h"
#include "config/MainWindow.h"
#include "config/ServerConfigDialog.h"
#include "config/ServiceLoginDialog.h"

#include "common/gui/vxForms.h"
#include "common/gui/vxLanguage.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxSettings.h"
#include "common/vxServiceControl.h"
#include "platform/os/ServiceManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"
#include "tests/config/StartedAs.h"
#include "tests/config/LoopbackManual.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ovtest::FreePort;
using ovtest::ScopedEnv;
using ovtest::TempFolder;

namespace journey {

// Everything a message dialog showed: its instruction and all its texts.
struct Shown {
  QString instruction;
  QString texts;
};

// Answers the next task dialog with a button and keeps what it showed.
void Answer(int button, Shown* shown = nullptr) {
  WhenModalShows([button, shown](QWidget* w) {
    if (shown) {
      if (auto* l = w->findChild<QLabel*>("instruction")) shown->instruction = l->text();
      for (QLabel* l : w->findChildren<QLabel*>()) shown->texts += l->text() + "\n";
    }
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(button);
  });
}

// A program folder as an installation has it: the service program, its settings, the web client's folder, and a
// supervisor of the test's own. Open to others, as the service's account must reach it.
struct Installation {
  // The per-user settings (placements, answers, language) of this journey alone.
  TempFolder user;
  ScopedEnv userSettings{"XDG_CONFIG_HOME", user.Path()};
  TempFolder temp;
  // The folders the install makes for what the service writes, of this journey alone (as /var/lib and /var/log are
  // for an installation): a later journey of the same process installs under the same name.
  TempFolder var;
  ScopedEnv stateRoot{"OV_STATE_ROOT", (var.Dir() / "lib").string()};
  ScopedEnv logRoot{"OV_LOG_ROOT", (var.Dir() / "log").string()};
  std::string name = "OVJourney" + std::to_string(::getpid());
  unsigned short port = FreePort();
  fs::path ini = temp / "ovcloudservice.ini";
  std::shared_ptr<platform::os::SupervisorServiceManager> manager =
      std::make_shared<platform::os::SupervisorServiceManager>(temp / "state");

  Installation() {
    fs::permissions(temp.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(var.Dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    TempFolder::WriteFile(ini, "[general]\nServicename=" + name + "\nShowWebHelp=0\n[connection]\nIP=127.0.0.1\nport=" +
                                   std::to_string(port) + "\n[database]\nDriverID=SQLITE\nDatabase=ov.sqlite\n");
    TempFolder::WriteFile(temp / "www" / "assets" / "serverconfig.json",
                          R"({"apiurl":"https://127.0.0.1:)" + std::to_string(port) + R"(/api"})");
    const fs::path program = fs::path(OV_BINARY_DIR) / "server/host/OVCloudService";
    std::error_code ec;
    fs::create_hard_link(program, temp / "OVCloudService", ec);
    if (ec) fs::copy_file(program, temp / "OVCloudService");
    // The service starts only on a database that is there.
    EXPECT_EQ(ovtest::CreateSqliteDatabase(temp / "ov.sqlite"), 0);
    SetServiceControlManager(manager);
  }
  ~Installation() {
    StopWindowsService("", name);
    DeleteWindowsService("", name);
    SetServiceControlManager(nullptr);
  }
  // The service's own output (its standard output and error) as the supervisor keeps it.
  std::string ServiceLog() const { return TempFolder::ReadFile(manager->logFile(name)); }
};

// The recommended account stands for a system account of the test's own, which the install makes and the test
// removes again.
struct SystemAccount {
  std::string name = "ovj" + std::to_string(::getpid());
  ScopedEnv env{"OV_SERVICE_ACCOUNT", name};
  ~SystemAccount() {
    if (::getpwnam(name.c_str())) (void)!std::system(("userdel " + name + " 2>/dev/null").c_str());
  }
};

// The configuration dialog opened from the main window's "Konfiguration"; `steps` runs in it.
void InConfiguration(TfrmMainOVCloudServiceConfig& window, std::function<void(TfrmConfigCloudServer&)> steps) {
  bool opened = false;
  WhenModalShows([&](QWidget* w) {
    auto* dialog = dynamic_cast<TfrmConfigCloudServer*>(w);
    if (!dialog) return;
    opened = true;
    steps(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  window.ActionButton("btnConfig")->click();
  EXPECT_TRUE(opened);
}

// Ticks the window until the running service has stamped its start, at most 15 seconds.
void WaitForRecord(TfrmMainOVCloudServiceConfig& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do {
    window.Tick();
    if (window.Record().DateTimeStarted != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
}

// `count` plain GETs of the path, a few connections at a time; how many were answered.
int GetMany(unsigned short port, const std::string& path, int count) {
  std::atomic<int> answered{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, share = count / 4 + (w < count % 4 ? 1 : 0)] {
      for (int i = 0; i < share; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
          char buffer[4096];
          if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size()) &&
              ::recv(fd, buffer, sizeof buffer, 0) > 0)
            ++answered;
          while (::recv(fd, buffer, sizeof buffer, 0) > 0) {}
        }
        ::close(fd);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return answered;
}

// The English language file beside a program of the test's own, so that the language menu offers it.
struct EnglishOffered {
  TempFolder folder;
  fs::path program = folder / "OVCloudServiceConfig";
  EnglishOffered() {
    fs::copy_file(OV_CONFIG_LANGUAGE_QM, folder / "OVCloudServiceConfig.en");
    SetLanguageProgramFile(program.string());
  }
  ~EnglishOffered() {
    ResetToBuiltInLanguage();
    SetLanguageProgramFile({});
  }
  // The program's own ini ([Currency] overrides the number formats).
  fs::path Ini() const { return folder / "ovcloudserviceconfig.ini"; }
};

void ChooseLanguage(QPushButton* button, int id) {
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->menu(), nullptr);
  for (QAction* action : button->menu()->actions())
    if (action->data().toInt() == id) return action->trigger();
  FAIL() << "no menu entry for language " << id;
}

QStringList GroupTitles(const QWidget& window) {
  QStringList titles;
  for (const QGroupBox* box : window.findChildren<QGroupBox*>()) titles << box->title();
  return titles;
}

using configtest::StartedAs;

// The first opening of the configuration dialog shows the quick-start help beside it, loaded and clear of its buttons;
// then make a certificate, save (the web client's file now names https), install with the recommended account,
// start, read the status: the service runs with TLS, since the install let its account read the key the dialog made
// (and no one else).
void CertificateJourney(bool webservice) {
  Installation setup;
  SystemAccount account;
  ovtest::LoopbackManual manual;
  std::unique_ptr<StartedAs> started;
  if (webservice) started = std::make_unique<StartedAs>((setup.temp / "ovcloudservicecontrol").string());
  SetShellOpener([](const std::string&) { return true; });
  // A first start: the help has not been shown yet, and the web client still has the address of a plain server.
  std::string settings = TempFolder::ReadFile(setup.ini);
  settings.replace(settings.find("ShowWebHelp=0"), 13, "ShowWebHelp=1");
  TempFolder::WriteFile(setup.ini, settings);
  const fs::path webConfig = setup.temp / "www" / "assets" / "serverconfig.json";
  TempFolder::WriteFile(webConfig, R"({"apiurl":"http://127.0.0.1:)" + std::to_string(setup.port) + R"(/api"})");
  TfrmMainOVCloudServiceConfig window(setup.ini.string());
  window.SetForceClose();
  window.Tick();

  bool opened = false;
  WhenModalShows([&](QWidget* w) {
    auto* dialog = dynamic_cast<TfrmConfigCloudServer*>(w);
    if (!dialog) return;
    opened = true;
    struct Close {
      TfrmConfigCloudServer* dialog;
      ~Close() {
        if (dialog->isVisible()) dialog->reject();
      }
    } close{dialog};
    EXPECT_EQ(dialog->IsWebservice(), webservice);
    // The help comes half a second after the dialog and loads its page.
    QPointer<TfrmWebHelp> help;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !help && std::chrono::steady_clock::now() < until;) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* h = dynamic_cast<TfrmWebHelp*>(top); h && h->isVisible()) help = h;
    }
    ASSERT_FALSE(help.isNull());
    ovtest::WaitForLoad(help);
    ASSERT_FALSE(help.isNull());
    EXPECT_EQ(help->LoadResult(), std::optional<bool>(true));
    EXPECT_EQ(help->Url(), manual.Base() + "quick-start.htm");
    EXPECT_TRUE(help->screen()->availableGeometry().contains(help->frameGeometry()));
    for (const char* button : {"btnOk", "btnCancel", "btnHelp"}) {
      auto* b = dialog->Field<QPushButton>(button);
      const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
      EXPECT_FALSE(help->frameGeometry().intersects(onScreen)) << button;
    }
    help->close();

    dialog->Pages()->setCurrentIndex(2);
    dialog->Field<QCheckBox>("cbSSLActive")->setChecked(true);
    // The key's password, asked masked; the key is written encrypted with it.
    Shown made;
    bool masked = false;
    WhenModalShows([&](QWidget* w) {
      auto* password = w->findChild<QLineEdit*>("value");
      if (!password) return;
      masked = password->echoMode() == QLineEdit::Password;
      password->setText("geheim-42");
      Answer(mrOk, &made);
      static_cast<QDialog*>(w)->accept();
    });
    EXPECT_TRUE(dialog->CreateCertificate());
    EXPECT_TRUE(masked);
    EXPECT_TRUE(made.texts.contains("wurde erstellt")) << made.texts.toStdString();
    EXPECT_EQ(dialog->Field<QLineEdit>("edSSLPassword")->text(), "geheim-42");
    EXPECT_TRUE(dialog->Save());
  });
  window.ActionButton("btnConfig")->click();
  ASSERT_TRUE(opened);
  EXPECT_EQ(TempFolder::ReadFile(webConfig).find(R"("apiurl":"https://127.0.0.1:)" + std::to_string(setup.port)), 1u)
      << TempFolder::ReadFile(webConfig);
  const std::string key = (setup.temp / "ovweb_privatekey.pem").string();
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(TempFolder::ReadFile(key).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(TempFolder::ReadFile(setup.ini).find("geheim-42"), std::string::npos);  // stored scrambled

  // Install as "Lokaler Dienst (Empfohlen)" and start at once.
  Shown question;
  WhenModalShows([&](QWidget* w) {
    if (auto* login = dynamic_cast<TfrmServiceInstallLogin*>(w)) login->Install();
    Answer(mrYes, &question);
  });
  window.ActionButton("btnInstall")->click();
  EXPECT_EQ(question.instruction, "OVCloud-Dienst starten");
  ASSERT_EQ(window.Res(), 4) << setup.ServiceLog();
  EXPECT_EQ(setup.manager->definition(setup.name)->user, account.name);

  WaitForRecord(window);
  EXPECT_EQ(window.ValueText("Status:"), "SERVICE_RUNNING");
  EXPECT_EQ(window.findChild<QLabel*>("lbStatusOptionsSSL")->text(), "SSL aktiv");
  EXPECT_EQ(window.ValueText("Port:"), QString::number(setup.port));
  // The key stays root's and is the account's group's to read; others get nothing.
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, ::getpwnam(account.name.c_str())->pw_gid);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  SetShellOpener(nullptr);
}

}  // namespace journey

using namespace journey;

TEST(Journey, FirstConfigurationWithHelpCertificateInstallStartStatus) {
  if (::geteuid() != 0) GTEST_SKIP() << "the recommended account is a system account: only root can make it";
  CertificateJourney(false);
}

TEST(Journey, TheSameInWebServiceMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "the recommended account is a system account: only root can make it";
  CertificateJourney(true);
}

// A start that fails shows the program's own text in the interface's language, and after it, as a detail, why the
// service itself says it failed.
TEST(Journey, FailedStartShowsTheServicesOwnReason) {
  Installation setup;
  TempFolder::WriteFile(setup.temp / "broken.pem",
                        "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
  TempFolder::WriteFile(setup.ini,
                        TempFolder::ReadFile(setup.ini) + "[SSL]\nSSLActive=1\nSCERT=broken.pem\nRSAKEY=broken.pem\n");
  ASSERT_TRUE(CreateWindowsService("", (setup.temp / "OVCloudService").string(), setup.name, SERVICE_AUTO_START, "", "",
                                   setup.name));
  TfrmMainOVCloudServiceConfig window(setup.ini.string());
  window.SetForceClose();
  window.Tick();
  Shown failed;
  Answer(mrOk, &failed);
  window.ActionButton("btnStart")->click();
  EXPECT_EQ(failed.instruction, "Dienst nicht gestartet");
  std::string log = setup.ServiceLog();
  while (!log.empty() && std::isspace(static_cast<unsigned char>(log.back()))) log.pop_back();
  const std::string lastLine = log.substr(log.find_last_of('\n') + 1);
  ASSERT_FALSE(lastLine.empty());
  EXPECT_TRUE(failed.texts.contains(QString::fromStdString(lastLine))) << failed.texts.toStdString();
  const qsizetype own = failed.texts.indexOf("Das starten des Dienstes ist fehlgeschlagen.");
  const qsizetype detail = failed.texts.indexOf("Der Dienst meldet: ");
  EXPECT_NE(own, -1) << failed.texts.toStdString();
  EXPECT_GT(detail, own) << failed.texts.toStdString();
  EXPECT_GT(failed.texts.indexOf(QString::fromStdString(lastLine)), detail) << failed.texts.toStdString();
  EXPECT_EQ(window.Res(), 1);
}

// Switch the language while the main window shows a running service and the configuration dialog is open: both
// show the new language at once, the numbers take the formats read anew, and the window keeps its place.
TEST(Journey, LanguageSwitchRetranslatesTheOpenWindows) {
  Installation setup;
  EnglishOffered english;
  ASSERT_TRUE(CreateWindowsService("", (setup.temp / "OVCloudService").string(), setup.name, SERVICE_AUTO_START, "", "",
                                   setup.name));
  ASSERT_TRUE(StartWindowsService("", setup.name, 59));
  // "/" is an action of the website controller: each one counts, and a thousand and more show a separator.
  ASSERT_EQ(GetMany(setup.port, "/", 1001), 1001);
  SetShellOpener([](const std::string&) { return true; });
  TfrmMainOVCloudServiceConfig window(setup.ini.string());
  window.SetForceClose();
  window.show();
  const QRect screen = window.screen()->availableGeometry();
  window.setGeometry(screen.left() + 37, screen.top() + 23, std::min(660, screen.width() - 60),
                     std::min(540, screen.height() - 40));
  QApplication::processEvents();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (window.Record().CommandCount < 1001 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    window.Tick();
  }
  ASSERT_GE(window.Record().CommandCount, 1001);
  TfrmConfigCloudServer dialog(&window, setup.ini.string(), window.ValueText("IP:"));
  dialog.show();
  EXPECT_EQ(window.ActionButton("btnStart")->text(), "&Starten");
  EXPECT_EQ(dialog.Pages()->tabText(0), "Allgemein");
  const QRect placed = window.geometry();

  // The formats are read anew with the switch: here the program's ini names its own separator.
  TempFolder::WriteFile(english.Ini(), "[Currency]\nThousandSeparator='\n");
  ChooseLanguage(window.findChild<QPushButton*>("btnLanguage"), LanguageEnglish);
  EXPECT_EQ(CurrentLanguageId(), LanguageEnglish);

  // The main window, without a restart or a tick.
  EXPECT_EQ(window.ActionButton("btnStart")->text(), "&Start");
  EXPECT_EQ(window.ActionButton("btnConfig")->text(), "Configuration");
  EXPECT_TRUE(GroupTitles(window).contains("Statistics")) << GroupTitles(window).join(", ").toStdString();
  EXPECT_FALSE(GroupTitles(window).contains("Statistik"));
  QStringList captions;
  for (const QLabel* label : window.findChildren<QLabel*>()) captions << label->text();
  EXPECT_TRUE(captions.contains("Commands:")) << captions.join(", ").toStdString();
  EXPECT_FALSE(captions.contains("Befehle:"));
  EXPECT_FALSE(window.TrayIcon()->toolTip().contains("Konfiguration")) << window.TrayIcon()->toolTip().toStdString();
  const QString commands = window.ValueText("Befehle:");
  EXPECT_TRUE(commands.startsWith(QString::fromStdString(FormatThousands(window.Record().CommandCount, '\''))))
      << commands.toStdString();
  EXPECT_EQ(window.geometry(), placed);

  // The open dialog, as it stands.
  EXPECT_EQ(dialog.Pages()->tabText(0), "General");
  EXPECT_EQ(dialog.Pages()->tabText(2), "Security");
  EXPECT_EQ(dialog.Field<QPushButton>("btnOk")->text(), "&Save");
  EXPECT_FALSE(dialog.Field<QLabel>("lbLoggerNote")->text().contains("Protokoll"))
      << dialog.Field<QLabel>("lbLoggerNote")->text().toStdString();

  // And back.
  ChooseLanguage(window.findChild<QPushButton*>("btnLanguage"), LanguageGerman);
  EXPECT_EQ(window.ActionButton("btnStart")->text(), "&Starten");
  EXPECT_EQ(dialog.Pages()->tabText(0), "Allgemein");
  EXPECT_EQ(window.geometry(), placed);
  dialog.reject();
}

// Start from a program whose settings file lies elsewhere than the service's, on a machine where TLS libraries are
// missing: the warning about OpenSSL comes first and the start goes on; behind the warning about the other settings
// file the buttons already show the running service; the status counts what the service counted (controller actions
// only: not a static file, a 404, a refused login or a request without a token) and names the missing library.
TEST(Journey, StartWarnsThenShowsWhatTheServiceCounted) {
  Installation setup;
  ASSERT_TRUE(CreateWindowsService("", (setup.temp / "OVCloudService").string(), setup.name, SERVICE_AUTO_START, "", "",
                                   setup.name));
  TempFolder elsewhere;
  const fs::path otherIni = elsewhere / "ovcloudservice.ini";
  fs::copy_file(setup.ini, otherIni);
  TfrmMainOVCloudServiceConfig window(otherIni.string());
  window.SetForceClose();
  window.SetTlsLibraries({"libov-missing-tls.so.9"});
  window.Tick();

  Shown tls, warning;
  bool startEnabled = true, stopEnabled = false;
  WhenModalShows([&](QWidget* first) {
    if (auto* l = first->findChild<QLabel*>("instruction")) tls.instruction = l->text();
    for (QLabel* l : first->findChildren<QLabel*>()) tls.texts += l->text() + "\n";
    WhenModalShows([&](QWidget* second) {
      if (auto* l = second->findChild<QLabel*>("instruction")) warning.instruction = l->text();
      for (QLabel* l : second->findChildren<QLabel*>()) warning.texts += l->text() + "\n";
      startEnabled = window.ActionButton("btnStart")->isEnabled();
      stopEnabled = window.ActionButton("btnStop")->isEnabled();
      if (auto* d = dynamic_cast<TvxTaskDialog*>(second)) d->Press(mrOk);
    });
    if (auto* d = dynamic_cast<TvxTaskDialog*>(first)) d->Press(mrOk);
  });
  window.ActionButton("btnStart")->click();
  EXPECT_EQ(tls.instruction, "SSL-Fehler");
  EXPECT_TRUE(tls.texts.contains("WARNING: Can not initialize OpenSSL!")) << tls.texts.toStdString();
  ASSERT_EQ(window.Res(), 4) << setup.ServiceLog();
  EXPECT_TRUE(warning.texts.contains("liegt nicht am selben Ort")) << warning.texts.toStdString();
  EXPECT_FALSE(startEnabled);
  EXPECT_TRUE(stopEnabled);

  // Six requests; the website controller's "/" and "/_status" are actions, the others are answered without one.
  struct Request {
    const char* path;
    bool counts;
  };
  const Request requests[] = {
      {"/", true},           {"/_status", true}, {"/index.html", false}, {"/api/nowhere", false},
      {"/api/times", false}, {"/", true}};
  int expected = 0;
  for (const Request& r : requests) {
    EXPECT_EQ(GetMany(setup.port, r.path, 1), 1) << r.path;
    expected += r.counts ? 1 : 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    window.Tick();
  } while (window.Record().CommandCount < expected && std::chrono::steady_clock::now() < deadline);
  // One more record, written after that one: nothing else is counted.
  const double written = window.Record().DateTimeLastWrite;
  const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    window.Tick();
  } while (window.Record().DateTimeLastWrite <= written && std::chrono::steady_clock::now() < next);
  EXPECT_GT(window.Record().DateTimeLastWrite, written);
  EXPECT_EQ(window.Record().CommandCount, expected);
  EXPECT_EQ(window.ValueText("Befehle:"), QString::number(expected));
  EXPECT_EQ(window.ValueText("Fehler:"), "0");
  EXPECT_TRUE(window.findChild<QLabel*>("lbStatusOptionsSSL")->text().endsWith(" [libov-missing-tls.so.9]"))
      << window.findChild<QLabel*>("lbStatusOptionsSSL")->text().toStdString();
  // The options read "SSL ..., Komprimierung aktiv": the second begins where the first ends.
  window.show();
  QApplication::processEvents();
  auto* ssl = window.findChild<QLabel*>("lbStatusOptionsSSL");
  auto* compression = window.findChild<QLabel*>("lbStatusOptionsCompression");
  ASSERT_EQ(compression->text(), ", Komprimierung aktiv");
  if (compression->y() == ssl->y()) {
    EXPECT_EQ(compression->x(), ssl->geometry().right() + 1);
  }
}

// Every address the program opens comes from one place, the [Links] section of its own ini: the main window's and the
// dialogs' "Hilfe", the info window's banner and contact links, the about box's update link and the quick-start help.
TEST(Journey, EveryAddressComesFromOnePlace) {
  Installation setup;
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  const std::string programIni = GetIniFileName(true);
  auto everyOpening = [&] {
    opened.clear();
    TfrmMainOVCloudServiceConfig window(setup.ini.string());
    window.SetForceClose();
    window.ActionButton("btnHelp")->click();
    WhenModalShows([](QWidget* w) {
      for (QLabel* link : w->findChildren<QLabel*>()) {
        static const QRegularExpression href(R"re(href="([^"]+)")re");
        const QRegularExpressionMatch m = href.match(link->text());
        if (m.hasMatch()) emit link->linkActivated(m.captured(1));
      }
      static_cast<QDialog*>(w)->accept();
    });
    window.ActionButton("btnInfo")->click();
    TfrmConfigCloudServer dialog(&window, setup.ini.string());
    dialog.Field<QPushButton>("btnHelp")->click();
    TfrmServiceInstallLogin login(&window, "", "");
    for (QPushButton* button : login.findChildren<QPushButton*>())
      if (button->text() == "Hilfe") button->click();
    // The quick-start help shows its address in its own window.
    QPointer<TfrmWebHelp> help = ShowWebHelp(nullptr, false, "", setup.ini.string());
    if (help) {
      opened.push_back(help->Url());
      help->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened;
  };

  TempFolder::WriteFile(programIni,
                        "[Links]\nManualUrl=https://docs.example.net/ov/\nWebsiteUrl=https://www.example.net/\n"
                        "UpdateUrl=https://www.example.net/neu/\nContactMail=hilfe@example.net\n");
  const std::vector<std::string> set = everyOpening();
  const std::vector<std::string> expected = {"https://docs.example.net/ov/cloudserver-configuration.htm",
                                             "https://www.example.net/",
                                             "https://www.example.net/neu/",  // the about box's update link
                                             "mailto:hilfe@example.net",
                                             "https://docs.example.net/ov/cloudserver-configuration.htm#general",
                                             "https://docs.example.net/ov/loginmode.htm",
                                             "https://docs.example.net/ov/quick-start.htm"};
  std::string all;
  for (const std::string& address : set) all += address + "\n";
  for (const std::string& address : expected)
    EXPECT_NE(std::find(set.begin(), set.end(), address), set.end()) << address << " not among\n" << all;
  for (const std::string& address : set)
    EXPECT_TRUE(address.rfind("https://docs.example.net/ov/", 0) == 0 ||
                address.rfind("https://www.example.net/", 0) == 0 || address == "mailto:hilfe@example.net")
        << address;

  // Without settings every address leads to the one host of the defaults.
  fs::remove(programIni);
  for (const std::string& address : everyOpening())
    EXPECT_TRUE(address.rfind("https://www.orvella.de/", 0) == 0 || address == "mailto:support@orvella.de") << address;
  SetShellOpener(nullptr);
}
