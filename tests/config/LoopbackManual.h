// The online manual's pages served on a loopback port for the web-help window, and waiting for that window's page.
#pragma once

#include "common/vxSettings.h"
#include "config/WebHelpWindow.h"
#include "platform/web/WebEngine.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QPointer>

#include <chrono>
#include <memory>
#include <string>

namespace ovtest {

// The manual's pages served on a loopback port, and the program's [Links] pointing there.
struct LoopbackManual {
  TempFolder data;
  ScopedEnv place{"XDG_DATA_HOME", data.Path()};
  TempFolder pages;
  std::unique_ptr<LoopbackServer> server;
  LoopbackManual() {
    WriteFile(pages.Dir() / "quick-start.htm",
              "<html><head><title>Schnellstart</title></head><body><h1>Schnellstart</h1></body></html>");
    platform::web::WebEngineOptions options;
    options.documentRoot = pages.Path();
    options.fallbackResource.clear();  // a page that is not there answers 404
    server = std::make_unique<LoopbackServer>(std::make_shared<platform::web::WebEngine>(options));
    WriteFile(GetIniFileName(true), "[Links]\nManualUrl=" + Base() + "\n");
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }
};

// Runs the events until the help window's navigation has ended (or the window is gone), at most 30 seconds.
inline void WaitForLoad(const QPointer<TfrmWebHelp>& help) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (help && !help->LoadResult() && std::chrono::steady_clock::now() < deadline)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace ovtest
