#pragma once
// The information dialog with its pages and the about box the main window's "Info" button opens. What they show is
// decided in config/OVInfo; these classes only lay it out.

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
  // A link of "Kontakt": its text, the address (also opened by the picture beside it), the picture, and the link's
  // name "lb..." (the picture's is "img..." with the same ending).
  QLabel* AddLink(class QVBoxLayout* layout, const QString& text, const QString& address, const QPixmap& picture,
                  const QString& name);
  // Points a link (and its picture) to another address.
  void SetLink(QLabel* link, const QString& address);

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
