// The main window against the real service program under our supervisor, and the program's single-instance rule.
#include "config/MainWindow.h"
#include "config/ServerConfigDialog.h"
#include "config/ServiceLoginDialog.h"

#include "common/gui/vxApplication.h"
#include "common/gui/vxControls.h"
#include "common/gui/vxShell.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxServiceControl.h"
#include "common/vxSettings.h"
#include "platform/db/Connection.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/ServiceManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/Ports.h"
#include "tests/support/StandInUfw.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <pwd.h>

#include <chrono>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using ovtest::FreePort;

// The [connection] lines of a service that listens on a free port of its own: an install checks that its port is
// free, and the default one (9000) may be a running service's of this machine.
std::string OwnPort() { return "[connection]\nIP=127.0.0.1\nport=" + std::to_string(FreePort()) + "\n"; }
using ovtest::ScopedEnv;
using ovtest::TempFolder;
using Clock = std::chrono::steady_clock;

namespace {

// One plain GET; true when an answer came.
bool Get(unsigned short port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (ok) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ok = ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size());
    char buffer[4096];
    ok = ok && ::recv(fd, buffer, sizeof buffer, 0) > 0;
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {}
  }
  ::close(fd);
  return ok;
}

void Link(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to);
}

// Starts the program offscreen; `changes` sets ("NAME=value") or removes ("NAME") variables of this process's
// environment for it; with `output` its standard error goes into that file.
pid_t Spawn(const fs::path& program, const std::vector<std::string>& changes = {}, const fs::path& output = {},
            std::vector<std::string> arguments = {}) {
  std::vector<std::string> envText;
  auto changed = [&changes](const std::string& entry) {
    for (const std::string& change : changes)
      if (entry.compare(0, change.find('=') + 1, change.substr(0, change.find('=')) + "=") == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!changed(*e)) envText.push_back(*e);
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos) envText.push_back(change);
  envText.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  std::vector<char*> argv{path.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const bool spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return spawned ? pid : -1;
}

// Waits for the process's end; its exit code, or -1 when it still runs after the time-out.
int WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Kills the programs a test started that are still running when it ends, also after a failed assertion.
struct Spawned {
  std::vector<pid_t> pids;
  pid_t operator()(pid_t pid) {
    if (pid > 0) pids.push_back(pid);
    return pid;
  }
  ~Spawned() {
    for (pid_t pid : pids) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) continue;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace

TEST(MainWindow, FollowsTheRealServiceFromNotInstalledToRunningAndBack) {
  TempFolder temp;
  std::string name = "OVCfgWin" + std::to_string(::getpid());
  unsigned short port = FreePort();
  TempFolder::WriteFile(
      temp / "ovcloudservice.ini",
      "[general]\nServicename=" + name + "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  fs::create_directories(temp / "www");
  TempFolder::WriteFile(temp / "www/index.html", "<p>x</p>");
  fs::path program = temp / "OVCloudService";
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", program);
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));

  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.Tick();
  EXPECT_EQ(window.Res(), 0);
  EXPECT_EQ(window.windowTitle(), QString("OVCloudserver-Konfiguration: \"%1\"").arg(QString::fromStdString(name)));
  EXPECT_EQ(window.ValueText("Status:"), "SERVICE_NOT_FOUND");
  EXPECT_FALSE(window.Configured());
  EXPECT_FALSE(window.ActionButton("btnInstall")->isEnabled());  // not configured
  EXPECT_TRUE(window.ActionButton("btnConfig")->font().bold());
  EXPECT_FALSE(window.ActionButton("btnStart")->isEnabled());

  ASSERT_TRUE(CreateWindowsService("", program.string(), name, SERVICE_AUTO_START, "", "", "Test"));
  window.Tick();
  EXPECT_EQ(window.ValueText("Status:"), "SERVICE_STOPPED");
  EXPECT_TRUE(window.ActionButton("btnStart")->isEnabled());
  EXPECT_TRUE(window.ActionButton("btnDeinstall")->isEnabled());
  EXPECT_FALSE(window.ActionButton("btnStop")->isEnabled());
  EXPECT_FALSE(window.ConnectionTestAction(0)->isEnabled());
  EXPECT_EQ(window.ValueText("Befehle:"), "-");

  ASSERT_TRUE(StartWindowsService("", name, 59));
  // "/" is an action of the website controller: every one counts as a command.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Get(port, "/"));
  // The service publishes its record once a second.
  auto deadline = Clock::now() + std::chrono::seconds(15);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    window.Tick();
  } while ((window.Record().CommandCount < 3 || window.Record().DateTimeStarted == 0) && Clock::now() < deadline);
  EXPECT_EQ(window.ValueText("Status:"), "SERVICE_RUNNING");
  EXPECT_GE(window.Record().CommandCount, 3);
  EXPECT_EQ(window.ValueText("Befehle:").toStdString().substr(0, window.ValueText("Befehle:").indexOf(' ')),
            FormatThousands(window.Record().CommandCount));
  EXPECT_EQ(window.ValueText("Port:"), QString::number(port));
  EXPECT_EQ(window.ValueText("IP:").toStdString().rfind("127.0.0.1", 0), 0u);
  EXPECT_EQ(window.ValueText("Programmdatei:").toStdString(), program.string());
  EXPECT_TRUE(window.ActionButton("btnStop")->isEnabled());
  EXPECT_TRUE(window.ActionButton("btnRestart")->isEnabled());
  EXPECT_FALSE(window.ActionButton("btnStart")->isEnabled());
  EXPECT_FALSE(window.ActionButton("btnInstall")->isEnabled());
  EXPECT_TRUE(window.ConnectionTestAction(0)->isEnabled());

  ASSERT_TRUE(StopWindowsService("", name));
  window.Tick();
  EXPECT_EQ(window.ValueText("Status:"), "SERVICE_STOPPED");
  EXPECT_EQ(window.ValueText("IP:"), "-");
  EXPECT_EQ(window.ValueText("Befehle:"), "-");
  EXPECT_TRUE(DeleteWindowsService("", name));
  SetServiceControlManager(nullptr);
  window.SetForceClose();
}

