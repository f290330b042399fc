// Support for widget tests: the dialogs run for real (offscreen), and a test answers a modal dialog once it shows.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls `answer` with the first modal dialog that shows (polled on the event loop), then stops watching. A test that
// expects no dialog deletes the returned watch afterwards (null once it answered), so that it never answers a dialog
// of a later test with what has gone out of scope.
inline QPointer<QTimer> WhenModalShows(std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer(QCoreApplication::instance());  // owned by the application while nothing shows
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    answer(modal);
  });
  timer->start();
  return timer;
}
