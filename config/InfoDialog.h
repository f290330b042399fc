#pragma once
// The information dialog with its pages, the about box the main window's "Info" button opens, and the
// web-help window that hands the quick-start page to the user's browser. What they show is decided in
// config/OVInfo; these classes only lay it out.

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

#include "config/OVInfo.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;

class TfrmInfoDlg : public QDialog {
 public:
  // `programFolder`: where "History.txt" is looked for; `providers`: what "Systeminfo" reports.
  TfrmInfoDlg(QWidget* owner, std::string programFolder, std::function<TSystemInfoProviders()> providers);

  bool FirstStart() const { return firstStart_; }
  void SelectPage(int index);
  // Titles of the pages shown, in order.
  QStringList PageTitles() const;
  QString SystemInfoText() const;
  QString HistoryText() const;
  QString VersionText() const;

  virtual void ShowSystemInfo();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Opens an address of the dialog with the desktop (ShellOpen).
  void OpenAddress(const std::string& url);
  QLabel* AddLink(class QVBoxLayout* layout, const QString& text, const QString& address);

  std::string programFolder_;
  std::function<TSystemInfoProviders()> providers_;
  QTabWidget* pages_ = nullptr;
  QWidget* history_ = nullptr;
  QPlainTextEdit* memHistory_ = nullptr;
  QPlainTextEdit* memInfo_ = nullptr;
  QLabel* programIcon_ = nullptr;
  QLabel* productName_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* urlInfo_ = nullptr;
  bool firstStart_ = true;
};

class TfrmAboutCloudserver : public TfrmInfoDlg {
 public:
  TfrmAboutCloudserver(QWidget* owner, std::string programFolder, std::function<TSystemInfoProviders()> providers);
};

// Shows the about box modally on the given page; true when closed with OK.
bool ShowAboutBox(QWidget* owner, int page);

class TfrmWebHelp : public QWidget {
 public:
  TfrmWebHelp();
  void SetUrl(const std::string& url);
  const std::string& Url() const { return url_; }
  // What became of the address: opened in a browser, or to be opened by hand (the address stays to copy).
  void ShowOpened(bool opened);

 protected:
  void keyPressEvent(class QKeyEvent* event) override;

 private:
  std::string url_;
  QLabel* state_ = nullptr;
  QLabel* address_ = nullptr;
};

// The quick-start help beside `dialog` (may be null; the window lies on the screen whatever room the dialog leaves),
// once per service settings file when `onlyOnce`. Opens the address in the browser and says whether that happened
// or the address is to be opened by hand; a failed write of the flag is shown as an error. Returns the window (kept
// until it is closed) or null when nothing was shown.
TfrmWebHelp* ShowWebHelp(QWidget* dialog, bool onlyOnce, const std::string& address, const std::string& serviceIniFile);
