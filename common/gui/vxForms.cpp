/*
 * Stores and restores where each form sits, per user, in the "Forms" section, keyed by
 * FormClassName. It also keeps forms on a monitor's work area, using the pure rectangle helpers
 * CenteredInWorkArea, NearestWorkArea and MovedIntoWorkArea. The window-level functions take the
 * frame geometry, compute a target rectangle with those helpers and move the widget by the
 * difference of the top-left corners. Two pieces of state are shared: the main form pointer, which
 * makes LoadFormPlacement and SaveFormPlacement skip the window state, and the nesting depth of
 * the wait cursor. Enabling walks down through container widgets only.
 */
#include "common/gui/vxForms.h"

#include "common/vxSettings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <exception>

namespace {

// A QPointer, so MainForm returns null once the main form has been destroyed.
QPointer<QWidget> mainForm;
// Begin calls not yet matched by End; the override cursor is set only when this goes from 0 to 1
// and restored only when it goes from 1 to 0.
int waitCursorDepth = 0;

// Available geometry leaves out task bars and docks; one rectangle per screen.
std::vector<QRect> WorkAreas() {
  std::vector<QRect> areas;
  for (QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  return areas;
}

// Goes through ReadUserValue, so a stored value that will not convert to an integer gives the
// fallback, which is the form's current geometry.
int ReadFormValue(const QString& key, int fallback) {
  return ReadUserValue("Forms", key.toStdString(), TVariant(fallback)).AsInteger();
}

void WriteFormValue(const QString& key, int value) { WriteRegUserParam("Forms", key.toStdString(), TVariant(value)); }

// The class names are compared exactly, so subclasses of QWidget or QFrame (a QLabel, for one) are
// not containers and get enabled themselves.
bool IsContainer(const QWidget* w) {
  // Plain QWidget and QFrame hosts (pages, panels) count as containers like group boxes and tab widgets.
  const char* cls = w->metaObject()->className();
  return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) ||
         qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
         qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QFrame") == 0 || qstrcmp(cls, "QScrollArea") == 0;
}

}  // namespace

void SetMainForm(QWidget* form) { mainForm = form; }
QWidget* MainForm() { return mainForm.data(); }

QString FormClassName(const QWidget* form) {
  return form->objectName().isEmpty() ? QString::fromLatin1(form->metaObject()->className()) : form->objectName();
}

bool IsSizeableForm(const QWidget* form) { return form->minimumSize() != form->maximumSize(); }

TVariant ReadUserValue(std::string_view section, std::string_view key, const TVariant& fallback) {
  // Both the read and the trial conversion sit inside the try, so a failure in either gives the
  // fallback.
  try {
    TVariant value = ReadRegUserParam(section, key, fallback);
    // Converted once as the caller will, so that a text where a number belongs gives the default here.
    if (IsIntegerVarType(fallback.VarType()))
      (void)value.AsInteger();
    else if (IsFloatVarType(fallback.VarType()))
      (void)value.AsDouble();
    else if (fallback.VarType() == varBoolean)
      (void)value.AsBoolean();
    return value;
  } catch (const std::exception&) {
    return fallback;
  }
}

void LoadFormPlacement(QWidget* form, bool makeVisible) {
  QString name = FormClassName(form);
  // The place of the window's inside, as SaveFormPlacement stores it: the frame a window manager puts around it is not
  // known before the window shows, so a frame position given then would land the inside elsewhere (a title bar's
  // height higher at every start).
  const QRect inside = form->geometry();
  int left = ScaleToFormDPI(ReadFormValue(name + "_left", inside.x()), form);
  int top = ScaleToFormDPI(ReadFormValue(name + "_top", inside.y()), form);
  QSize size = inside.size();
  if (IsSizeableForm(form)) {
    size.setWidth(ScaleToFormDPI(ReadFormValue(name + "_width", inside.width()), form));
    size.setHeight(ScaleToFormDPI(ReadFormValue(name + "_height", inside.height()), form));
  }
  form->setGeometry(QRect(QPoint(left, top), size));
  if (form != MainForm()) {
    int state = ReadFormValue(name + "WindowState", 0);
    // Only the minimised and maximised bits are cleared and set; other state bits stay, and a
    // stored value other than 1 or 2 leaves the window normal.
    Qt::WindowStates states = form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == 1) states |= Qt::WindowMinimized;
    if (state == 2) states |= Qt::WindowMaximized;
    form->setWindowState(states);
  }
  if (makeVisible) MakeFormFullyVisible(form);
}

