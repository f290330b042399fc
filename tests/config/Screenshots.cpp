// Pictures of the main window with the service stopped and running, for docs/screenshots. Run by hand under a
// display server (xvfb-run) from the build folder; not part of the test pass.
#include "config/MainWindow.h"
#include "config/ServerConfigDialog.h"

#include "common/vxServiceControl.h"
#include "platform/os/ServiceManager.h"

#include <QApplication>
#include <QTabWidget>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!qEnvironmentVariableIsSet("OV_SHOTS_DEFAULT_FONT")) QApplication::setFont(QFont("DejaVu Sans", 9));
  QString out = argc > 1 ? argv[1] : "docs/screenshots";
  std::string pattern = (fs::temp_directory_path() / "ovshots.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 2;
  fs::path folder = pattern;
  std::ofstream(folder / "ovcloudservice.ini") << "[general]\nServicename=OVScreenshot\n[connection]\nIP=127.0.0.1\n"
                                                  "port=39871\n";
  // The web client's file as an installation has it: the external address and an API key that is required.
  fs::create_directories(folder / "www" / "assets");
  std::ofstream(folder / "www" / "assets" / "serverconfig.json")
      << R"({"apiurl":"https://ovcloud.example.net:39871/api","apikey":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
         R"("useapikey":"1","userelogin":"0"})";
  fs::copy_file(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", folder / "OVCloudService");
  SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(folder / "state"));
  CreateWindowsService("", (folder / "OVCloudService").string(), "OVScreenshot", SERVICE_AUTO_START, "", "", "x");

  TfrmMainOVCloudServiceConfig window((folder / "ovcloudservice.ini").string());
  window.SetForceClose();
  window.show();
  window.Tick();
  QApplication::processEvents();
  window.grab().save(out + "/main-window-stopped.png");
  StartWindowsService("", "OVScreenshot", 59);
  for (int i = 0; i < 30 && window.Record().DateTimeStarted == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    window.Tick();
  }
  // Texts that now take two lines make each enclosing layout ask for room in turn: let them all settle.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  window.grab().save(out + "/main-window-running.png");
  // The smallest size the window allows: the status scrolls, no line lies on another.
  window.resize(400, 300);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  window.grab().save(out + "/main-window-smallest.png");
  // The configuration dialog at its smallest size, each page: the pages scroll up and down only, every field keeps
  // a usable width.
  {
    std::ofstream(folder / "ovcloudservice.ini", std::ios::app)
        << "[SSL]\nSSLActive=1\n[Proxy]\nProxyActive=1\n[database]\nDriverID=MySQL\nServer=db\nDatabase=ov\n";
    TfrmConfigCloudServer dialog(&window, (folder / "ovcloudservice.ini").string());
    dialog.show();
    dialog.resize(dialog.minimumSize());
    const char* const pages[] = {"general", "database", "security"};
    for (int page = 0; page < 3; ++page) {
      dialog.Pages()->setCurrentIndex(page);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      dialog.grab().save(out + "/config-smallest-" + pages[page] + ".png");
    }
    dialog.reject();
  }
  StopWindowsService("", "OVScreenshot");
  DeleteWindowsService("", "OVScreenshot");
  fs::remove_all(folder);
  return 0;
}