// An invalid service name in the settings file is shown in the error dialog before the program ends.
// The status lines of a running service show their whole text in the window's first size: the version with its
// build date, the start with its time zone's name, and every option, with logins off and logging on.
namespace {

// The label's whole text fits its room, broken between words and, where a word alone is wider, inside it.
::testing::AssertionResult ShowsWholeText(QLabel* label) {
  const QRect room = label->contentsRect();
  QTextLayout layout(label->text(), label->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal height = 0, width = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room.width());
    height += line.height();
    width = std::max(width, line.naturalTextWidth());
  }
  layout.endLayout();
  if (width <= room.width() + 0.5 && height <= room.height() + 0.5) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << label->objectName().toStdString() << " \"" << label->text().toStdString()
                                       << "\" needs " << width << " x " << height << " in " << room.width() << " x "
                                       << room.height();
}

}  // namespace

TEST(MainWindow, StatusLinesShowTheirWholeText) {
  TempFolder temp;
  std::string name = "OVCfgLines" + std::to_string(::getpid());
  unsigned short port = FreePort();
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=" + name +
                                                         "\nuseauthorization=0\nUseLogger=1\n[connection]\n"
                                                         "IP=127.0.0.1\nport=" +
                                                         std::to_string(port) + "\n");
  // The web client's file with the external address and a required API key, the longest values of an installation.
  fs::create_directories(temp / "www" / "assets");
  TempFolder::WriteFile(temp / "www" / "assets" / "serverconfig.json",
                        R"({"apiurl":"https://ovcloud-server.example.net:)" + std::to_string(port) +
                            R"(/api","apikey":"6F9619FF-8B86-D011-B42D-00C04FC964FF","useapikey":"1"})");
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));
  ASSERT_TRUE(CreateWindowsService("", (temp / "OVCloudService").string(), name, SERVICE_AUTO_START, "", "", name));
  struct Remove {
    std::string name;
    ~Remove() {
      StopWindowsService("", name);
      DeleteWindowsService("", name);
      SetServiceControlManager(nullptr);
    }
  } remove{name};
  ASSERT_TRUE(StartWindowsService("", name, 59));
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.SetForceClose();
  window.resize(614, 523);
  window.show();
  window.Tick();
  ASSERT_EQ(window.Res(), 4);
  ASSERT_NE(window.Record().DateTimeStarted, 0);  // stamped before the service reports itself ready
  QApplication::processEvents();
  for (const char* name : {"Version:", "Gestartet:", "Optionen:", "lbStatusOptionsSSL", "lbStatusOptionsCompression",
                           "lbStatusOptionsLogger"}) {
    SCOPED_TRACE(name);
    auto* label = window.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(ShowsWholeText(label));
  }
  EXPECT_TRUE(window.ValueText("Version:").contains("Erstellt: "));
  EXPECT_EQ(window.ValueText("API-Key:"), "[Aktiv] 6F9619FF-8B86-D011-B42D-00C04FC964FF");

  // At the first size every value is whole and in view without scrolling sideways, and the values of the four
  // groups begin on one line, whatever their captions.
  auto* scroll = window.findChild<QScrollArea*>("sbStatus");
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  std::set<int> valueColumns;
  for (const char* caption :
       {"Status:", "IP:", "Port:", "Webserververz.:", "Externe-Api-Url:", "API-Key:", "Konfiguration:",
        "Programmdatei:", "Version:", "Datenbank:", "Optionen:", "Gestartet:", "Befehle:", "Fehler:", "Empfangen:"}) {
    SCOPED_TRACE(caption);
    auto* value = window.findChild<QLabel*>(caption);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(ShowsWholeText(value));
    const QRect shown(value->mapTo(scroll->viewport(), QPoint(0, 0)), value->size());
    EXPECT_LE(shown.right(), scroll->viewport()->width() - 1);
    valueColumns.insert(shown.left());
  }
  EXPECT_EQ(valueColumns.size(), 1u);
  EXPECT_EQ(window.findChild<QLabel*>("lbStatusOptionsLogger")->text(), ", Protokollierung aktiv");

  // At the smallest size the status scrolls: no label lies on another, and each keeps its whole text.
  window.resize(400, 300);
  QApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(400, 300));
  auto* panel = window.findChild<QWidget*>("paStatus");
  ASSERT_NE(panel, nullptr);
  std::vector<std::pair<QLabel*, QRect>> shown;
  for (QLabel* label : panel->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty())
      shown.emplace_back(label, QRect(label->mapTo(panel, QPoint(0, 0)), label->size()));
  ASSERT_GT(shown.size(), 20u);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    QLabel* label = shown[i].first;
    EXPECT_TRUE(ShowsWholeText(label));
    EXPECT_LE(label->mapTo(scroll->viewport(), QPoint(label->width() - 1, 0)).x(), scroll->viewport()->width() - 1)
        << label->text().toStdString();
    for (std::size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
          << label->text().toStdString() << " / " << shown[j].first->text().toStdString();
  }
  EXPECT_EQ(window.ValueText("Optionen:"), "LOGIN INAKTIV!");
}