void SaveFormPlacement(QWidget* form) {
  QString name = FormClassName(form);
  bool maximized = form->isMaximized();
  QRect normal = form->normalGeometry();
  // While maximised, geometry() fills the screen, so the restored position is taken from
  // normalGeometry(); when that is invalid, the current position is used.
  QPoint position = maximized && normal.isValid() ? normal.topLeft() : form->geometry().topLeft();
  WriteFormValue(name + "_left", UnscaleFromFormDPI(position.x(), form));
  WriteFormValue(name + "_top", UnscaleFromFormDPI(position.y(), form));
  // Size is not written while maximised, so the last normal size stays stored.
  if (IsSizeableForm(form) && !maximized) {
    WriteFormValue(name + "_width", UnscaleFromFormDPI(form->width(), form));
    WriteFormValue(name + "_height", UnscaleFromFormDPI(form->height(), form));
  }
  if (form != MainForm()) WriteFormValue(name + "WindowState", maximized ? 2 : form->isMinimized() ? 1 : 0);
}

QRect CenteredInWorkArea(const QSize& size, const QRect& workArea) {
  // left + right of the work area as the original computes it (right exclusive).
  int right = workArea.left() + workArea.width();
  int bottom = workArea.top() + workArea.height();
  return QRect((workArea.left() + right - size.width()) / 2, (workArea.top() + bottom - size.height()) / 2,
               size.width(), size.height());
}

QRect NearestWorkArea(const QRect& rect, const std::vector<QRect>& workAreas) {
  if (workAreas.empty()) return rect;
  QRect best = workAreas.front();
  // Starting at -1 makes the first area win even with zero overlap; on equal overlap the earlier
  // area stays.
  long long bestOverlap = -1;
  for (const QRect& area : workAreas) {
    QRect overlap = area.intersected(rect);
    long long size = overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
    if (size > bestOverlap) {
      bestOverlap = size;
      best = area;
    }
  }
  if (bestOverlap > 0) return best;
  // The fallback uses the squared distance from the centre to each area, which is 0 inside it;
  // long long keeps the squares from overflowing.
  long long bestDistance = LLONG_MAX;
  QPoint centre = rect.center();
  for (const QRect& area : workAreas) {
    int dx = std::max({area.left() - centre.x(), 0, centre.x() - area.right()});
    int dy = std::max({area.top() - centre.y(), 0, centre.y() - area.bottom()});
    long long distance = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = area;
    }
  }
  return best;
}

QRect MovedIntoWorkArea(const QRect& rect, const QRect& workArea) {
  // Right and bottom are corrected first, then left and top, so a rectangle larger than the area
  // ends with its top left on the area's. Example: area 0..1919 and a rect at x 1800 with width
  // 300 (right 2099) is moved so its right is 1919, left 1620.
  QRect r = rect;
  if (r.right() > workArea.right()) r.moveRight(workArea.right());
  if (r.bottom() > workArea.bottom()) r.moveBottom(workArea.bottom());
  if (r.left() < workArea.left()) r.moveLeft(workArea.left());
  if (r.top() < workArea.top()) r.moveTop(workArea.top());
  return r;
}

void MakeFormFullyVisible(QWidget* form) {
  QRect frame = form->frameGeometry();
  QRect moved = MovedIntoWorkArea(frame, NearestWorkArea(frame, WorkAreas()));
  // Moving pos() by the frame's shift keeps the window decorations inside the area.
  if (moved != frame) form->move(form->pos() + (moved.topLeft() - frame.topLeft()));
}

