/*
 * Routes every event delivery through DeliverReportingErrors, so an exception leaving a handler
 * becomes one error dialog and the event counts as unhandled. A file-wide flag sends failures
 * raised while that dialog shows to stderr. The program title is kept apart from Qt's display
 * name, which serves when no title is set.
 */
#include "common/gui/vxApplication.h"

#include "common/gui/vxTaskDialog.h"
#include "common/gui/vxTranslation.h"

#include <exception>
#include <iostream>

namespace {

// True while ErrorDlg shows, so a second failure meanwhile is printed instead of opening another
// dialog on top.
bool reporting = false;
QString programTitle;

void Report(const QString& message) {
  if (reporting) {
    std::cerr << message.toStdString() << "\n";
    return;
  }
  reporting = true;
  try {
    ErrorDlg(message, vxTr("vxApplication", "Fehler"));
  } catch (const std::exception& e) {
    std::cerr << message.toStdString() << "\n" << e.what() << "\n";
  }
  reporting = false;
}

}  // namespace

bool DeliverReportingErrors(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()));
  } catch (...) {
    Report(vxTr("vxApplication", "Unbekannter Fehler"));
  }
  return false;
}

bool TvxApplication::notify(QObject* receiver, QEvent* event) {
  return DeliverReportingErrors([&] { return QApplication::notify(receiver, event); });
}

void SetProgramTitle(const QString& title) { programTitle = title; }

QString ProgramTitle() { return programTitle.isEmpty() ? QGuiApplication::applicationDisplayName() : programTitle; }