// A grey "Installieren" says what it still waits for, and its hint names the program it would register.
TEST(MainWindow, DisabledInstallSaysWhy) {
  TempFolder temp;
  std::string name = "OVCfgWhy" + std::to_string(::getpid());
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n");
  fs::create_directories(temp / "www" / "assets");
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.Tick();
  QPushButton* install = window.ActionButton("btnInstall");
  EXPECT_FALSE(install->isEnabled());
  EXPECT_TRUE(install->toolTip().contains("Datenbankverbindung")) << install->toolTip().toStdString();
  EXPECT_TRUE(install->toolTip().endsWith("Dateiname:\n" + QString::fromStdString((temp / "OVCloudService").string())))
      << install->toolTip().toStdString();

  TempFolder::WriteFile(temp / "ovcloudservice.ini",
                        "[general]\nServicename=" + name + "\n[database]\nDriverID=SQLITE\nDatabase=ov.sqlite\n");
  window.Tick();
  EXPECT_FALSE(install->isEnabled());
  EXPECT_TRUE(install->toolTip().contains("REST-API-URL")) << install->toolTip().toStdString();
  EXPECT_TRUE(install->toolTip().contains("serverconfig.json")) << install->toolTip().toStdString();

  TempFolder::WriteFile(temp / "www" / "assets" / "serverconfig.json", R"({"apiurl":"http://h:1/api"})");
  window.Tick();
  EXPECT_TRUE(install->isEnabled());
  EXPECT_TRUE(install->toolTip().startsWith("Dateiname:\n")) << install->toolTip().toStdString();
  SetServiceControlManager(nullptr);
  window.SetForceClose();
}

// The title bar shows the window's caption with the service's name once: the program's title, which its messages
// show, is not Qt's application display name, which the window manager would append to every caption.
TEST(Program, TitleBarNamesTheServiceOnce) {
  const QString displayName = QGuiApplication::applicationDisplayName();
  SetUpProgram("OVTitleTest");
  EXPECT_EQ(ProgramTitle(), "OVCloudserver Config - OVTitleTest");
  TempFolder temp;
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=OVTitleTest\n");
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.SetForceClose();
  window.Tick();
  // As the window manager composes it: the caption, then the display name unless the caption ends with it.
  const QString caption = window.windowTitle();
  const QString bar = caption.endsWith(QGuiApplication::applicationDisplayName())
                          ? caption
                          : caption + " \u2014 " + QGuiApplication::applicationDisplayName();
  EXPECT_EQ(bar.count("OVTitleTest"), 1) << bar.toStdString();
  // A message without its own title shows the program's title.
  QString title;
  WhenModalShows([&title](QWidget* w) {
    title = w->windowTitle();
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
  });
  InfoDlg("x");
  EXPECT_EQ(title, "OVCloudserver Config - OVTitleTest");
  SetProgramTitle({});
  QGuiApplication::setApplicationDisplayName(displayName);
}

// Run as root, the settings files another user may write are named at start in the program's own error dialog, with
// why they are not used and what makes them usable: the service's settings file and the program's own. Neither is
// read (the window addresses the default service) nor written.
TEST(MainWindow, RefusedSettingsFilesAreShownAtStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "the check applies to a program run as root only";
  TempFolder temp;
  const fs::path ini = temp / "ovcloudservice.ini";
  const std::string iniText = "[general]\nServicename=OVRefusedTest\n[Connection]\nBindToLocalhost=0\nPort=9123\n";
  TempFolder::WriteFile(ini, iniText);
  // The program's own settings file, where this program looks for it.
  const fs::path own = GetIniFileName(true);
  const std::string ownText = "[Links]\nManual=http://elsewhere.invalid/\n";
  TempFolder::WriteFile(own, ownText);
  struct RemoveOwn {
    fs::path file;
    ~RemoveOwn() { fs::remove(file); }
  } removeOwn{own};
  for (const fs::path& file : {ini, own}) ::chmod(file.c_str(), 0666);

  QString shown, instruction;
  WhenModalShows([&](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
    if (auto* l = w->findChild<QLabel*>("instruction")) instruction = l->text();
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
  });
  {
    TfrmMainOVCloudServiceConfig window(ini.string());
    window.SetForceClose();
    window.show();
    for (auto end = Clock::now() + std::chrono::seconds(10); shown.isEmpty() && Clock::now() < end;)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(window.Servicename(), "OVCloudServer");
    window.hide();
  }
  EXPECT_EQ(instruction, "Einstellungsdatei wird nicht verwendet");
  for (const QString& part :
       {QString::fromStdString(ini.string()), QString::fromStdString(own.string()), QString("wird nicht verwendet"),
        QString("Jeder Benutzer darf sie ändern."), QString("chmod go-w")})
    EXPECT_TRUE(shown.contains(part)) << part.toStdString() << " in " << shown.toStdString();
  EXPECT_EQ(TempFolder::ReadFile(ini), iniText);
  EXPECT_EQ(TempFolder::ReadFile(own), ownText);
  for (const fs::path& file : {ini, own}) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u) << file;
  }
}

// "Verbindungstest" keeps its caption clear of the arrow of its menu.
TEST(MainWindow, ConnectionTestCaptionStandsClearOfItsArrow) {
  TempFolder temp;
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.SetForceClose();
  window.show();
  QApplication::processEvents();
  QPushButton* button = window.ActionButton("btnCheckConnection");
  ASSERT_NE(button->menu(), nullptr);
  QStyleOptionButton option;
  option.initFrom(button);
  option.features |= QStyleOptionButton::HasMenu;
  const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
  const int text = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'));
  // The caption is centred in the room left of the arrow; a clear gap stays on its right.
  EXPECT_GE((button->width() - arrow - text) / 2, arrow / 2) << button->width() << " " << arrow << " " << text;
}

// "Protokollverzeichnis öffnen" opens the service's log folder, made when it is missing: "logs" beside the settings
// file, or the folder the settings name.
TEST(MainWindow, LogFolderIsMadeAndOpened) {
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  TempFolder temp;
  QString shown;  // a message instead of the folder, answered so that the test goes on
  for (const fs::path& expected : {temp / "logs", temp / "var" / "log" / "ovtest"}) {
    SCOPED_TRACE(expected.string());
    const std::string logFolder = expected == temp / "logs" ? "" : expected.string();
    TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=OVCfgLogs" + std::to_string(::getpid()) +
                                                           "\nLogFolder=" + logFolder + "\n");
    TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
    window.SetForceClose();
    QAction* open = nullptr;
    for (QAction* action : window.ActionButton("btnCheckConnection")->menu()->actions())
      if (action->text() == "Protokollverzeichnis öffnen") open = action;
    ASSERT_NE(open, nullptr);
    opened.clear();
    WhenModalShows([&shown](QWidget* w) {
      for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
      if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
    });
    open->trigger();
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(opened, std::vector<std::string>{expected.string()}) << shown.toStdString();
  }
  EXPECT_EQ(shown.toStdString(), "");
  SetShellOpener(nullptr);
}

TEST(Program, InvalidServiceNameIsShown) {
  EXPECT_TRUE(CheckServiceName(""));
  EXPECT_TRUE(CheckServiceName("OVCloudServer"));
  QString shown, instruction;
  WhenModalShows([&](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
    if (auto* l = w->findChild<QLabel*>("instruction")) instruction = l->text();
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
  });
  EXPECT_FALSE(CheckServiceName("OV Cloud/1"));
  EXPECT_EQ(instruction, "Ungültiger Dienstname");
  EXPECT_TRUE(shown.contains("Ungültiger Dienstname \"OV Cloud/1\"")) << shown.toStdString();
}

// A second start for a name whose program is open says so in the message dialog; the default name when none is set.
TEST(Program, ASecondStartIsToldTheProgramIsOpen) {
  struct Row {
    std::string name;
    const char* named;
  } rows[] = {{"Second", "\"Second\""}, {"", "\"OVCloudServer\""}};
  for (const Row& row : rows) {
    QString shown, instruction;
    WhenModalShows([&](QWidget* w) {
      for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
      if (auto* l = w->findChild<QLabel*>("instruction")) instruction = l->text();
      if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
    });
    ShowAlreadyOpen(row.name);
    EXPECT_EQ(instruction, "Bereits geöffnet");
    EXPECT_TRUE(
        shown.contains(QString("Das Konfigurationsprogramm des Dienstes ") + row.named + " ist bereits geöffnet."))
        << shown.toStdString();
  }
}

