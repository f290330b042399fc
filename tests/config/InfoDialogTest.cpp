// The info dialog, the about box opened by the main window's "Info" button and the web-help window, offscreen.
#include "config/InfoDialog.h"
#include "config/WebHelpWindow.h"
#include "common/gui/vxShell.h"
#include "config/OVWebAddresses.h"
#include "config/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "common/gui/vxTaskDialog.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/config/LoopbackManual.h"
#include "tests/support/TempFolder.h"
#include "common/vxSettings.h"
#include "platform/web/WebEngine.h"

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

// "Kontakt": the banner at the top, and beside each of the three links its picture, which opens what the link opens
// (in the about box the update link leads to the update page).
TEST(InfoDialog, ContactPageHasTheBannerOnTopAndAPictureBesideEachLink) {
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  ovtest::TempFolder folder;
  TfrmAboutCloudserver box(nullptr, folder.Path(), Providers);
  box.show();
  box.SelectPage(1);
  QApplication::processEvents();
  auto* banner = box.findChild<QLabel*>("imgbannerContact");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isVisible());
  const TOVWebAddresses addresses = OVWebAddresses();
  const struct {
    const char* link;
    const char* picture;
    std::string address;
  } links[] = {{"lbUrlInfo", "imgUrlInfo", addresses.Update},
               {"lbEMail", "imgEMail", addresses.ContactAddress()},
               {"lbWebsite", "imgWebsite", addresses.Website}};
  for (const auto& l : links) {
    SCOPED_TRACE(l.link);
    auto* link = box.findChild<QLabel*>(l.link);
    auto* picture = box.findChild<QAbstractButton*>(l.picture);
    ASSERT_NE(link, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(picture->icon().isNull());
    const QPoint linkAt = link->mapTo(&box, QPoint(0, 0));
    const QRect pictureAt(picture->mapTo(&box, QPoint(0, 0)), picture->size());
    EXPECT_GT(linkAt.y(), banner->mapTo(&box, QPoint(0, banner->height() - 1)).y());  // below the banner
    EXPECT_LT(pictureAt.right(), linkAt.x());                                         // beside its link
    EXPECT_GE(pictureAt.bottom(), linkAt.y() - link->height());                       // on its lines
    opened.clear();
    picture->click();
    EXPECT_EQ(opened, std::vector<std::string>{l.address});
  }
  SetShellOpener(nullptr);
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

// The quick-start page loads in the window beside the dialog, once per settings file; Escape anywhere closes it, and
// a page that cannot be loaded closes it as well. Only with Ctrl held would the address also go to a browser.
TEST(WebHelp, LoadsTheQuickStartPageOnceAndClosesOnEscapeOrAFailedPage) {
  std::vector<std::string> opened;
  SetShellOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  ovtest::LoopbackManual manual;
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  ovtest::WriteFile(ini, "[General]\nName=x\n");
  QWidget dialog;
  dialog.setGeometry(50, 100, 200, 300);  // near the left edge: help on the right
  dialog.show();
  QPointer<TfrmWebHelp> help = ShowWebHelp(&dialog, true, "", ini);
  ASSERT_FALSE(help.isNull());
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Url(), manual.Base() + "quick-start.htm");
  EXPECT_GE(help->frameGeometry().left(), dialog.frameGeometry().right());
  EXPECT_TRUE(help->screen()->availableGeometry().contains(help->frameGeometry()));
  EXPECT_EQ(ovtest::ReadFile(ini), "[General]\nName=x\nShowWebHelp=0\n");
  ovtest::WaitForLoad(help);
  ASSERT_FALSE(help.isNull());
  EXPECT_EQ(help->LoadResult(), std::optional<bool>(true));
  EXPECT_EQ(help->findChild<QWidget*>("WebBrowser")->geometry(), help->rect());  // the browser fills the window
  EXPECT_TRUE(opened.empty());

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(help.isNull());

  // Once per settings file; set back to 1 it shows again.
  EXPECT_EQ(ShowWebHelp(&dialog, true, "", ini), nullptr);
  ovtest::WriteFile(ini, "[General]\nShowWebHelp=1\n");
  QPointer<TfrmWebHelp> again = ShowWebHelp(&dialog, true, "", ini);
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(again->isVisible());
  again->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A page that is not there closes the window.
  QPointer<TfrmWebHelp> missing = ShowWebHelp(&dialog, false, manual.Base() + "fehlt.htm", ini);
  ASSERT_FALSE(missing.isNull());
  ovtest::WaitForLoad(missing);
  EXPECT_TRUE(missing.isNull());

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

  // Only web addresses are shown.
  EXPECT_EQ(ShowWebHelp(&dialog, false, "file:///etc/passwd", ini), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(opened.empty());
  SetShellOpener(nullptr);
}

// The help window stands beside the dialog outer frame to outer frame: its title bar on one line with the dialog's,
// its frame's right edge at the dialog frame's left edge.
TEST(WebHelp, StandsBesideTheDialogFrameToFrame) {
  ovtest::LoopbackManual manual;
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  ovtest::WriteFile(ini, "[General]\nShowWebHelp=1\n");
  QWidget dialog;
  dialog.setGeometry(650, 10, 140, 300);  // room on its left
  dialog.show();
  QApplication::processEvents();
  QPointer<TfrmWebHelp> help = ShowWebHelp(&dialog, true, "", ini);
  ASSERT_FALSE(help.isNull());
  EXPECT_EQ(help->frameGeometry().top(), dialog.frameGeometry().top());
  EXPECT_EQ(help->frameGeometry().right() + 1, dialog.frameGeometry().left());
  help->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

namespace {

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
    if (!c.handed) {
      EXPECT_TRUE(shown.contains("Datei nicht gefunden \"" + QString::fromStdString(c.target) + "\""))
          << shown.toStdString();
    }
  }

  // Handed over but no program took it (no opener on the desktop, or it failed): the message names the target, to be
  // opened by hand.
  SetShellOpener([](const std::string&) { return false; });
  for (const std::string& target : {std::string("https://docs.example.net/ov/quick-start.htm"), folder.Path()}) {
    QString shown;
    WhenModalShows([&shown](QWidget* w) {
      for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
      if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
    });
    EXPECT_FALSE(ShellOpen(target));
    EXPECT_TRUE(shown.contains("\"" + QString::fromStdString(target) + "\"")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("von Hand")) << shown.toStdString();
  }
  SetShellOpener(nullptr);
}

}  // namespace
