/*
 * Builds and runs the program's message and choice dialogs. Each entry point fills a
 * TTaskDialogSetup through MessageSetup and hands it to RunTaskDialog. When a don't-show key is
 * given, a stored choice may answer without showing anything; otherwise a modal TvxTaskDialog runs
 * and its answer may be stored afterwards. Every path that ends the dialog goes through done with
 * an answer id: a button press via Press, closing or Escape via reject, or the countdown via Tick.
 * TaskDialogPolicy decides the button set, the disabled buttons, the countdown title and the
 * timeout answer, while InputDlg is a separate one-line text dialog.
 */
#include "common/gui/vxTaskDialog.h"

#include "common/gui/vxApplication.h"
#include "common/gui/vxControls.h"
#include "common/gui/vxTranslation.h"
#include "common/gui/vxForms.h"
#include "common/vxSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

constexpr TWindowTexts kTaskDialogTexts{"vxTaskDialog"};

namespace {

// Source of the current time for the countdown; SetTaskDialogClock can swap it for a controlled
// clock, and passing an empty one restores steady_clock.
TTaskDialogClock dialogClock = [] { return std::chrono::steady_clock::now(); };

// Captions of the common buttons, as German source texts put through the translator; any other id
// gives an empty caption.
QString ButtonText(int id) {
  switch (id) {
    case mrOk: return kTaskDialogTexts("OK");
    case mrCancel: return kTaskDialogTexts("Abbrechen");
    case mrYes: return kTaskDialogTexts("Ja");
    case mrNo: return kTaskDialogTexts("Nein");
  }
  return {};
}

// Without an owner, the main form is used only while it is visible. Before or after the main
// window is shown the dialog has no parent, and the constructor then keeps it on top.
QWidget* EffectiveOwner(QWidget* owner) {
  if (owner) return owner;
  QWidget* main = MainForm();
  return main && main->isVisible() ? main : nullptr;
}

// An unknown kind gives a null pixmap, which leaves the dialog without an icon label.
QPixmap KindIcon(int iconKind) {
  switch (iconKind) {
    case tiWarning: return NamedImage("icoWarning");
    case tiQuestion: return NamedImage("icoQuestion");
    case tiError: return NamedImage("icoError");
    case tiInformation: return NamedImage("icoInfo");
  }
  return {};
}

// The callers mark the fallback with QT_TRANSLATE_NOOP, and it is translated only here, at run
// time.
QString DefaultOr(const QString& text, const char* fallback) {
  return text.isEmpty() ? kTaskDialogTexts(fallback) : text;
}

}  // namespace

void SetTaskDialogClock(TTaskDialogClock clock) {
  dialogClock = clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); };
}