namespace {

// True when the process holds the lock file (an flock the kernel lists in /proc/locks); read without touching the
// lock, so the check never takes it from the program it watches.
bool HoldsLock(pid_t pid, const fs::path& lockFile) {
  struct stat file {};
  if (::stat(lockFile.c_str(), &file) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, holder, device;
    fields >> number >> kind >> mode >> access >> holder >> device;
    const std::size_t inode = device.rfind(':');
    if (kind == "FLOCK" && holder == std::to_string(pid) && inode != std::string::npos &&
        device.substr(inode + 1) == std::to_string(file.st_ino))
      return true;
  }
  return false;
}

// Waits until the program holds its single-instance lock (it is then ready for a termination request too), or it
// ended; true for the first.
bool WaitForLock(pid_t pid, const fs::path& lockFile, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (HoldsLock(pid, lockFile)) return true;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(Program, OneInstancePerServiceName) {
  TempFolder first, second, runtime;
  std::string name = "OVCfgOnce" + std::to_string(::getpid());
  auto lockFile = [&](const std::string& service) {
    return platform::os::NamedMutex::DefaultFolder() / ("OVCloudServiceConfig" + service + ".lock");
  };
  for (TempFolder* folder : {&first, &second}) {
    Link(fs::path(OV_BINARY_DIR) / "config/OVCloudServiceConfig", *folder / "OVCloudServiceConfig");
    TempFolder::WriteFile(*folder / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n");
  }
  // One started from a desktop session, one without it (by hand, through sudo): they find each other's lock.
  Spawned spawned;
  pid_t running = spawned(Spawn(first / "OVCloudServiceConfig", {"XDG_RUNTIME_DIR=" + runtime.Path()}));
  ASSERT_GT(running, 0);
  ASSERT_TRUE(WaitForLock(running, lockFile(name), std::chrono::seconds(120)));  // the one for its name
  // Same name: says so in the message dialog (and on standard error) and ends with 1 when it is closed.
  const fs::path said = second / "said.txt";
  pid_t again = spawned(Spawn(second / "OVCloudServiceConfig", {"XDG_RUNTIME_DIR"}, said));
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (TempFolder::ReadFile(said).find("bereits geöffnet") == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(
      TempFolder::ReadFile(said).find("Das Konfigurationsprogramm des Dienstes \"" + name + "\" ist bereits geöffnet."),
      std::string::npos)
      << TempFolder::ReadFile(said);
  EXPECT_EQ(WaitExit(again, std::chrono::milliseconds(500)), -1) << "the message waits for the user";
  EXPECT_FALSE(HoldsLock(again, lockFile(name)));
  ::kill(again, SIGTERM);  // closes the message
  EXPECT_EQ(WaitExit(again, std::chrono::seconds(120)), 1);
  TempFolder::WriteFile(second / "ovcloudservice.ini", "[general]\nServicename=" + name + "B\n");
  pid_t other = spawned(Spawn(second / "OVCloudServiceConfig"));
  EXPECT_TRUE(WaitForLock(other, lockFile(name + "B"), std::chrono::seconds(120)));  // another name runs beside it
  EXPECT_TRUE(HoldsLock(running, lockFile(name)));
  for (pid_t pid : {running, other}) {
    ::kill(pid, SIGTERM);  // closes without the question
    EXPECT_EQ(WaitExit(pid, std::chrono::seconds(120)), 0);
  }
  // A clean end leaves no lock file behind.
  EXPECT_FALSE(fs::exists(lockFile(name)));
  EXPECT_FALSE(fs::exists(lockFile(name + "B")));
}

// Run by the test below in a process of its own, the program that is killed: it takes the program's lock for the
// service name as the program does, starts the service with "Starten" through the supervisor and waits.
TEST(Program, DISABLED_StartsTheServiceAndWaitsToBeKilled) {
  const char* folder = std::getenv("OV_TEST_KILLED_PROGRAM");
  if (!folder) GTEST_SKIP() << "run by Program.OpensAgainAfterAKillWhileItsServiceRuns";
  const fs::path temp = folder;
  const std::unique_ptr<platform::os::NamedMutex> lock = ClaimProgramLock(TempFolder::ReadFile(temp / "name"));
  ASSERT_TRUE(lock);
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.Tick();
  window.ActionButton("btnStart")->click();
  ASSERT_EQ(window.Res(), 4);
  TempFolder::WriteFile(temp / "started", "1");
  for (;;) ::pause();
}

// The program started its service through our supervisor and was then killed: the supervisor's monitor keeps nothing
// of it, so the next start of the program opens its window.
TEST(Program, OpensAgainAfterAKillWhileItsServiceRuns) {
  TempFolder temp;
  const std::string name = "OVCfgKill" + std::to_string(::getpid());
  const unsigned short port = FreePort();
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=" + name +
                                                         "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
                                                         "\n[database]\nDriverID=MYSQL\n");
  TempFolder::WriteFile(temp / "name", name);
  fs::create_directories(temp / "www");
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  Link(fs::path(OV_BINARY_DIR) / "config/OVCloudServiceConfig", temp / "OVCloudServiceConfig");
  platform::os::SupervisorServiceManager manager(temp / "state");
  platform::os::ServiceDefinition definition;
  definition.name = name;
  definition.executable = temp / "OVCloudService";
  definition.arguments = {"-name", name};
  manager.create(definition);
  const fs::path lock = platform::os::NamedMutex::DefaultFolder() / ("OVCloudServiceConfig" + name + ".lock");

  Spawned spawned;
  const pid_t killed = spawned(
      Spawn("/proc/self/exe", {"OV_TEST_KILLED_PROGRAM=" + temp.Path()}, {},
            {"--gtest_filter=Program.DISABLED_StartsTheServiceAndWaitsToBeKilled", "--gtest_also_run_disabled_tests"}));
  ASSERT_GT(killed, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (!fs::exists(temp / "started") && WaitExit(killed, std::chrono::milliseconds(50)) == -1 &&
         Clock::now() < deadline) {}
  ASSERT_TRUE(fs::exists(temp / "started")) << "the program did not start its service";
  ASSERT_EQ(manager.query(name).state, platform::os::ServiceState::Running);
  ::kill(killed, SIGKILL);
  EXPECT_EQ(WaitExit(killed, std::chrono::seconds(30)), 128 + SIGKILL);
  EXPECT_EQ(manager.query(name).state, platform::os::ServiceState::Running);  // the service runs on

  const pid_t program =
      spawned(Spawn(temp / "OVCloudServiceConfig", {"OV_SUPERVISOR_DIR=" + (temp / "state").string()}));
  EXPECT_TRUE(WaitForLock(program, lock, std::chrono::seconds(120))) << "the program did not open again";
  EXPECT_EQ(WaitExit(program, std::chrono::milliseconds(500)), -1);
  ::kill(program, SIGTERM);
  EXPECT_EQ(WaitExit(program, std::chrono::seconds(120)), 0);
  manager.remove(name);
}

// A lock whose holder is no configuration program (a process that inherited it from one that ended, say) is taken
// over: the program opens.
TEST(Program, TakesOverALockThatNoConfigurationProgramHolds) {
  TempFolder folder;
  const std::string name = "OVCfgTake" + std::to_string(::getpid());
  Link(fs::path(OV_BINARY_DIR) / "config/OVCloudServiceConfig", folder / "OVCloudServiceConfig");
  TempFolder::WriteFile(folder / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n");
  const fs::path lock = platform::os::NamedMutex::DefaultFolder() / ("OVCloudServiceConfig" + name + ".lock");
  fs::create_directories(lock.parent_path());
  Spawned spawned;
  // Another program holds the lock, with its own process id recorded in the file. Its sleeping child outlives the
  // kill at the end for a while: it keeps none of the test's output open, so the test's run ends with the test.
  const std::string holderScript =
      "exec >/dev/null 2>&1; echo $$ > '" + lock.string() + "'; exec flock -n '" + lock.string() + "' sleep 120";
  pid_t holder = 0;
  {
    std::string shell = "/bin/sh", dashC = "-c", script = holderScript;
    char* argv[] = {shell.data(), dashC.data(), script.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&holder, argv[0], nullptr, nullptr, argv, environ), 0);
  }
  spawned(holder);
  ASSERT_TRUE(WaitForLock(holder, lock, std::chrono::seconds(30)));
  pid_t program = spawned(Spawn(folder / "OVCloudServiceConfig"));
  EXPECT_TRUE(WaitForLock(program, lock, std::chrono::seconds(120)));
  EXPECT_TRUE(platform::os::NamedMutex(("OVCloudServiceConfig" + name)).recordedHolder() == program);
  ::kill(program, SIGTERM);
  EXPECT_EQ(WaitExit(program, std::chrono::seconds(120)), 0);
}

// A termination request ends the program also while it asks for the language at its first start (before its window
// exists): the question closes, nothing is chosen or stored.
TEST(Program, EndsOnTerminationWhileTheLanguageQuestionIsOpen) {
  TempFolder folder, user;
  const std::string name = "OVCfgTerm" + std::to_string(::getpid());
  Link(fs::path(OV_BINARY_DIR) / "config/OVCloudServiceConfig", folder / "OVCloudServiceConfig");
  fs::copy_file(OV_CONFIG_LANGUAGE_QM, folder / "OVCloudServiceConfig.en");
  TempFolder::WriteFile(folder / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n");
  // A user without a stored language: the program asks first.
  Spawned spawned;
  pid_t program = spawned(Spawn(folder / "OVCloudServiceConfig", {"XDG_CONFIG_HOME=" + user.Path()}));
  ASSERT_GT(program, 0);
  const fs::path lock = platform::os::NamedMutex::DefaultFolder() / ("OVCloudServiceConfig" + name + ".lock");
  ASSERT_TRUE(WaitForLock(program, lock, std::chrono::seconds(120)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the question is on its way or open
  ::kill(program, SIGTERM);
  EXPECT_EQ(WaitExit(program, std::chrono::seconds(60)), 0);
  std::string stored;
  for (const auto& entry : fs::recursive_directory_iterator(user.Dir()))
    if (entry.is_regular_file()) stored += TempFolder::ReadFile(entry.path());
  EXPECT_EQ(stored.find("LocalID"), std::string::npos) << stored;
}

namespace {

// A stand-in ufw first on PATH, active, with its application profiles in a folder of its own.
struct FakeUfwOnPath : ovtest::StandInUfw {
  ScopedEnv path{"PATH", folder.Path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  ScopedEnv profilesFolder{"OV_UFW_PROFILES", profiles.string()};
};

// Watches the styled hints (each by its first line): from when to when it was seen on screen.
class HintWatch : public QObject {
 public:
  HintWatch() {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      std::vector<TvxHintwindow*> hints = StyledHints();
      if (TvxHintwindow* current = CurrentStyledHint()) hints.push_back(current);
      for (TvxHintwindow* hint : hints) {
        if (!hint->isVisible()) continue;
        const QString text = (hint->HintText().header + hint->HintText().body).section('\n', 0, 0).trimmed();
        auto& [first, last] = seen[text];
        if (first == Clock::time_point()) first = Clock::now();
        last = Clock::now();
      }
    });
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(5);
  }
  // How long the hint beginning with `text` stayed on screen; -1 ms when it never showed.
  std::chrono::milliseconds ShownFor(const QString& text) const {
    for (const auto& [shown, when] : seen)
      if (shown.startsWith(text))
        return std::chrono::duration_cast<std::chrono::milliseconds>(when.second - when.first);
    return std::chrono::milliseconds(-1);
  }
  std::map<QString, std::pair<Clock::time_point, Clock::time_point>> seen;

 private:
  QTimer timer_;
};

// Answers the next message dialog with a button and keeps its instruction.
void Answer(int button, QString* instruction = nullptr) {
  WhenModalShows([button, instruction](QWidget* w) {
    if (auto* l = w->findChild<QLabel*>("instruction"); l && instruction) *instruction = l->text();
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(button);
  });
}

// The account the built-in accounts install under: as root a system account of the test's own, which the install
// makes and the test removes again; otherwise the test's own account (only root can make or hand over to another).
struct ServiceAccount {
  const bool made = ::geteuid() == 0;
  const std::string name = made ? "ovc" + std::to_string(::getpid()) : ::getpwuid(::geteuid())->pw_name;
  ScopedEnv env{"OV_SERVICE_ACCOUNT", name};
  ~ServiceAccount() {
    if (made && ::getpwnam(name.c_str())) (void)!std::system(("userdel " + name + " 2>/dev/null").c_str());
  }
};

}  // namespace

TEST(MainWindow, InstallStartRestartStopAndUninstallThroughItsButtons) {
  FakeUfwOnPath ufw;
  ServiceAccount account;
  TempFolder temp;
  // The service's account must reach its program folder.
  fs::permissions(temp.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // The folders the install makes for what the service writes, outside the program folder as /var/lib is.
  TempFolder var;
  fs::permissions(var.Dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ScopedEnv stateRoot("OV_STATE_ROOT", (var.Dir() / "lib").string());
  ScopedEnv logRoot("OV_LOG_ROOT", (var.Dir() / "log").string());
  std::string name = "OVCfgAct" + std::to_string(::getpid());
  unsigned short port = FreePort();
  std::string ini = "[general]\nServicename=" + name +
                    "\nServicetitle=OV Test\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n";
  TempFolder::WriteFile(temp / "ovcloudservice.ini", ini);
  fs::create_directories(temp / "www");
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.Tick();

  // Install: the account dialog (default account), the firewall rule is added under the title while the hint says
  // so for a second, then the start question is answered No.
  QString asked;
  QString loginAsked;
  HintWatch hints;
  std::chrono::milliseconds hintShown{-1};
  WhenModalShows([&](QWidget* w) {
    loginAsked = w->objectName();
    if (auto* d = dynamic_cast<TfrmServiceInstallLogin*>(w)) d->Install();
    WhenModalShows([&](QWidget* question) {
      hintShown = hints.ShownFor("Trage Dienst automatisch in die Firewall ein...");
      if (auto* l = question->findChild<QLabel*>("instruction")) asked = l->text();
      if (auto* d = dynamic_cast<TvxTaskDialog*>(question)) d->Press(mrNo);
    });
  });
  window.ActionButton("btnInstall")->setEnabled(true);
  window.ActionButton("btnInstall")->click();
  EXPECT_EQ(loginAsked, "TfrmServiceInstallLogin");
  EXPECT_EQ(asked, "OVCloud-Dienst starten");
  EXPECT_GE(hintShown.count(), 950) << "the firewall hint stays a second before the question";
  EXPECT_NE(
      TempFolder::ReadFile(temp / "ovcloudservice.ini").find("[ServiceLogin]\nUsername=NT AUTHORITY\\LocalService"),
      std::string::npos);
  EXPECT_EQ(window.Res(), 1);
  // The rule is the service's application profile, with its title, what it is for and its port.
  EXPECT_NE(ufw.Calls().find("allow to any app " + name + " comment OV Test"), std::string::npos) << ufw.Calls();
  EXPECT_EQ(TempFolder::ReadFile(ufw.profiles / name),
            "[" + name +
                "]\ntitle=OV Test\ndescription=Der OVCloud-Dienst liefert die Daten für die OVWeb-Anwendung\n"
                "ports=" +
                std::to_string(port) + "/tcp\n");
  platform::os::SupervisorServiceManager manager(temp / "state");
  EXPECT_EQ(manager.definition(name)->description, "Liefert die Daten aus der OVCloud des Orvella.");
  // The default account runs the service as the dedicated system account, which owns what the service writes.
  EXPECT_EQ(manager.definition(name)->user, account.name);
  struct passwd* user = ::getpwnam(account.name.c_str());
  ASSERT_NE(user, nullptr);
  for (const fs::path& written : {var.Dir() / "lib" / name, var.Dir() / "log" / name}) {
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0) << written;
    EXPECT_EQ(info.st_uid, user->pw_uid) << written;
  }
  // The ini stays the administrator's: the account reads it, and the program run as root still takes it.
  struct stat iniInfo {};
  ASSERT_EQ(::stat((temp / "ovcloudservice.ini").c_str(), &iniInfo), 0);
  EXPECT_EQ(iniInfo.st_uid, ::geteuid());
  EXPECT_EQ(iniInfo.st_mode & 0022, 0u);

  // Start without a database: refused before the service manager is asked, and the configuration dialog opens.
  QString configOpened;
  WhenModalShows([&](QWidget* w) {
    if (auto* l = w->findChild<QLabel*>("instruction")) asked = l->text();
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
    WhenModalShows([&](QWidget* config) {
      configOpened = config->objectName();
      if (auto* d = dynamic_cast<QDialog*>(config)) d->reject();
    });
  });
  window.ActionButton("btnStart")->click();
  EXPECT_EQ(asked, "Datenbankverbindung benötigt");
  EXPECT_EQ(configOpened, "TfrmConfigCloudServer");
  EXPECT_EQ(window.Res(), 1);

  // The install named the service's state and log folders in the ini: later edits keep them, as the dialog does.
  const std::string installed = TempFolder::ReadFile(temp / "ovcloudservice.ini");
  TempFolder::WriteFile(temp / "ovcloudservice.ini", installed + "[database]\nDriverID=MYSQL\n");
  window.ActionButton("btnStart")->click();
  EXPECT_EQ(window.Res(), 4);
  window.ActionButton("btnRestart")->click();
  EXPECT_EQ(window.Res(), 4);

  // Saved settings while the service runs: the offer to restart it; Yes restarts it.
  fs::create_directories(temp / "www" / "assets");
  TempFolder::WriteFile(temp / "ovcloudservice.ini",
                        installed + "[database]\nDriverID=MYSQL\nDatabase=ov\n[readonly]\napiurl=http://127.0.0.1:" +
                            std::to_string(port) + "/api\n");
  const int before = manager.query(name).pid;
  asked.clear();
  WhenModalShows([&](QWidget* w) {
    Answer(mrYes, &asked);
    if (auto* config = dynamic_cast<TfrmConfigCloudServer*>(w)) config->Save();
  });
  window.ActionButton("btnConfig")->click();
  EXPECT_EQ(asked, "Änderungen übernehmen");
  EXPECT_EQ(window.Res(), 4);
  EXPECT_NE(manager.query(name).pid, before);

  window.ActionButton("btnStop")->click();
  EXPECT_EQ(window.Res(), 1);

  Answer(mrYes, &asked);
  window.ActionButton("btnDeinstall")->click();
  EXPECT_EQ(asked, "OVCloud-Dienst deinstallieren");
  EXPECT_EQ(window.Res(), 0);
  EXPECT_NE(ufw.Calls().find("--force delete allow to any app " + name), std::string::npos) << ufw.Calls();
  EXPECT_EQ(ufw.Rules(), "");
  EXPECT_FALSE(fs::exists(ufw.profiles / name));
  SetServiceControlManager(nullptr);
  window.SetForceClose();
}

namespace {

// Watches the busy animation: the order in which it was shown and hidden, and how often the window's own events ran
// while it was shown (none would run while the window waited for the service manager).
class BusyWatch : public QObject {
 public:
  explicit BusyWatch(QWidget* panel) : panel_(panel) {
    panel_->installEventFilter(this);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      if (panel_->isVisible()) ++ticksWhileBusy;
    });
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(1);
  }
  ~BusyWatch() override { panel_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) shown << "show";
    if (event->type() == QEvent::Hide) shown << "hide";
    return false;
  }
  QStringList shown;
  int ticksWhileBusy = 0;

 private:
  QWidget* panel_;
  QTimer timer_;
};

}  // namespace

// Start, stop, a failed start and uninstall show the busy animation while the service manager works, keep the
// window's events going meanwhile, and take the animation away again (before an error is shown).
TEST(MainWindow, BusyAnimationWhileTheServiceManagerWorks) {
  FakeUfwOnPath ufw;
  TempFolder temp;
  std::string name = "OVCfgBusy" + std::to_string(::getpid());
  unsigned short port = FreePort();
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=" + name +
                                                         "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
                                                         "\n[database]\nDriverID=MYSQL\n");
  fs::create_directories(temp / "www");
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));
  ASSERT_TRUE(CreateWindowsService("", (temp / "OVCloudService").string(), name, SERVICE_AUTO_START, "", "", name));
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  window.show();
  window.Tick();
  QWidget* busy = window.BusyPanel();
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->isHidden());
  EXPECT_EQ(window.Res(), 1);

