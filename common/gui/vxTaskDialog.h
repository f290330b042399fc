// The program's message dialogs: TaskMessageDlg with an icon, instruction and content, a count-down to an automatic
// answer and a per-user "Dialog nicht wieder anzeigen"; the usual wrappers with German default titles; the choice
// among items (TaskRadioDlg) and the one-line input (InputDlg). The rules live in vxTaskDialogPolicy.h.
#pragma once

#include "common/gui/vxTaskDialogPolicy.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

class QCheckBox;
class QLabel;
class QAbstractButton;

// Everything a task dialog shows.
struct TTaskDialogSetup {
  QString title;  // empty: the application's title
  QString instruction;
  QString content;  // as shown (TaskDialogPolicy::PrepareContent)
  QPixmap icon;
  int commonButtons = cbOK;
  QStringList ownButtons;  // identifiers 100, 101, ...
  bool commandLinks = false;
  int defaultButton = 0;
  QString footer;
  QString checkBoxText;  // empty: no check box
  int kind = 0;
  int timeOutSeconds = 0;
  int timeOutButton = 0;
};

// The clock of the count-down (steady time); replaceable so that the count-down can be followed step by step.
using TTaskDialogClock = std::function<std::chrono::steady_clock::time_point()>;
void SetTaskDialogClock(TTaskDialogClock clock);

// TvxTaskDialog: the dialog window. Escape and the close button answer Cancel (2).
class TvxTaskDialog : public QDialog {
 public:
  explicit TvxTaskDialog(const TTaskDialogSetup& setup, QWidget* owner = nullptr);

  bool TimeOutActive = false;
  std::chrono::steady_clock::time_point TimeOut;
  int TimeOutButton = 0;
  QString TimeOutTitleOriginal;
  QString TimeOutMessagetext;

  // The answer (button identifier) once closed.
  int Answer() const { return answer_; }
  bool CheckBoxTicked() const;
  QCheckBox* CheckBox() const { return checkBox_; }
  QAbstractButton* Button(int id) const;
  // Presses the button as the user would.
  void Press(int id);
  // One step of the count-down: the title shows the remaining time; at 00:00 the time-out button is pressed.
  void Tick();

 protected:
  void reject() override;

 private:
  void UpdateDisabledButtons();
  int answer_ = mrCancel;
  int kind_ = 0;
  QCheckBox* checkBox_ = nullptr;
  std::map<int, QAbstractButton*> buttons_;
  std::vector<int> buttonIds_;
  int defaultButton_ = 0;
  QTimer timer_;
};

// The dialog's set-up for a message: the do-not-show check box, the buttons, title and icon.
TTaskDialogSetup MessageSetup(const QString& content, const QString& instruction, int iconKind,
                              const QPixmap& customIcon, int defaultButton, int timeOutButton, int timeOutSeconds,
                              int kind, const QString& dontShowKey, int commonButtons);
// Shows the dialog for the key's stored choice (or returns the stored answer) and stores the outcome.
int RunTaskDialog(const TTaskDialogSetup& setup, QWidget* owner, const QString& dontShowKey);

int TaskMessageDlg(const QString& content, const QString& instruction, int iconKind, int defaultButton,
                   int timeOutButton, int timeOutSeconds, QWidget* owner, const QPixmap& customIcon, int kind,
                   const QString& dontShowKey, int commonButtons);
int TaskMessageDlgIcon(const QString& content, const QString& instruction, const QString& iconName, int defaultButton,
                       int timeOutButton, int timeOutSeconds, QWidget* owner, int kind, const QString& dontShowKey,
                       int commonButtons);

bool QuestionDlg(QWidget* owner, const QString& content, const QString& instruction = {}, int defaultButton = mrYes,
                 int seconds = 0, const QString& iconName = {}, int kind = 0, const QString& dontShowKey = {});
void InfoDlg(const QString& content, const QString& instruction = {}, const QString& dontShowKey = {}, int seconds = 0,
             QWidget* owner = nullptr, const QString& iconName = {});
void InfoDlgForm(QWidget* owner, const QString& content, const QString& instruction = {}, const QString& iconName = {},
                 const QString& dontShowKey = {});
void WarningDlg(QWidget* owner, const QString& content, const QString& instruction = {}, int seconds = 0,
                const QString& dontShowKey = {});
void ErrorDlg(const QString& content, const QString& instruction = {}, const QString& dontShowKey = {}, int seconds = 0,
              QWidget* owner = nullptr);
void ErrorDlgForm(QWidget* owner, const QString& content, const QString& instruction = {}, int seconds = 0,
                  const QString& dontShowKey = {});
int ConfirmDlg(QWidget* owner, const QString& content, const QString& instruction = {}, int seconds = 0,
               const QPixmap& customIcon = {}, int kind = 0, const QString& dontShowKey = {});

// The 0-based index of the chosen item, or TaskRadioCancelled.
int TaskRadioDlg(const QString& content, const QString& instruction, const QPixmap& icon, int defaultButton,
                 int timeOutButton, int seconds, int kind, QWidget* owner, const QString& footer, bool commandLinks,
                 const QString& dontShowKey, int defaultItem, const QStringList& items);
int TaskRadioDlgIcon(const QString& content, const QString& instruction, const QString& iconName, int defaultButton,
                     int timeOutButton, int seconds, int kind, QWidget* owner, const QString& footer, bool commandLinks,
                     const QString& dontShowKey, int defaultItem, const QStringList& items);

// True when confirmed; the value then holds the text. Ctrl+Enter confirms.
bool InputDlg(QWidget* owner, const QString& caption, const QString& prompt, int width, bool password, QString& value);
