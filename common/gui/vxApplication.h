// The program's application object: an exception that leaves an event handler is shown in the error dialog and the
// program goes on, instead of ending it.
#pragma once

#include <QApplication>

#include <functional>

class TvxApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `deliver`; an exception it throws is shown as the application's error report (ErrorDlg with its message) and
// counts as an event not handled. Nested failures, while the report shows, go to stderr only.
bool DeliverReportingErrors(const std::function<bool()>& deliver);

// The program's title: the title of its message dialogs and the name its about box shows. Kept apart from Qt's
// application display name, which the desktop's window manager appends to every window title (a window would then
// show its own caption and the program's title, cut off). Without one set, the application's display name.
void SetProgramTitle(const QString& title);
QString ProgramTitle();
