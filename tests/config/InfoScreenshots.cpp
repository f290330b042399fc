// Pictures of the info dialog, the about box and the web-help window for docs/screenshots. Run by hand under a
// display server (xvfb-run) from the repository folder; not part of the test pass.
#include "config/InfoDialog.h"
#include "common/gui/vxShell.h"

#include <QApplication>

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

  SetShellOpener([](const std::string&) { return true; });  // no browser on the display server
  std::ofstream(folder / "service.ini") << "[General]\nShowWebHelp=1\n";
  TfrmWebHelp* help = ShowWebHelp(nullptr, true, "", (folder / "service.ini").string());
  QApplication::processEvents();
  if (help) help->grab().save(out + "/web-help.png");
  fs::remove_all(folder);
  return help ? 0 : 1;
}