void PlaceForm(QWidget* form) {
  QWidget* owner = form->parentWidget() ? form->parentWidget()->window() : nullptr;
  QRect frame = form->frameGeometry();
  // Only a form not yet shown is centred: on its visible owner's frame, else on its screen's work
  // area, else on its own frame, which leaves it in place. The clamp below applies every time.
  if (!form->isVisible()) {
    QRect target = owner && owner->isVisible() ? owner->frameGeometry()
                                               : (form->screen() ? form->screen()->availableGeometry() : frame);
    QRect centred = CenteredInWorkArea(frame.size(), target);
    form->move(form->pos() + (centred.topLeft() - frame.topLeft()));
    frame = form->frameGeometry();
  }
  QScreen* mouseScreen = QGuiApplication::screenAt(QCursor::pos());
  QRect area = mouseScreen ? mouseScreen->availableGeometry() : NearestWorkArea(frame, WorkAreas());
  QRect moved = MovedIntoWorkArea(frame, area);
  if (moved != frame) form->move(form->pos() + (moved.topLeft() - frame.topLeft()));
}

void CenterFormOnMonitor(QWidget* form, QWidget* other) {
  QScreen* screen = other && other->screen() ? other->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = form->frameGeometry();
  QRect centred = CenteredInWorkArea(frame.size(), screen->availableGeometry());
  form->move(form->pos() + (centred.topLeft() - frame.topLeft()));
}

void SetControlsEnabled(QWidget* container, bool enabled) {
  // Direct children only; the recursion reaches deeper levels through containers, whose own state
  // is left as it is, and child windows are skipped.
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    if (IsContainer(child))
      SetControlsEnabled(child, enabled);
    else
      child->setEnabled(enabled);
  }
}

void SetFormEnabled(QWidget* form, bool enabled) {
  // A top-level form keeps its own state; a form embedded in another widget is switched too.
  if (!form->isWindow()) form->setEnabled(enabled);
  SetControlsEnabled(form, enabled);
}

void BeginWaitCursor() {
  if (waitCursorDepth == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  ++waitCursorDepth;
}

void EndWaitCursor() {
  if (waitCursorDepth == 0) return;
  // An End without a Begin returns early, so the depth never goes below zero.
  if (--waitCursorDepth == 0) QApplication::restoreOverrideCursor();
}

int WaitCursorDepth() { return waitCursorDepth; }

void BeginUpdateWindow(QWidget* window) {
  if (!window) window = MainForm();
  if (window) window->setUpdatesEnabled(false);
}

void EndUpdateWindow(QWidget* window, bool erase) {
  if (!window) window = MainForm();
  if (!window) return;
  window->setUpdatesEnabled(true);
  // With erase, repaint() redraws at once; otherwise update() schedules the redraw.
  if (erase)
    window->repaint();
  else
    window->update();
}

void SafeSetFocus(QWidget* control) {
  // Skips null, disabled, hidden and non-focusable controls instead of moving focus to them.
  if (control && control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
    control->setFocus();
}

QSize GetAverageCharSize(const QFont& font) {
  QFontMetrics metrics(font);
  QString letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += QChar(c);
  for (char c = 'a'; c <= 'z'; ++c) letters += QChar(c);
  // Integer division truncates: an advance of 530 for the 52 letters gives a width of 10.
  return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

// Leaves the form's font unchanged.
void AdjustFormFont(QWidget*) {}

// Identity: stored values are already in device-independent pixels.
int ScaleToFormDPI(int value, const QWidget*) { return value; }
int UnscaleFromFormDPI(int value, const QWidget*) { return value; }

bool IsCtrlOnlyDown() {
  // Queries the keyboard's current state rather than the state of the last event.
  Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  return (m & Qt::ControlModifier) && !(m & Qt::ShiftModifier);
}

bool IsShiftDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
