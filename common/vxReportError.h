// The one way shared helpers report an error to the person using the program.
//
// Helpers that, in a desktop program, would show an error box call ReportError instead. By default the text goes to
// the process's log (standard error, which the service manager records); the desktop program installs a hook that
// shows a dialog, the service one that writes its own log.
#pragma once

#include <functional>
#include <string>

using TReportErrorHook = std::function<void(const std::string& text)>;

void ReportError(const std::string& text);
// Installs `hook` (an empty hook restores the default) and returns the previous one.
TReportErrorHook SetReportErrorHook(TReportErrorHook hook);
