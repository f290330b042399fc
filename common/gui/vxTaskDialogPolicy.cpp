#include "common/gui/vxTaskDialogPolicy.h"

#include "common/vxTranslate.h"

#include <algorithm>
#include <cstdio>

const char* const DriverNotDefinedText = "-340. Driver ID is not defined.";

namespace TaskDialogPolicy {

namespace {

const char* const FirewallHint = OV_TRANSLATE_NOOP(
    "vxTaskDialog",
    "Die Verbindung zur Datenbank konnte nicht hergestellt werden. Im Regelfall wird dies von der Firewall oder vom "
    "Virenscanner verursacht. Bitte prüfen Sie die entsprechenden Programme und nehmen ggf. den Orvella in deren "
    "Whitelist auf.");

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string PrepareContent(const std::string& content, const std::string& instruction, bool keepEmpty) {
  std::string text = content;
  if (text.find(DriverNotDefinedText) != std::string::npos)
    text += std::string("\r\r") + Translated("vxTaskDialog", FirewallHint);
  if (keepEmpty && text.empty()) return text;
  text += "\n";
  if (!instruction.empty()) text += "\n";
  return text;
}

bool ShouldShow(const StoredChoice& stored, bool shiftHeld) { return !stored.dontShow || shiftHeld; }

bool IsRemembered(int kind, int answer) {
  switch (kind) {
    case 0:
    case 3: return answer != mrCancel;
    case 1: return answer == mrOk || answer == mrYes || answer == mrOwn;
    case 2: return answer == mrNo || answer == mrOwn + 1;
    case 4: return answer == mrOwn;
    case 5: return answer == mrOwn + 1;
    case 6: return answer == mrOwn + 2;
    default: return false;
  }
}

StoreAction AfterAnswer(int kind, int answer, bool ticked) {
  StoreAction action;
  if (answer == mrCancel) return action;
  action.write = true;
  if (IsRemembered(kind, answer)) {
    action.dontShow = ticked;
    action.writeAnswer = true;
    action.answer = answer;
  }
  return action;
}

std::vector<int> DisabledWhenTicked(int kind, const std::vector<int>& buttons) {
  // Kinds 1 and 2 keep the first or the second button; 4 to 6 keep one of the own buttons.
  int keep;
  switch (kind) {
    case 1:
    case 4: keep = 0; break;
    case 2:
    case 5: keep = 1; break;
    case 6: keep = 2; break;
    default: return {};
  }
  std::vector<int> disabled;
  for (size_t i = 0; i < buttons.size() && i < 3; ++i)
    if (static_cast<int>(i) != keep) disabled.push_back(buttons[i]);
  return disabled;
}

int TimeOutAnswer(int timeOutButton, const std::vector<int>& buttons, int defaultButton) {
  int wanted = timeOutButton < 0                                      ? -timeOutButton
               : (timeOutButton == mrCancel || timeOutButton == mrNo) ? mrCancel
                                                                      : mrOk;
  if (Contains(buttons, wanted)) return wanted;
  if (wanted == mrOk && Contains(buttons, mrYes)) return mrYes;
  if (wanted == mrCancel && Contains(buttons, mrNo)) return mrNo;
  if (Contains(buttons, defaultButton)) return defaultButton;
  return buttons.empty() ? mrCancel : buttons.front();
}

std::string RemainingText(long long remainingMs) {
  long long seconds = std::max(0LL, remainingMs) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", (seconds / 60) % 60, seconds % 60);
  return text;
}

std::string CountdownTitle(const std::string& original, long long remainingMs) {
  return original + " (" + RemainingText(remainingMs) + ")";
}

std::vector<int> CommonButtonIds(int commonButtons) {
  std::vector<int> ids;
  if (commonButtons & cbOK) ids.push_back(mrOk);
  if (commonButtons & cbYes) ids.push_back(mrYes);
  if (commonButtons & cbNo) ids.push_back(mrNo);
  if (commonButtons & cbCancel) ids.push_back(mrCancel);
  return ids;
}

}  // namespace TaskDialogPolicy