  {
    BusyWatch watch(busy);
    window.ActionButton("btnStart")->click();
    EXPECT_EQ(watch.shown, QStringList({"show", "hide"}));
    EXPECT_GT(watch.ticksWhileBusy, 0);
  }
  EXPECT_EQ(window.Res(), 4);
  EXPECT_TRUE(window.ActionButton("btnStop")->isEnabled());
  {
    BusyWatch watch(busy);
    window.ActionButton("btnStop")->click();
    EXPECT_EQ(watch.shown, QStringList({"show", "hide"}));
    EXPECT_GT(watch.ticksWhileBusy, 0);
  }
  EXPECT_EQ(window.Res(), 1);

  // A start that fails (its port is taken): the animation is gone when the error shows.
  int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  QString instruction;
  bool busyWhenShown = true;
  WhenModalShows([&](QWidget* w) {
    busyWhenShown = busy->isVisible();
    if (auto* l = w->findChild<QLabel*>("instruction")) instruction = l->text();
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
  });
  {
    BusyWatch watch(busy);
    window.ActionButton("btnStart")->click();
    EXPECT_EQ(watch.shown, QStringList({"show", "hide"}));
  }
  ::close(taken);
  EXPECT_EQ(instruction, "Dienst nicht gestartet");
  EXPECT_FALSE(busyWhenShown);
  EXPECT_TRUE(window.ActionButton("btnStart")->isEnabled());

