// Support for widget tests: the dialogs run for real (offscreen), and a test answers a modal dialog once it shows.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

// Calls `answer` with the first modal dialog that shows (polled on the event loop), then stops watching. The
// watch ends with the test that set it: `answer` may refer to that test's locals, and a dialog of a later test
// in the same process is none of its business.
inline void WhenModalShows(std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer(QCoreApplication::instance());  // owned by the application while nothing shows
  timer->setInterval(10);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QObject::connect(timer, &QTimer::timeout, [timer, answer, test]() {
    const bool testEnded = ::testing::UnitTest::GetInstance()->current_test_info() != test;
    QWidget* modal = QApplication::activeModalWidget();
    if (!testEnded && (!modal || !modal->isVisible())) return;
    timer->stop();
    timer->deleteLater();
    if (!testEnded) answer(modal);
  });
  timer->start();
}
