// OVCloudServiceConfig: one configuration program per service name. A second start for the same name says that the
// program is open already and ends with exit code 1; SIGTERM and SIGINT end it at any moment, closing the window
// without the close question.
#include "common/OVServiceSettings.h"
#include "common/gui/vxLanguage.h"
#include "common/vxSysInfo.h"
#include "common/gui/vxApplication.h"
#include "config/MainWindow.h"
#include "platform/os/NamedMutex.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  char byte = 1;
  ssize_t ignored = ::write(signalPipe[1], &byte, 1);
  (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  std::string iniFile = GetServiceIniFileName();
  TOVServiceSettings settings(TOVSettingsReader::Config);
  settings.Load(iniFile);
  std::string name = settings.TextOr(TOVSetting::General_Servicename, "");
  if (!name.empty() && !IsValidServiceName(name)) {
    TvxApplication app(argc, argv);
    // The message in the user's language.
    InitLanguage({LanguageGerman, LanguageEnglish});
    std::cerr << ServiceNameError(name) << "\n";
    CheckServiceName(name);
    return 1;
  }
  // A termination request that comes while the window is still being made closes it once the loop runs; so the
  // handlers are in place before this program counts as the one for its service name.
  if (::pipe2(signalPipe, O_CLOEXEC) == 0) {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
  }
  std::unique_ptr<platform::os::NamedMutex> instance;
  bool alreadyOpen = false;
  try {
    instance = ClaimProgramLock(name);
    alreadyOpen = !instance;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }

  TvxApplication app(argc, argv);
  SetUpProgram(name);
  // A termination request ends the program at any moment: the window closes without its question, and every event
  // loop still running ends with it (a dialog's, the start-up language question's; one opened afterwards returns at
  // once). A request that came before the first loop waits in the pipe until one runs.
  std::unique_ptr<TfrmMainOVCloudServiceConfig> window;
  bool terminating = false;
  std::unique_ptr<QSocketNotifier> notifier;
  if (signalPipe[0] >= 0) {
    notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&window, &terminating] {
      char byte;
      ssize_t ignored = ::read(signalPipe[0], &byte, 1);
      (void)ignored;
      terminating = true;
      if (window) {
        window->SetForceClose();
        window->close();
      }
      QCoreApplication::exit(0);
    });
  }
  InitLanguage({LanguageGerman, LanguageEnglish});
  if (terminating) return alreadyOpen ? 1 : 0;
  if (alreadyOpen) {
    ShowAlreadyOpen(name);
    return 1;
  }

  window = std::make_unique<TfrmMainOVCloudServiceConfig>(iniFile);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(), [&window] {
    window->SetForceClose();
    window->close();
  });
  window->show();
  const int result = app.exec();
  window.reset();
  return result;
}
