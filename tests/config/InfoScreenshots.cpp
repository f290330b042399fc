// Pictures of the info dialog, the about box and the web-help window for docs/screenshots. Run by hand under a
// display server (xvfb-run) from the repository folder; not part of the test pass.
#include "config/InfoDialog.h"
#include "config/WebHelpWindow.h"
#include "common/gui/vxShell.h"
#include "config/ServerConfigDialog.h"
#include "tests/config/LoopbackManual.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>

#include <optional>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A fixed machine, so the pictures show no details of the one they were taken on.
TSystemInfoProviders Example() {
  TSystemInfoProviders p;
  p.programName = "OVCloudserver Config";
  p.programVersion = "1.0.0 Build 001";
  p.programPath = "/opt/ovcloud/OVCloudServiceConfig";
  p.systemVersion = "Debian GNU/Linux 12 (bookworm) 6.1.0-28-amd64";
  p.languageName = "Deutsch (Deutschland)";
  p.languageCode = "de-DE";
  p.userName = "admin";
  p.adminState = 1;
  p.programFolderWritable = false;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("OVCloudserver Config");
  QApplication::setFont(QFont("DejaVu Sans", 9));
  const QString out = argc > 1 ? argv[1] : "docs/screenshots";
  std::string pattern = (fs::temp_directory_path() / "ovshots.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 2;
  const fs::path folder = pattern;
  std::ofstream(folder / "History.txt") << "1.0.0  Erste Ausgabe des Konfigurationsprogramms\n";

  auto shoot = [&](TfrmInfoDlg& dlg, int page, const QString& name) {
    dlg.show();
    dlg.SelectPage(page);
    QApplication::processEvents();
    dlg.grab().save(out + "/" + name);
  };
  TfrmInfoDlg info(nullptr, folder.string(), Example);
  info.setWindowTitle("Info");
  shoot(info, 0, "info-dialog.png");
  shoot(info, 3, "info-dialog-systeminfo.png");
  TfrmAboutCloudserver about(nullptr, folder.string(), Example);
  shoot(about, 0, "about-box.png");
  shoot(about, 1, "about-box-kontakt.png");

  // The configuration dialog as it first opens, with the quick-start help beside it (a page served on loopback), the
  // whole screen; then the dialog's "Sicherheit" page with SSL on and off.
  ovtest::LoopbackManual manual;
  std::ofstream(folder / "ovcloudservice.ini") << "[General]\nShowWebHelp=1\n";
  std::ofstream(manual.pages.Dir() / "quick-start.htm")
      << "<html><head><meta charset='utf-8'><title>Schnellstart</title></head><body style='font-family:sans-serif'>"
         "<h1>Schnellstart</h1><p>1. Datenbank w&auml;hlen</p><p>2. SSL einschalten</p><p>3. Dienst installieren</p>"
         "</body></html>";
  TfrmConfigCloudServer dialog(nullptr, (folder / "ovcloudservice.ini").string());
  dialog.show();
  QPointer<TfrmWebHelp> help = ShowWebHelp(&dialog, true, "", (folder / "ovcloudservice.ini").string());
  ovtest::WaitForLoad(help);
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (help) dialog.screen()->grabWindow(0).save(out + "/web-help-beside-dialog.png");
  const bool loaded = help && help->LoadResult() == std::optional<bool>(true);
  if (help) help->close();
  dialog.Pages()->setCurrentIndex(2);
  auto* ssl = dialog.findChild<QCheckBox*>("cbSSLActive");
  ssl->setChecked(true);
  QApplication::processEvents();
  dialog.grab().save(out + "/config-security-ssl-on.png");
  ssl->setChecked(false);
  QApplication::processEvents();
  dialog.grab().save(out + "/config-security-ssl-off.png");
  dialog.reject();
  fs::remove_all(folder);
  return loaded ? 0 : 1;
}
