// TfrmWebHelp ("Installationshinweise"): the quick-start page of the online manual in a browser control that fills
// the window, beside the configuration dialog. The browser engine's headers stay in WebHelpWindow.cpp alone.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QTimer;
class QWebEngineView;

class TfrmWebHelp : public QWidget {
 public:
  TfrmWebHelp();
  ~TfrmWebHelp() override;

  // The address the window navigates to once it has painted (the first tick of its show timer).
  void SetUrl(const std::string& url);
  const std::string& Url() const { return url_; }
  // How the last navigation ended: none yet, loaded, or failed (a failed one has closed the window).
  std::optional<bool> LoadResult() const { return loadResult_; }
  QWebEngineView* WebBrowser() const { return webBrowser_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowTimerTimer();
  void LoadFinished(bool ok);

  std::string url_;
  std::optional<bool> loadResult_;
  QWebEngineView* webBrowser_ = nullptr;
  QTimer* showTimer_ = nullptr;
};

// The quick-start help beside `dialog` (may be null), once per service settings file when `onlyOnce`; an empty
// address is the manual's "quick-start.htm". With only Ctrl held the address also goes to the default browser. A
// failed write of the flag is shown as an error. Returns the one help window (kept until it is closed) or null when
// nothing was shown.
TfrmWebHelp* ShowWebHelp(QWidget* dialog, bool onlyOnce, const std::string& address, const std::string& serviceIniFile);