// Lays out, from top to bottom, the icon beside a text column (instruction, content, command
// links), then the check box, the button box and the footer. Each button is recorded by its answer
// id in buttons_ for lookup and in buttonIds_ in insertion order: own buttons first, then the
// common ones.
TvxTaskDialog::TvxTaskDialog(const TTaskDialogSetup& setup, QWidget* owner)
    : QDialog(owner), kind_(setup.kind), defaultButton_(setup.defaultButton) {
  setObjectName("TvxTaskDialog");
  setWindowTitle(setup.title.isEmpty() ? ProgramTitle() : setup.title);
  setMinimumWidth(400);
  // A parentless dialog is kept above other windows instead of disappearing behind them.
  if (!owner) setWindowFlag(Qt::WindowStaysOnTopHint);

  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  outer->addLayout(top);
  if (!setup.icon.isNull()) {
    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    icon->setPixmap(setup.icon);
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout;
  top->addLayout(texts, 1);
  if (!setup.instruction.isEmpty()) {
    auto* instruction = new QLabel(setup.instruction, this);
    instruction->setObjectName("instruction");
    QFont f = instruction->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    instruction->setFont(f);
    instruction->setStyleSheet("color: #1f3d7a");
    instruction->setWordWrap(true);
    texts->addWidget(instruction);
  }
  QString content = setup.content;
  // Line endings are unified and trailing ones dropped, so "text\r\n\r\n" leaves no blank space
  // under the label, and content made only of line breaks shows no label at all.
  content.replace("\r\n", "\n").replace('\r', '\n');
  while (content.endsWith('\n')) content.chop(1);
  if (!content.isEmpty()) {
    auto* label = new QLabel(content, this);
    label->setObjectName("content");
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(label);
  }

  auto addButton = [this](int id, QAbstractButton* button) {
    buttons_[id] = button;
    buttonIds_.push_back(id);
    // Clicks go through Press, which ignores disabled buttons and stops the countdown.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, id] { Press(id); });
  };
  QDialogButtonBox* box = nullptr;
  for (int i = 0; i < setup.ownButtons.size(); ++i) {
    // Own buttons get the ids mrOwn, mrOwn+1, ... by their position in ownButtons; TaskRadioDlg
    // turns the answer back into that index.
    int id = mrOwn + i;
    if (setup.commandLinks) {
      auto* link = new QCommandLinkButton(setup.ownButtons[i], this);
      texts->addWidget(link);
      addButton(id, link);
    } else {
      // The box is created only when needed, so a dialog with only command links and no common
      // buttons has none.
      if (!box) box = new QDialogButtonBox(this);
      addButton(id, box->addButton(setup.ownButtons[i], QDialogButtonBox::ActionRole));
    }
  }
  std::vector<int> common = TaskDialogPolicy::CommonButtonIds(setup.commonButtons);
  if (!common.empty() && !box) box = new QDialogButtonBox(this);
  for (int id : common) {
    QDialogButtonBox::ButtonRole role =
        id == mrCancel || id == mrNo ? QDialogButtonBox::RejectRole : QDialogButtonBox::AcceptRole;
    addButton(id, box->addButton(ButtonText(id), role));
  }
  if (!setup.checkBoxText.isEmpty()) {
    checkBox_ = new QCheckBox(setup.checkBoxText, this);
    outer->addWidget(checkBox_);
    // Ticking or unticking the box recomputes which buttons are disabled.
    QObject::connect(checkBox_, &QCheckBox::toggled, this, [this] { UpdateDisabledButtons(); });
  }
  if (box) outer->addWidget(box);
  if (!setup.footer.isEmpty()) {
    auto* footer = new QLabel(setup.footer, this);
    footer->setObjectName("footer");
    footer->setWordWrap(true);
    footer->setStyleSheet("color: #505050; border-top: 1px solid #c8c8c8; padding-top: 6px");
    outer->addWidget(footer);
  }
  // Uses the requested default when such a button exists, else the first recorded button, else 0
  // (none).
  int defaultId =
      buttons_.count(setup.defaultButton) ? setup.defaultButton : (buttonIds_.empty() ? 0 : buttonIds_.front());
  // QCommandLinkButton derives from QPushButton, so a radio choice's default item also becomes the
  // default and gets the focus.
  if (auto* push = dynamic_cast<QPushButton*>(buttons_.count(defaultId) ? buttons_[defaultId] : nullptr)) {
    push->setDefault(true);
    push->setFocus();
  }

  // A countdown runs only for 1 to 3599 seconds. The title shows the remaining time, refreshed
  // every 250 ms against the replaceable clock rather than by counting ticks.
  if (setup.timeOutSeconds > 0 && setup.timeOutSeconds < 3600) {
    TimeOutActive = true;
    TimeOutTitleOriginal = windowTitle();
    TimeOutMessagetext = setup.content;
    TimeOut = dialogClock() + std::chrono::seconds(setup.timeOutSeconds);
    TimeOutButton = setup.timeOutButton;
    timer_.setInterval(250);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
    setWindowTitle(QString::fromStdString(
        TaskDialogPolicy::CountdownTitle(TimeOutTitleOriginal.toStdString(), setup.timeOutSeconds * 1000LL)));
  }
}

// False when no check box was created.
bool TvxTaskDialog::CheckBoxTicked() const { return checkBox_ && checkBox_->isChecked(); }

QAbstractButton* TvxTaskDialog::Button(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

// With the box unticked, every button is enabled again; with it ticked, the policy picks which ids
// of this dialog kind to disable.
void TvxTaskDialog::UpdateDisabledButtons() {
  std::vector<int> disabled =
      CheckBoxTicked() ? TaskDialogPolicy::DisabledWhenTicked(kind_, buttonIds_) : std::vector<int>{};
  for (auto& [id, button] : buttons_)
    button->setEnabled(std::find(disabled.begin(), disabled.end(), id) == disabled.end());
}

// A disabled button cannot answer, not even through the timeout path unless Tick has re-enabled it
// first; an id with no button is accepted. The timer stops before done, so a later tick cannot
// press again.
void TvxTaskDialog::Press(int id) {
  if (QAbstractButton* b = Button(id); b && !b->isEnabled()) return;
  timer_.stop();
  answer_ = id;
  done(id);
}

// Closing the window or pressing Escape answers mrCancel, even when the dialog has no Cancel
// button.
void TvxTaskDialog::reject() {
  timer_.stop();
  answer_ = mrCancel;
  QDialog::done(mrCancel);
}

// Each tick rewrites the title. Once the policy's remaining text reads "00:00", the flag is
// cleared so that no second press happens. The timeout answer then comes from the timeout button,
// the button ids and the default, and that button is re-enabled in case the check box disabled it.
void TvxTaskDialog::Tick() {
  if (!TimeOutActive) return;
  long long remaining = std::chrono::duration_cast<std::chrono::milliseconds>(TimeOut - dialogClock()).count();
  setWindowTitle(
      QString::fromStdString(TaskDialogPolicy::CountdownTitle(TimeOutTitleOriginal.toStdString(), remaining)));
  if (TaskDialogPolicy::RemainingText(remaining) != "00:00") return;
  TimeOutActive = false;
  int id = TaskDialogPolicy::TimeOutAnswer(TimeOutButton, buttonIds_, defaultButton_);
  if (QAbstractButton* b = Button(id)) b->setEnabled(true);
  Press(id);
}

// A custom icon wins over the kind's icon, and a non-empty dontShowKey adds the check box for
// hiding the dialog next time. The content is prepared together with the instruction, without the
// radio flag.
TTaskDialogSetup MessageSetup(const QString& content, const QString& instruction, int iconKind,
                              const QPixmap& customIcon, int defaultButton, int timeOutButton, int timeOutSeconds,
                              int kind, const QString& dontShowKey, int commonButtons) {
  TTaskDialogSetup setup;
  setup.instruction = instruction;
  setup.content =
      QString::fromStdString(TaskDialogPolicy::PrepareContent(content.toStdString(), instruction.toStdString(), false));
  setup.icon = customIcon.isNull() ? KindIcon(iconKind) : customIcon;
  setup.commonButtons = commonButtons;
  setup.defaultButton = defaultButton;
  setup.timeOutButton = timeOutButton;
  setup.timeOutSeconds = timeOutSeconds;
  setup.kind = kind;
  if (!dontShowKey.isEmpty()) setup.checkBoxText = kTaskDialogTexts("Dialog nicht wieder anzeigen");
  return setup;
}

// With a key, the stored answer (mrNo by default) and the don't-show flag are read first, and the
// policy, told whether Shift is held, may return the stored answer without showing anything.
// Otherwise the dialog runs modally, placed by its owner when that is visible, else centred on a
// monitor, and the policy then decides what to write back. Focus returns to the widget that had it
// before; the QPointer turns null if that widget was destroyed in the meantime.
int RunTaskDialog(const TTaskDialogSetup& setup, QWidget* owner, const QString& dontShowKey) {
  // Styled hints close even when a stored answer skips the dialog.
  CloseAllStyledHints();
  TaskDialogPolicy::StoredChoice stored;
  std::string key = dontShowKey.toStdString();
  if (!key.empty()) {
    stored.answer = ReadUserValue("DontShowButtons", key, TVariant(static_cast<int>(mrNo))).AsInteger();
    stored.dontShow = ReadUserValue("DontShowGUIDS", key, TVariant(false)).AsBoolean();
    if (!TaskDialogPolicy::ShouldShow(stored, IsShiftDown())) return stored.answer;
  }
  QPointer<QWidget> focused = QApplication::focusWidget();
  QWidget* parent = EffectiveOwner(owner);
  TvxTaskDialog dialog(setup, parent);
  dialog.adjustSize();
  if (parent && parent->isVisible())
    PlaceForm(&dialog);
  else
    CenterFormOnMonitor(&dialog, nullptr);
  dialog.exec();
  int answer = dialog.Answer();
  if (!key.empty()) {
    TaskDialogPolicy::StoreAction action = TaskDialogPolicy::AfterAnswer(setup.kind, answer, dialog.CheckBoxTicked());
    if (action.write) {
      WriteRegUserParam("DontShowGUIDS", key, TVariant(action.dontShow));
      if (action.writeAnswer) WriteRegUserParam("DontShowButtons", key, TVariant(action.answer));
    }
  }
  SafeSetFocus(focused);
  return answer;
}

int TaskMessageDlg(const QString& content, const QString& instruction, int iconKind, int defaultButton,
                   int timeOutButton, int timeOutSeconds, QWidget* owner, const QPixmap& customIcon, int kind,
                   const QString& dontShowKey, int commonButtons) {
  TTaskDialogSetup setup = MessageSetup(content, instruction, iconKind, customIcon, defaultButton, timeOutButton,
                                        timeOutSeconds, kind, dontShowKey, commonButtons);
  return RunTaskDialog(setup, owner, dontShowKey);
}

int TaskMessageDlgIcon(const QString& content, const QString& instruction, const QString& iconName, int defaultButton,
                       int timeOutButton, int timeOutSeconds, QWidget* owner, int kind, const QString& dontShowKey,
                       int commonButtons) {
  // The named icon is loaded at 32 pixels and passed as the custom icon, so tiQuestion matters
  // only when that pixmap is null.
  return TaskMessageDlg(content, instruction, tiQuestion, defaultButton, timeOutButton, timeOutSeconds, owner,
                        NamedImage(iconName, 32), kind, dontShowKey, commonButtons);
}

// True only for a Yes answer. mrYes is given as the timeout button, while closing the window
// answers mrCancel and so gives false.
bool QuestionDlg(QWidget* owner, const QString& content, const QString& instruction, int defaultButton, int seconds,
                 const QString& iconName, int kind, const QString& dontShowKey) {
  return TaskMessageDlgIcon(content, DefaultOr(instruction, QT_TRANSLATE_NOOP("vxTaskDialog", "Frage")),
                            iconName.isEmpty() ? QStringLiteral("icoQuestion") : iconName, defaultButton, mrYes,
                            seconds, owner, kind, dontShowKey, cbYes | cbNo) == mrYes;
}

void InfoDlg(const QString& content, const QString& instruction, const QString& dontShowKey, int seconds,
             QWidget* owner, const QString& iconName) {
  TaskMessageDlgIcon(content, DefaultOr(instruction, QT_TRANSLATE_NOOP("vxTaskDialog", "Hinweis")),
                     iconName.isEmpty() ? QStringLiteral("icoInfo") : iconName, mrOk, mrOk, seconds, owner, 0,
                     dontShowKey, cbOK);
}

void InfoDlgForm(QWidget* owner, const QString& content, const QString& instruction, const QString& iconName,
                 const QString& dontShowKey) {
  InfoDlg(content, instruction, dontShowKey, 0, owner, iconName);
}

void WarningDlg(QWidget* owner, const QString& content, const QString& instruction, int seconds,
                const QString& dontShowKey) {
  TaskMessageDlgIcon(content, DefaultOr(instruction, QT_TRANSLATE_NOOP("vxTaskDialog", "Warnung")), "icoWarning", mrOk,
                     0, seconds, owner, 0, dontShowKey, cbOK);
}

void ErrorDlg(const QString& content, const QString& instruction, const QString& dontShowKey, int seconds,
              QWidget* owner) {
  TaskMessageDlgIcon(content, DefaultOr(instruction, QT_TRANSLATE_NOOP("vxTaskDialog", "Fehler")), "icoError", mrOk, 0,
                     seconds, owner, 0, dontShowKey, cbOK);
}

void ErrorDlgForm(QWidget* owner, const QString& content, const QString& instruction, int seconds,
                  const QString& dontShowKey) {
  ErrorDlg(content, instruction, dontShowKey, seconds, owner);
}

// Returns the raw answer among Yes, No and Cancel, with Yes as both the default and the timeout
// button.
int ConfirmDlg(QWidget* owner, const QString& content, const QString& instruction, int seconds,
               const QPixmap& customIcon, int kind, const QString& dontShowKey) {
  return TaskMessageDlg(content, DefaultOr(instruction, QT_TRANSLATE_NOOP("vxTaskDialog", "Bestätigung")), tiQuestion,
                        mrYes, mrYes, seconds, owner, customIcon, kind, dontShowKey, cbYes | cbNo | cbCancel);
}

// Each item becomes an own button, and defaultItem becomes that button's id. No common buttons are
// requested, so closing the window gives mrCancel, which falls outside the item range and returns
// as TaskRadioCancelled; an answer inside the range returns as the item index.
int TaskRadioDlg(const QString& content, const QString& instruction, const QPixmap& icon, int defaultButton,
                 int timeOutButton, int seconds, int kind, QWidget* owner, const QString& footer, bool commandLinks,
                 const QString& dontShowKey, int defaultItem, const QStringList& items) {
  HideStyledHint();
  TTaskDialogSetup setup =
      MessageSetup({}, instruction, tiQuestion, icon, defaultButton, timeOutButton, seconds, kind, dontShowKey, 0);
  setup.content =
      QString::fromStdString(TaskDialogPolicy::PrepareContent(content.toStdString(), instruction.toStdString(), true));
  setup.ownButtons = items;
  setup.commandLinks = commandLinks;
  setup.footer = footer;
  setup.defaultButton = mrOwn + defaultItem;
  int answer = RunTaskDialog(setup, owner, dontShowKey);
  if (answer < mrOwn || answer >= mrOwn + items.size()) return TaskRadioCancelled;
  return answer - mrOwn;
}

int TaskRadioDlgIcon(const QString& content, const QString& instruction, const QString& iconName, int defaultButton,
                     int timeOutButton, int seconds, int kind, QWidget* owner, const QString& footer, bool commandLinks,
                     const QString& dontShowKey, int defaultItem, const QStringList& items) {
  return TaskRadioDlg(content, instruction, NamedImage(iconName, 32), defaultButton, timeOutButton, seconds, kind,
                      owner, footer, commandLinks, dontShowKey, defaultItem, items);
}

// Edits value in place: it changes only when the dialog is accepted, and a false result leaves it
// as passed.
bool InputDlg(QWidget* owner, const QString& caption, const QString& prompt, int width, bool password, QString& value) {
  QDialog dialog(owner ? owner : EffectiveOwner(nullptr));
  dialog.setObjectName("TInputDlg");
  dialog.setWindowTitle(caption);
  QSize average = GetAverageCharSize(dialog.font());
  // Counts "\r" when the prompt has any, else "\n", so "a\r\nb" and "a\nb" both give two lines;
  // the label's height is then fixed to that many font lines.
  int lines = std::max(1, static_cast<int>(prompt.count('\r') + (prompt.contains('\r') ? 0 : prompt.count('\n'))) + 1);
  auto* label = new QLabel(QString(prompt).replace("\r\n", "\n").replace('\r', '\n'), &dialog);
  label->setObjectName("prompt");
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFixedHeight(lines * QFontMetrics(label->font()).height());
  auto* edit = new QLineEdit(value, &dialog);
  edit->setObjectName("value");
  if (password) edit->setEchoMode(QLineEdit::Password);
  if (!value.isEmpty()) edit->selectAll();
  auto* ok = new QPushButton(kTaskDialogTexts("OK"), &dialog);
  auto* cancel = new QPushButton(kTaskDialogTexts("Abbrechen"), &dialog);
  ok->setDefault(true);
  // Neither button can take focus, so the focus stays in the edit; Enter still triggers OK as the
  // default button, and Ctrl+Return clicks it while it is enabled.
  ok->setFocusPolicy(Qt::NoFocus);
  cancel->setFocusPolicy(Qt::NoFocus);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* ctrlEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &dialog);
  QObject::connect(ctrlEnter, &QShortcut::activated, &dialog, [ok] {
    if (ok->isEnabled()) ok->click();
  });
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(label);
  layout->addSpacing(4);
  layout->addWidget(edit);
  layout->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addSpacing(4);
  buttons->addWidget(cancel);
  buttons->addSpacing(6);
  layout->addLayout(buttons);
  // Width is given in quarters of the average character width, with a floor of 200 pixels; e.g.
  // width 160 with a 7-pixel average gives 160 * 7 / 4 = 280.
  dialog.setFixedWidth(std::max(200, width * average.width() / 4));
  edit->setFocus();
  dialog.adjustSize();
  PlaceForm(&dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  value = edit->text();
  return true;
}