  WhenModalShows([](QWidget* w) {
    if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrYes);
  });
  {
    BusyWatch watch(busy);
    window.ActionButton("btnDeinstall")->click();
    EXPECT_EQ(watch.shown, QStringList({"show", "hide"}));
  }
  EXPECT_EQ(window.Res(), 0);
  SetServiceControlManager(nullptr);
  window.SetForceClose();
}

namespace {

// Answers the account dialog with a user account and its password.
void InstallAsUser(QWidget* w, const char* user, const char* password) {
  auto* d = dynamic_cast<TfrmServiceInstallLogin*>(w);
  if (!d) return;
  d->Field<QRadioButton>("rbLoginModeUser")->click();
  d->Field<QLineEdit>("edUsername")->setText(user);
  d->Field<QLineEdit>("edPasswort1")->setText(password);
  d->Field<QLineEdit>("edPasswort2")->setText(password);
  d->Install();
}

// Answers the install's account dialog with a user account, then confirms the message the install shows next,
// keeping its instruction and all its texts.
void InstallAsUserAndConfirm(const char* user, QString& asked, QString& content) {
  WhenModalShows([&asked, &content, user](QWidget* w) {
    InstallAsUser(w, user, "x");
    WhenModalShows([&asked, &content](QWidget* message) {
      if (auto* l = message->findChild<QLabel*>("instruction")) asked = l->text();
      for (QLabel* l : message->findChildren<QLabel*>()) content += l->text() + "\n";
      if (auto* d = dynamic_cast<TvxTaskDialog*>(message)) d->Press(mrOk);
    });
  });
}

// A window on the settings in `folder`, with the services registered in its "state" folder, until destroyed.
struct InstallWindow {
  struct Services {
    explicit Services(const fs::path& folder) {
      SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(folder / "state"));
    }
    ~Services() { SetServiceControlManager(nullptr); }
  };
  explicit InstallWindow(const fs::path& folder) : services(folder), window((folder / "ovcloudservice.ini").string()) {}
  ~InstallWindow() { window.SetForceClose(); }
  // The install asked for as `user`; `asked` and `content` keep the title and the texts of the message it answers.
  void InstallAs(const char* user) {
    InstallAsUserAndConfirm(user, asked, content);
    window.ActionButton("btnInstall")->setEnabled(true);
    window.ActionButton("btnInstall")->click();
  }

