#include "common/gui/vxShell.h"

#include "common/gui/vxForms.h"
#include "common/gui/vxTaskDialog.h"
#include "common/gui/vxTranslation.h"
#include "platform/os/DesktopOpen.h"

#include <filesystem>

constexpr TWindowTexts kShellTexts{"vxShell"};

namespace vxshell {

bool DesktopOpen(const std::string& target) {
  return platform::os::OpenWithDesktop(target) == platform::os::DesktopOpenResult::Opened;
}

TShellOpener& Opener() {
  static TShellOpener opener = DesktopOpen;
  return opener;
}

}  // namespace vxshell

void SetShellOpener(TShellOpener opener) { vxshell::Opener() = opener ? std::move(opener) : vxshell::DesktopOpen; }

bool IsShellAddress(const std::string& target) {
  if (target.find_first_of(" \t\r\n\"<>\\") != std::string::npos) return false;
  for (const char* scheme : {"http://", "https://", "mailto:"}) {
    const std::size_t length = std::char_traits<char>::length(scheme);
    if (target.size() > length && target.compare(0, length, scheme) == 0) return true;
  }
  return false;
}

bool ShellOpen(const std::string& target, QWidget* owner) {
  std::error_code ec;
  if (!IsShellAddress(target) && (target.empty() || !std::filesystem::exists(target, ec))) {
    ErrorDlg(kShellTexts("Datei nicht gefunden \"%1\"").arg(QString::fromStdString(target)), {}, {}, 0, owner);
    return false;
  }
  // The desktop answers within a few seconds; the windows keep drawing meanwhile.
  const TShellOpener opener = vxshell::Opener();
  if (RunOffThread([&opener, &target] { return opener(target); })) return true;
  // No program took it (no desktop opener installed, or it failed): the user gets the target to open by hand.
  ErrorDlg(kShellTexts("Es wurde kein Programm gefunden, das \"%1\" öffnet. Bitte öffnen Sie es von Hand.")
               .arg(QString::fromStdString(target)),
           {}, {}, 0, owner);
  return false;
}
