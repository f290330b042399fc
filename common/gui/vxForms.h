// Form placement per user, dialog placement, enabling a form's controls, the nestable wait cursor, redraw switches,
// safe focus and the average character size; plus the questions about the screen and keyboard that need Qt.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <QEventLoop>
#include <QMetaObject>

#include <future>
#include <string_view>
#include <vector>

class QWidget;

// The program's main form: its window state is never stored nor restored.
void SetMainForm(QWidget* form);
QWidget* MainForm();
// The key of a form's stored values: its object name (the form's class name), else its C++ class.
QString FormClassName(const QWidget* form);
// A form can be resized by the user unless its minimum and maximum sizes are equal.
bool IsSizeableForm(const QWidget* form);

// A per-user value (ReadRegUserParam) that is stored with another type than the default's, or does not convert to
// it, is ignored and the default given: a hand-edited store must not stop a window from opening.
class TVariant;
TVariant ReadUserValue(std::string_view section, std::string_view key, const TVariant& fallback);

// Per-user section "Forms": <Class>_left, _top, _width, _height and <Class>WindowState (0 normal, 1 minimised,
// 2 maximised).
void LoadFormPlacement(QWidget* form, bool makeVisible);
void SaveFormPlacement(QWidget* form);

// Geometry without windows.
// The rectangle of the size centred in the work area ((left + right - width) div 2, the same for top).
QRect CenteredInWorkArea(const QSize& size, const QRect& workArea);
// The work area the rectangle overlaps most; when it overlaps none, the one nearest to its centre.
QRect NearestWorkArea(const QRect& rect, const std::vector<QRect>& workAreas);
// The rectangle moved (not resized) so that it lies within the work area; a larger one keeps its top left inside.
QRect MovedIntoWorkArea(const QRect& rect, const QRect& workArea);

// Centred on a visible owner, else on the screen, then moved fully onto the monitor nearest the mouse.
void PlaceForm(QWidget* form);
// Centres the form in the work area of the other form's monitor.
void CenterFormOnMonitor(QWidget* form, QWidget* other);
// Moves the form fully onto the monitor that shows most of it.
void MakeFormFullyVisible(QWidget* form);

// A form's own enabled state is left alone; its controls follow. Containers (group boxes, frames, tab pages, scroll
// areas, plain widgets holding controls) keep their state and pass it on to their children.
void SetFormEnabled(QWidget* form, bool enabled);
void SetControlsEnabled(QWidget* container, bool enabled);

// Nestable: the first Begin shows the wait cursor, the last End restores the cursor; an extra End does nothing.
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorDepth();

// Redraw off and on (a null widget means the main form); End redraws the window and its children.
void BeginUpdateWindow(QWidget* window);
void EndUpdateWindow(QWidget* window, bool erase);
void SafeSetFocus(QWidget* control);
// The extent of "A".."Z" "a".."z" in the font: width div 52, height as measured.
QSize GetAverageCharSize(const QFont& font);
void AdjustFormFont(QWidget* form);

// Qt lays out in device-independent pixels (96 per inch): stored values need no conversion.
int ScaleToFormDPI(int value, const QWidget* form);
int UnscaleFromFormDPI(int value, const QWidget* form);
// Ctrl held, Shift not.
bool IsCtrlOnlyDown();
bool IsShiftDown();

// Runs a call that blocks (a service manager's start, a database login) on a thread of its own and keeps this
// thread's events going until it ends, leaving out the user's input: the windows keep drawing themselves and their
// animations move. Returns the call's result or throws its exception. The call must not touch widgets.
template <class Work>
auto RunOffThread(Work work) -> decltype(work()) {
  QEventLoop loop;
  std::future<decltype(work())> result = std::async(std::launch::async, [&loop, &work] {
    struct Quit {
      QEventLoop& loop;
      ~Quit() { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }
    } quit{loop};
    return work();
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return result.get();
}