  Services services;
  TfrmMainOVCloudServiceConfig window;
  QString asked, content;
};

}  // namespace

// A user account: the service is registered to run as that user; the password is kept nowhere.
TEST(MainWindow, InstallUnderAUserAccount) {
  TempFolder temp;
  std::string name = "OVCfgUser" + std::to_string(::getpid());
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n" + OwnPort());
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  QString asked;
  // No firewall runs here: the hint that says so stays a second before the start question closes it.
  HintWatch hints;
  std::chrono::milliseconds hintShown{-1};
  WhenModalShows([&](QWidget* w) {
    InstallAsUser(w, "nobody", "geheim-1");
    WhenModalShows([&](QWidget* question) {
      hintShown = hints.ShownFor("Keine Firewall gefunden");
      if (auto* l = question->findChild<QLabel*>("instruction")) asked = l->text();
      if (auto* d = dynamic_cast<TvxTaskDialog*>(question)) d->Press(mrNo);
    });
  });
  window.ActionButton("btnInstall")->setEnabled(true);
  window.ActionButton("btnInstall")->click();
  EXPECT_EQ(asked, "OVCloud-Dienst starten");
  EXPECT_GE(hintShown.count(), 950) << "the hint stays a second before the question";
  platform::os::SupervisorServiceManager manager(temp / "state");
  ASSERT_TRUE(manager.definition(name).has_value());
  EXPECT_EQ(manager.definition(name)->user, "nobody");
  const std::string ini = TempFolder::ReadFile(temp / "ovcloudservice.ini");
  EXPECT_NE(ini.find("[ServiceLogin]\nUsername=nobody\n"), std::string::npos) << ini;
  for (const fs::path& file : {temp / "ovcloudservice.ini", temp / "state" / (name + ".json")})
    EXPECT_EQ(TempFolder::ReadFile(file).find("geheim-1"), std::string::npos) << file;
  EXPECT_TRUE(DeleteWindowsService("", name));
  SetServiceControlManager(nullptr);
  window.SetForceClose();
}

