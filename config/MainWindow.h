// TfrmMainOVCloudServiceConfig: the service's state and live status once a second, the actions on the service, the
// connection tests, the language menus and the tray icon. What it shows comes from OVConfigStatus.
#pragma once

#include "common/OVStatusRecord.h"
#include "config/OVConfigStatus.h"

#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::os {
class NamedMutex;
}

struct TOVInstallObstacle;

class QCheckBox;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QToolButton;
class TvxLabel;

class TfrmMainOVCloudServiceConfig : public QMainWindow {
 public:
  // The settings file beside the program (or the one given) and the service it names.
  explicit TfrmMainOVCloudServiceConfig(const std::string& iniFileName = {});
  ~TfrmMainOVCloudServiceConfig() override;

  // One status tick: state, record, labels, buttons.
  void Tick();
  // Asks nothing on the next close (a termination request).
  void SetForceClose() { forceClose_ = true; }

  int Res() const { return res_; }
  const std::string& Servicename() const { return serviceName_; }
  const TOVWebserverInfo& Record() const { return wsi_; }
  QString ValueText(const char* caption) const;
  QPushButton* ActionButton(const char* name) const;
  bool Configured() const;
  // Why the service cannot be installed yet (the settings it lacks); empty once it is configured.
  QString MissingConfiguration() const;
  QAction* ConnectionTestAction(int index) const;
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  // The TLS libraries "Starten" loads first, as the service will (ServiceTlsLibraries by default).
  void SetTlsLibraries(std::vector<std::string> names) { tlsLibraries_ = std::move(names); }
  // The busy animation at the foot of "Aktionen": shown while a start, stop, restart, install or uninstall runs.
  QWidget* BusyPanel() const { return busyPanel_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // While it lives: the busy animation and the wait cursor show, the actions on the service and the status tick
  // wait. The service manager's calls run meanwhile on a thread of their own (RunOffThread), so the window keeps
  // drawing itself and the animation moves; what the user types or clicks waits until the call has ended.
  struct Busy {
    explicit Busy(TfrmMainOVCloudServiceConfig* window);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    TfrmMainOVCloudServiceConfig* window;
  };
  QLabel* AddRow(class QGridLayout* grid, int row, const char* caption, bool bold = false);
  void AlignStatusColumns();
  void UpdateButtons();
  // The state and the labels of the last record, in the current language and number formats.
  void ShowStatus();
  void ShowLabels(const TStatusLabels& labels);
  // After a language switch: what is composed of pieces or decided at run time, shown anew.
  void ShowInLanguage();
  void OpenUrl(const std::string& url);
  void OpenLogFolder();
  void FillLanguageMenus();
  // The actions on the service.
  void StartClick();
  void StopClick();
  void RestartClick();
  void InstallClick();
  // A start that failed: the program's own text in the interface's language, then the service's own line as a
  // detail when the service manager kept one.
  void ShowStartFailed(const std::string& reason, const QString& guess);
  // Lets the installed service's account read the certificate and key named now (as the administrator only).
  void GrantServiceReadFiles();
  // The service's state and the buttons it enables, read anew before a message is shown over the window.
  void RefreshState();
  void RegisterService();
  // Says what keeps the install from going ahead, in the window's language; false when nothing does.
  bool ShowInstallObstacles(const std::vector<TOVInstallObstacle>& obstacles);
  void UninstallClick();
  // "Konfiguration": the dialog, then the offer to restart a running service so that it reads the changes.
  void ConfigClick();
  // The service's ports as the firewall rule opens them.
  std::vector<int> ServicePorts() const;
  bool FirewallAllowsService() const;
  std::string ServiceProgram() const;

  std::string iniFileName_;
  std::string serviceName_;
  std::string serviceTitle_;
  int res_ = -1;
  int myPort_ = 0;
  std::string myIP_;
  bool checkInifile_ = false;
  bool forceClose_ = false;
  TOVWebserverInfo wsi_;
  bool busy_ = false;
  QWidget* busyPanel_ = nullptr;
  std::map<std::string, QLabel*> values_;
  std::vector<class QGridLayout*> statusGrids_;  // of the groups "Status", "Webserver", "Einstellungen", "Statistik"
  QLabel* status_ = nullptr;
  QLabel* warningFirewall_ = nullptr;
  QLabel* tls_ = nullptr;
  QLabel* compression_ = nullptr;
  QLabel* logger_ = nullptr;
  TvxLabel* hintUpdate_ = nullptr;
  std::map<std::string, QPushButton*> buttons_;
  QCheckBox* firewallAuto_ = nullptr;
  QMenu* connectionMenu_ = nullptr;
  QMenu* languageMenu_ = nullptr;
  QMenu* trayLanguageMenu_ = nullptr;
  QPushButton* languageButton_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer timerShow_;
  QTimer timerInterval_;
  bool firewallAutoStored_ = true;
  std::vector<std::string> tlsLibraries_ = ServiceTlsLibraries();
  std::vector<std::string> failedTlsLibraries_;  // of the last start
  std::string statusUnreadable_;                 // why the status record could not be read, empty when it could
};

// The service name of the settings file, checked before the window opens: an invalid one is shown in the error
// dialog (the program then ends). An empty name stands for the default one.
bool CheckServiceName(const std::string& name);

// The configuration program's lock for the service name (one program per name and user), taken; nullptr while
// another instance of the program holds it. A lock held by no running configuration program (only by a process
// that inherited it, or by another program) is taken over. Throws std::runtime_error when the lock folder cannot
// be used.
std::unique_ptr<platform::os::NamedMutex> ClaimProgramLock(const std::string& name);

// A second start for a service name whose configuration program runs already: says so on standard error and in the
// message dialog (the program then ends).
void ShowAlreadyOpen(const std::string& name);

// What the program sets up once its application object exists: its title ("OVCloudserver Config", " - " and the
// service name), which its message dialogs show but its windows' captions do not repeat; that closing the last window
// does not end it (the tray icon stays); and the wait cursor around the service manager's calls.
void SetUpProgram(const std::string& serviceName);
