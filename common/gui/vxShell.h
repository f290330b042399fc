// Opening with the desktop, as a shell's "open" does: web and mail addresses, and files and folders. One way for the
// whole program; the opener is replaceable (tests record the target instead of starting a browser).
#pragma once

#include <QWidget>

#include <functional>
#include <string>

// How a target reaches the desktop; true when a program took it (a browser, a mail program, a file manager).
using TShellOpener = std::function<bool(const std::string& target)>;
// An empty opener restores the desktop's own (platform::os::OpenWithDesktop).
void SetShellOpener(TShellOpener opener);

// An http, https or mailto address (as a whole, without blanks) or an existing file or folder goes to the opener,
// which runs off the window's thread; anything else shows the error "Datei nicht gefunden "<target>"" over
// `owner`. True when the desktop took it; when no program took it, an error names the target to open by hand.
bool ShellOpen(const std::string& target, QWidget* owner = nullptr);

// Whether the target is an address the opener takes (http, https, mailto).
bool IsShellAddress(const std::string& target);
