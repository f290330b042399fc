// What a task dialog shows, suppresses, stores and answers: the rules without a window, so that they are checked
// on their own and every dialog of the program follows the same ones.
#pragma once

#include <string>
#include <vector>

// Answers (button identifiers) and the common-button bits.
enum TTaskAnswer : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrOwn = 100 };
enum TTaskCommonButton : int { cbOK = 1, cbYes = 2, cbNo = 4, cbCancel = 8 };
// Icon kinds of TaskMessageDlg.
enum TTaskIconKind : int { tiNone = 0, tiWarning = 1, tiQuestion = 2, tiError = 3, tiInformation = 4, tiShield = 5 };

// TaskRadioDlg's answer when no item was chosen (Escape, close button, a stored non-item answer).
constexpr int TaskRadioCancelled = -1;

// The text that follows a database error our layer reports when the client library cannot be loaded or reached.
extern const char* const DriverNotDefinedText;

namespace TaskDialogPolicy {

// The stored choice for a do-not-show key: defaults false and 7.
struct StoredChoice {
  bool dontShow = false;
  int answer = mrNo;
};

// What to write after the dialog was answered.
struct StoreAction {
  bool write = false;     // nothing at all is written (the answer was Cancel)
  bool dontShow = false;  // DontShowGUIDS
  bool writeAnswer = false;
  int answer = 0;  // DontShowButtons, when writeAnswer
};

// The content as shown: the caller's text, the firewall hint after a driver error, line breaks as told.
std::string PrepareContent(const std::string& content, const std::string& instruction, bool keepEmpty);
// Shown when nothing was stored or Shift is held.
bool ShouldShow(const StoredChoice& stored, bool shiftHeld);
// Whether the answer is one the kind remembers (own buttons count from 100).
bool IsRemembered(int kind, int answer);
StoreAction AfterAnswer(int kind, int answer, bool ticked);
// The buttons a ticked check box disables for the kind, among those of the dialog (in their order).
std::vector<int> DisabledWhenTicked(int kind, const std::vector<int>& buttons);
// The button the time-out presses: a negative value names it, 2 and 7 give Cancel, others OK; a dialog without that
// button presses its nearest equivalent (OK→Yes, Cancel→No), else the default button, else the first.
int TimeOutAnswer(int timeOutButton, const std::vector<int>& buttons, int defaultButton);
// "mm:ss" of the remaining milliseconds (whole seconds, cut), and the title with it in brackets.
std::string RemainingText(long long remainingMs);
std::string CountdownTitle(const std::string& original, long long remainingMs);
// The buttons of a common-button set, in the order they are shown.
std::vector<int> CommonButtonIds(int commonButtons);

}  // namespace TaskDialogPolicy
