// OVCloudServiceConfig: one configuration program per service name. A second start for the same name ends at once;
// SIGTERM and SIGINT close the window without the close question.
#include "common/OVServiceSettings.h"
#include "common/gui/vxLanguage.h"
#include "common/vxServiceControl.h"
#include "common/vxSysInfo.h"
#include "common/gui/vxApplication.h"
#include "common/gui/vxForms.h"
#include "config/MainWindow.h"
#include "platform/os/NamedMutex.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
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
    std::cerr << ServiceNameError(name) << "\n";
    TvxApplication app(argc, argv);
    CheckServiceName(name);
    return 1;
  }
  // A termination request that comes while the window is still being made closes it once the loop runs; so the
  // handlers are in place before this program counts as the one for its service name.
  if (::pipe(signalPipe) == 0) {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
  }
  std::unique_ptr<platform::os::NamedMutex> instance;
  try {
    instance = std::make_unique<platform::os::NamedMutex>("OVCloudServiceConfig" + name);
    if (!instance->try_lock()) return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }

  TvxApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString::fromStdString(ApplicationTitle(name)));
  QApplication::setQuitOnLastWindowClosed(false);
  // The main window calls the service manager on a thread of its own and shows the wait cursor itself; only a call
  // made on the window's thread may touch the cursor.
  auto onWindowThread = [](void (*cursor)()) {
    return [cursor] {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) cursor();
    };
  };
  SetServiceWaitCursorHooks(onWindowThread(BeginWaitCursor), onWindowThread(EndWaitCursor));
  InitLanguage({LanguageGerman, LanguageEnglish});

  TfrmMainOVCloudServiceConfig window(iniFile);
  if (signalPipe[0] >= 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
      char byte;
      ssize_t ignored = ::read(signalPipe[0], &byte, 1);
      (void)ignored;
      window.SetForceClose();
      window.close();
    });
  }
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] {
    window.SetForceClose();
    window.close();
  });
  window.show();
  return app.exec();
}
