// The info dialog, the about box opened by the main window's "Info" button and the web-help window, offscreen.
#include "config/InfoDialog.h"
#include "common/gui/vxShell.h"
#include "config/OVWebAddresses.h"
#include "config/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

#include "common/gui/vxTaskDialog.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

TSystemInfoProviders Providers() {
  TSystemInfoProviders p;
  p.programName = "OVCloudserver Config";
  p.programVersion = "1.0.0";
  p.programPath = "/opt/ov/OVCloudServiceConfig";
  p.systemVersion = "Debian";
  p.languageName = "Deutsch";
  p.languageCode = "de-DE";
  p.userName = "anna";
  p.adminState = 2;
  p.programFolderWritable = true;
  return p;
}

TEST(InfoDialog, PagesAndSystemInfo) {
  ovtest::TempFolder folder;
  {
    TfrmInfoDlg dlg(nullptr, folder.Path(), Providers);
    EXPECT_TRUE(dlg.FirstStart());
    dlg.show();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.FirstStart());
    EXPECT_EQ(dlg.PageTitles(), (QStringList{"Info", "Kontakt", "Systeminfo"}));
    const QStringList lines = dlg.SystemInfoText().split('\n');
    EXPECT_EQ(lines[0], "PROGRAMM");
    EXPECT_TRUE(lines.contains("  Benutzerrechte: Administrator (Uneingeschränkt)"));
    EXPECT_TRUE(lines.contains("  Schreibrechte in Programmverzeichnis: vorhanden"));
    EXPECT_TRUE(dlg.VersionText().startsWith("Version "));
  }
  ovtest::WriteFile(folder.Dir() / "History.txt", "1.0.0 erste Ausgabe\n");
  TfrmInfoDlg dlg(nullptr, folder.Path(), Providers);
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg.PageTitles(), (QStringList{"Info", "Kontakt", "Historie", "Systeminfo"}));
  EXPECT_EQ(dlg.HistoryText(), "1.0.0 erste Ausgabe\n");
}

TEST(InfoDialog, MainWindowInfoButtonOpensTheAboutBox) {
  ovtest::TempFolder folder;
  ovtest::WriteFile(folder.Dir() / "OVCloudServer.ini", "[general]\nServicename=OVTestNoService\n");
  TfrmMainOVCloudServiceConfig window((folder.Dir() / "OVCloudServer.ini").string());
  QString title;
  QStringList pages;
  WhenModalShows([&](QWidget* modal) {
    title = modal->windowTitle();
    if (auto* box = dynamic_cast<TfrmInfoDlg*>(modal)) pages = box->PageTitles();
    if (auto* ok = modal->findChild<QPushButton*>("btnOK")) ok->click();
  });
  window.ActionButton("btnInfo")->click();
  EXPECT_EQ(title, "Über OVCloudServer ...");
  EXPECT_TRUE(pages.contains("Systeminfo"));
}

TEST(WebHelp, ShownOnceOpensTheBrowserAndWritesTheFlag) {
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  ovtest::WriteFile(ini, "[General]\nName=x\n");
  QWidget dialog;
  dialog.setGeometry(50, 100, 400, 300);  // near the left edge: help on the right
  dialog.show();
  TfrmWebHelp* help = ShowWebHelp(&dialog, true, "", ini);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  // Moved to the right of the dialog, as far as the screen lets it: it lies on the screen whole.
  EXPECT_GT(help->x(), dialog.x());
  EXPECT_TRUE(help->screen()->availableGeometry().contains(help->frameGeometry()))
      << help->frameGeometry().x() << "," << help->frameGeometry().y() << " " << help->frameGeometry().width() << "x"
      << help->frameGeometry().height() << " on " << help->screen()->availableGeometry().width() << "x"
      << help->screen()->availableGeometry().height();
  EXPECT_EQ(help->Url(), OVWebAddresses().ManualPage("quick-start.htm"));
  for (int i = 0; i < 20 && opened.empty(); ++i) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(opened, std::vector<std::string>{help->Url()});
  // It says what happened: the browser took the address.
  EXPECT_TRUE(help->findChild<QLabel*>("lbHelpState")->text().contains("wurde in Ihrem Browser geöffnet"));
  EXPECT_EQ(ovtest::ReadFile(ini), "[General]\nName=x\nShowWebHelp=0\n");

  // Escape anywhere closes it; the second time with only-once nothing shows; set back to 1 it shows again.
  QPointer<TfrmWebHelp> first = help;
  help->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(ShowWebHelp(&dialog, true, "", ini), nullptr);
  ovtest::WriteFile(ini, "[General]\nShowWebHelp=1\n");
  QPointer<TfrmWebHelp> again = ShowWebHelp(&dialog, true, "", ini);
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(again->isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(again.isNull());

  // A settings file that cannot be written: the help still shows and the user is told.
  QString shown;
  WhenModalShows([&shown](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
    dynamic_cast<TvxTaskDialog*>(w)->Press(mrOk);
  });
  QPointer<TfrmWebHelp> third = ShowWebHelp(nullptr, true, "", (folder.Dir() / "fehlt" / "x.ini").string());
  EXPECT_FALSE(third.isNull());
  EXPECT_TRUE(shown.contains("ShowWebHelp")) << shown.toStdString();
  if (third) third->close();

  // Only web addresses reach the browser.
  opened.clear();
  EXPECT_EQ(ShowWebHelp(&dialog, false, "file:///etc/passwd", ini), nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(opened.empty());
  SetShellOpener(nullptr);
}

}  // namespace

namespace {

// Without a browser the help window says so and keeps the address to open by hand; a file or folder that is missing
// is named in "Datei nicht gefunden".
TEST(WebHelp, SaysWhenNoBrowserTookTheAddress) {
  SetShellOpener([](const std::string&) { return false; });
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  TfrmWebHelp* help = ShowWebHelp(nullptr, false, "https://docs.example.net/ov/quick-start.htm", ini);
  ASSERT_NE(help, nullptr);
  auto* state = help->findChild<QLabel*>("lbHelpState");
  for (int i = 0; i < 100 && !state->text().contains("von Hand"); ++i) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_TRUE(state->text().contains("Bitte öffnen Sie diese Adresse von Hand")) << state->text().toStdString();
  EXPECT_FALSE(state->text().contains("wurde in Ihrem Browser geöffnet"));
  EXPECT_TRUE(
      help->findChild<QLabel*>("lbHelpAddress")->text().contains("https://docs.example.net/ov/quick-start.htm"));
  help->close();
  SetShellOpener(nullptr);
}

TEST(Shell, OpensAddressesAndExistingFilesAndNamesMissingOnes) {
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  ovtest::TempFolder folder;
  const struct {
    std::string target;
    bool handed;
  } cases[] = {{"https://www.example.net/a?b=1", true},
               {"http://h:9000/api/system", true},
               {"mailto:hilfe@example.net", true},
               {folder.Path(), true},
               {"fehlt.txt", false},
               {(folder.Dir() / "fehlt").string(), false},
               {"see http://x", false},
               {"javascript:alert(1)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    opened.clear();
    QString shown;
    // A message only for what cannot be opened (a watch set otherwise would answer the next case's message).
    if (!c.handed)
      WhenModalShows([&shown](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
        if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
      });
    EXPECT_EQ(ShellOpen(c.target), c.handed);
    EXPECT_EQ(opened.size(), c.handed ? 1u : 0u);
    if (!c.handed)
      EXPECT_TRUE(shown.contains("Datei nicht gefunden \"" + QString::fromStdString(c.target) + "\""))
          << shown.toStdString();
  }
  SetShellOpener(nullptr);
}

}  // namespace