// An account this system does not know: the cause is said as it is (not missing rights), and nothing is registered.
TEST(MainWindow, InstallNamesAnUnknownAccount) {
  TempFolder temp;
  std::string name = "OVCfgNoUser" + std::to_string(::getpid());
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n" + OwnPort());
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  InstallWindow install(temp.Dir());
  install.InstallAs("ov-kein-konto-4711");
  EXPECT_EQ(install.asked, "Unbekanntes Benutzerkonto");
  EXPECT_TRUE(install.content.contains("\"ov-kein-konto-4711\" gibt es auf diesem System nicht"))
      << install.content.toStdString();
  EXPECT_FALSE(install.content.contains("Windows")) << install.content.toStdString();
  EXPECT_EQ(GetWindowsServiceState("", name), 0);
}

// The database an install would move into the state folder is open in another program (a service started by hand
// from the program folder): the install says to stop the service first and changes nothing, neither the account in
// the settings nor the registration nor the database.
TEST(MainWindow, InstallMovesNoDatabaseInUse) {
  TempFolder temp, var;
  ScopedEnv stateRoot("OV_STATE_ROOT", (var.Dir() / "lib").string());
  ScopedEnv logRoot("OV_LOG_ROOT", (var.Dir() / "log").string());
  const std::string name = "OVCfgInUse" + std::to_string(::getpid());
  const std::string settings =
      "[general]\nServicename=" + name + "\n[database]\nDriverID=SQLITE\nDatabase=ov.sqlite\n" + OwnPort();
  TempFolder::WriteFile(temp / "ovcloudservice.ini", settings);
  ASSERT_EQ(ovtest::CreateSqliteDatabase(temp / "ov.sqlite"), 0);
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  // The other program: a connection to the database, kept open until it is killed.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    platform::db::ConnectionDefinition definition;
    definition.driver = "SQLITE";
    definition.database = (temp / "ov.sqlite").string();
    std::unique_ptr<platform::db::Connection> connection;
    char done = 0;
    try {
      connection = platform::db::connect(definition);
      connection->count("select user_nr from users");
      done = 1;
    } catch (...) {}
    if (::write(ready[1], &done, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(done, 1);

  InstallWindow install(temp.Dir());
  install.InstallAs("nobody");
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(install.asked, "Dienst läuft noch");
  EXPECT_TRUE(install.content.contains("Die Datenbank des Dienstes ist noch geöffnet")) << install.content.toStdString();
  EXPECT_TRUE(install.content.contains(QString::fromStdString((temp / "ov.sqlite").string())))
      << install.content.toStdString();
  EXPECT_EQ(GetWindowsServiceState("", name), 0);
  EXPECT_EQ(TempFolder::ReadFile(temp / "ovcloudservice.ini"), settings);
  EXPECT_TRUE(fs::exists(temp / "ov.sqlite"));
  EXPECT_FALSE(fs::exists(var.Dir() / "lib"));
}

// A copy of the service started by hand from the program folder that has served no request holds no database yet:
// the install finds it by its status lock and its port, says so in German, and changes nothing.
TEST(MainWindow, InstallBesideAStartedServiceSaysWhyInGerman) {
  TempFolder temp, var;
  ScopedEnv stateRoot("OV_STATE_ROOT", (var.Dir() / "lib").string());
  ScopedEnv logRoot("OV_LOG_ROOT", (var.Dir() / "log").string());
  const std::string name = "OVCfgStarted" + std::to_string(::getpid());
  const unsigned short port = ovtest::FreePort();
  const std::string settings = "[general]\nServicename=" + name +
                               "\n[database]\nDriverID=SQLITE\nDatabase=ov.sqlite\n[connection]\nIP=127.0.0.1\nport=" +
                               std::to_string(port) + "\n";
  TempFolder::WriteFile(temp / "ovcloudservice.ini", settings);
  ASSERT_EQ(ovtest::CreateSqliteDatabase(temp / "ov.sqlite"), 0);
  Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  ovtest::ChildProcess service({(temp / "OVCloudService").string()}, {}, temp / "output.txt");
  for (int i = 0; i < 600 && service.running() && !ovtest::Listens(service.pid(), "127.0.0.1", port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(service.running()) << TempFolder::ReadFile(temp / "output.txt");
  const std::string iniBefore = TempFolder::ReadFile(temp / "ovcloudservice.ini");

  {
    InstallWindow install(temp.Dir());
    install.InstallAs("nobody");
    const QString& content = install.content;
    EXPECT_EQ(install.asked, "Dienst läuft noch");
    EXPECT_TRUE(content.contains(QString::fromStdString("Der Dienst \"" + name + "\" läuft (Prozess " +
                                                        std::to_string(service.pid()) + ").")))
        << content.toStdString();
    EXPECT_TRUE(content.contains(QString("Der Port %1 ist belegt").arg(port))) << content.toStdString();
    EXPECT_FALSE(content.contains("stop the service")) << content.toStdString();
    EXPECT_EQ(GetWindowsServiceState("", name), 0);
  }
  EXPECT_EQ(TempFolder::ReadFile(temp / "ovcloudservice.ini"), iniBefore);
  EXPECT_TRUE(fs::exists(temp / "ov.sqlite"));
  EXPECT_FALSE(fs::exists(var.Dir() / "lib"));
  service.Stop();
}

TEST(MainWindow, InstallRefusesAProgramOthersMayChange) {
  TempFolder temp;
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=OVCfgWritable\n" + OwnPort());
  fs::copy_file(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", temp / "OVCloudService");
  ::chmod((temp / "OVCloudService").c_str(), 0777);
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));
  TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
  QString asked;
  Answer(mrOk, &asked);
  window.ActionButton("btnInstall")->setEnabled(true);
  window.ActionButton("btnInstall")->click();
  EXPECT_EQ(asked, "Dienstdatei ungeschützt");
  EXPECT_EQ(GetWindowsServiceState("", "OVCfgWritable"), 0);
  SetServiceControlManager(nullptr);
  window.SetForceClose();
}
