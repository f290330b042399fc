#include "config/WebHelpWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "common/gui/vxControls.h"
#include "common/gui/vxForms.h"
#include "common/gui/vxShell.h"
#include "common/gui/vxTaskDialog.h"
#include "common/gui/vxTranslation.h"
#include "config/OVInfo.h"

constexpr TWindowTexts kWebHelpTexts{"TfrmWebHelp"};

namespace {

// Settings of the browser engine, made before it starts (the first browser control of the process starts it).
void PrepareBrowserEngine() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  // Chromium refuses to start as root while its sandbox is on, and the help would stay empty. The sandbox walls off
  // the page renderers from the system; this window shows only the product's own manual, so a program run as root
  // (as an administrator starts it to install the service) turns the sandbox off for its own browser processes.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The help is a plain page: drawn without the graphics device it shows on every display, also on a virtual or
  // remote one without hardware drawing, where the device's start fails and the page would stay white.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
}

// Escape anywhere in the program closes the help window while it is open.
class EscapeCloses : public QObject {
 public:
  explicit EscapeCloses(QWidget* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        window_->isVisible()) {
      window_->close();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
};

QPointer<TfrmWebHelp>& HelpWindow() {
  static QPointer<TfrmWebHelp> window;
  return window;
}

TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

// Keeps the window's events going (not the user's input) until `done` or the time is up.
template <class Done>
void WaitUntil(Done done, int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < milliseconds)
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

bool IsOnScreen(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

// Puts the outer frame of a window that has just been shown at `target`. The window manager adds the frame only as the
// window comes on screen, and managers differ in what they take a position given before to mean (the frame's corner
// or the inside's): once the window is on screen its frame is measured and the window moved by what is left over.
void MoveFrameTo(QWidget* window, QPoint target) {
  WaitUntil([window] { return IsOnScreen(window); }, 1000);
  for (int round = 0; round < 3; ++round) {
    const QPoint off = target - window->frameGeometry().topLeft();
    if (off.isNull()) return;
    const QPoint before = window->frameGeometry().topLeft();
    window->move(window->pos() + off);
    WaitUntil([window, before] { return window->frameGeometry().topLeft() != before; }, 300);
  }
}

}  // namespace

TfrmWebHelp::TfrmWebHelp() : QWidget(nullptr, Qt::Window) {
  PrepareBrowserEngine();
  setObjectName("TfrmWebHelp");
  setWindowTitle(kWebHelpTexts("Installationshinweise"));
  QFont segoe = font();
  segoe.setFamilies({"Segoe UI", font().family()});
  setFont(segoe);
  resize(613, 673);
  setMinimumSize(500, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  webBrowser_ = new QWebEngineView(this);
  webBrowser_->setObjectName("WebBrowser");
  layout->addWidget(webBrowser_);
  showTimer_ = new QTimer(this);
  showTimer_->setObjectName("ShowTimer");
  showTimer_->setInterval(10);
  QObject::connect(showTimer_, &QTimer::timeout, this, [this] { ShowTimerTimer(); });
  QObject::connect(webBrowser_, &QWebEngineView::loadFinished, this, [this](bool ok) { LoadFinished(ok); });
  qApp->installEventFilter(new EscapeCloses(this));
}

TfrmWebHelp::~TfrmWebHelp() = default;

void TfrmWebHelp::SetUrl(const std::string& url) { url_ = url; }

void TfrmWebHelp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  showTimer_->start();
}

void TfrmWebHelp::ShowTimerTimer() {
  showTimer_->stop();
  // The window paints first; the page then loads in the browser's own processes, the window stays live meanwhile
  // and shows the wait cursor until the page is in.
  repaint();
  if (url_.empty()) return;
  loadResult_.reset();
  setCursor(Qt::WaitCursor);
  webBrowser_->load(QUrl(QString::fromStdString(url_)));
}

void TfrmWebHelp::LoadFinished(bool ok) {
  unsetCursor();
  loadResult_ = ok;
  // A page that cannot be loaded (no network, no such page) would leave an empty or error page: the window goes.
  if (!ok) close();
}

TfrmWebHelp* ShowWebHelp(QWidget* dialog, bool onlyOnce, const std::string& address,
                         const std::string& serviceIniFile) {
  std::string writeError;
  const TWebHelpDecision decision = WebHelpFromSettings(serviceIniFile, onlyOnce, address, &writeError);
  if (!writeError.empty())
    ErrorDlgForm(dialog, kWebHelpTexts("Die Einstellung \"ShowWebHelp\" kann nicht in \"%1\" gespeichert werden:\n%2")
                             .arg(Q(serviceIniFile), Q(writeError)));
  if (!decision.show || decision.url.empty()) return nullptr;
  QPointer<TfrmWebHelp>& window = HelpWindow();
  // A closed window is on its way out (deleted when the events come round): a new one takes its place.
  if (!window || !window->isVisible()) {
    window = new TfrmWebHelp;
    // Closed (Escape, a failed page, its close box) it is freed; a later call makes a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Gone before the program's end, while the browser engine it holds a page of still runs.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window,
                     [help = QPointer<TfrmWebHelp>(window)] { delete help.data(); });
  }
  window->SetUrl(decision.url);
  std::optional<QPoint> frameAt;
  if (dialog) {
    // Beside the dialog, outer frame to outer frame, so that both title bars stand on one line; where the screen is
    // too narrow for both side by side, the dialog moves over so that the help covers at most its left edge. A help
    // window not yet on screen has no frame yet: it is given the dialog's for now. The dialog's own frame is known
    // once the dialog is on screen.
    WaitUntil([dialog] { return !dialog->isVisible() || IsOnScreen(dialog); }, 1000);
    const QRect d = dialog->frameGeometry();
    QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size()
                                            : dialog->frameGeometry().size() - dialog->size();
    if (!work.isEmpty()) {
      const QSize outer = window->size() + frame;
      const TWebHelpPlacement p = PlaceWebHelpBeside(ToRect(d), {0, 0, outer.width(), outer.height()}, ToRect(work),
                                                     window->minimumWidth() + frame.width());
      window->resize(p.help.width - frame.width(), p.help.height - frame.height());
      frameAt = MovedIntoWorkArea(QRect(p.help.left, p.help.top, p.help.width, p.help.height), work).topLeft();
      window->move(*frameAt);
      if (p.dialog.left != d.left()) dialog->move(p.dialog.left, p.dialog.top);
    }
  }
  window->show();
  if (frameAt) MoveFrameTo(window, *frameAt);
  // Only Ctrl (without Shift) also hands the address to the default browser.
  if ((QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == Qt::ControlModifier)
    ShellOpen(decision.url, window);
  if (dialog) {
    QApplication::processEvents();
    dialog->activateWindow();
  }
  return window;
}
