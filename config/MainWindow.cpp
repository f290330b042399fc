#include "config/MainWindow.h"
#include "common/gui/vxTranslation.h"
#include "config/ServerConfigDialog.h"
#include "config/ServiceLoginDialog.h"

#include "config/InfoDialog.h"
#include "config/OVWebAddresses.h"

#include "common/OVInstallSteps.h"
#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"
#include "common/gui/vxApplication.h"
#include "common/gui/vxControls.h"
#include "common/gui/vxForms.h"
#include "common/gui/vxLanguage.h"
#include "common/gui/vxShell.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxFiles.h"
#include "common/vxIniFile.h"
#include "common/vxServiceControl.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "platform/os/Firewall.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/SharedLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QGridLayout>
#include <QScrollArea>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QTextLayout>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <functional>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

constexpr TWindowTexts kMainWindowTexts{"TfrmMainOVCloudServiceConfig"};

namespace {

const char* const CloseQuestionKey = "{BC41EBF5-76E9-43FA-A910-1DBB41CD277D}";

QString Colour(TLabelColour colour) {
  switch (colour) {
    case TLabelColour::Red: return "color: #c00000";
    case TLabelColour::Green: return "color: #008000";
    default: return {};
  }
}

// A value label that answers a click.
class TClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onClick) onClick();
    QLabel::mouseReleaseEvent(event);
  }
};

// A value of the status groups: never cut and never wider than its column. It breaks between words, and inside a
// word (a path, a key) only where that word alone is wider than the room; the window therefore needs no sideways
// scrolling at any size. Its text is copied through its context menu.
class TValueLabel : public TClickLabel {
 public:
  explicit TValueLabel(const QString& text) : TClickLabel(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* copy = new QAction(kMainWindowTexts("Kopieren"), this);
    QObject::connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(this->text()); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QMargins m = contentsMargins();
    return Lines(width - m.left() - m.right()).height + m.top() + m.bottom();
  }
  // One line of the whole text where there is room (an empty text takes none); else as narrow as a few characters.
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    return QSize(text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 1 + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom());
  }
  QSize minimumSizeHint() const override {
    const QMargins m = contentsMargins();
    return QSize(text().isEmpty() ? 0 : fontMetrics().averageCharWidth() * 6 + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect();
    Lines(room.width()).layout->draw(&painter, room.topLeft());
  }

 private:
  struct TLines {
    std::unique_ptr<QTextLayout> layout;
    int height = 0;
  };
  TLines Lines(int width) const {
    TLines lines{std::make_unique<QTextLayout>(text(), font()), 0};
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.layout->setTextOption(option);
    lines.layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = lines.layout->createLine(); line.isValid(); line = lines.layout->createLine()) {
      line.setLineWidth(std::max(1, width));
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    lines.layout->endLayout();
    lines.height = std::max(fontMetrics().height(), static_cast<int>(std::ceil(y)));
    return lines;
  }
};

void OnClick(QLabel* label, std::function<void()> handler) {
  if (auto* clickable = dynamic_cast<TClickLabel*>(label)) {
    clickable->onClick = std::move(handler);
    clickable->setCursor(Qt::PointingHandCursor);
  }
}

// Lays its items out from left to right and begins a new line where the next one would not fit, so that texts
// side by side are never cut: a narrower window gives them more lines.
class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* parent = nullptr) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  ~TFlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return items_.size(); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
  }
  QSize sizeHint() const override {
    QSize line;
    for (QLayoutItem* item : items_) {
      const QSize hint = item->sizeHint();
      line = QSize(line.width() + hint.width() + (hint.width() > 0 ? spacing() : 0),
                   std::max(line.height(), hint.height()));
    }
    return line;
  }
  QSize minimumSize() const override {
    QSize widest;
    for (QLayoutItem* item : items_) widest = widest.expandedTo(item->minimumSize());
    return widest;
  }

 private:
  // Places the items (when `apply`) and returns the height they take in `rect`'s width. An item wider than the
  // whole line gets the line's width and the height it then needs.
  int Arrange(const QRect& rect, bool apply) const {
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    for (QLayoutItem* item : items_) {
      QSize size = item->sizeHint();
      if (size.width() <= 0) continue;  // an empty text takes no room
      if (x > rect.x() && x + size.width() > rect.right() + 1) {
        x = rect.x();
        y += lineHeight;
        lineHeight = 0;
      }
      if (size.width() > rect.width() && rect.width() > 0) {
        size.setWidth(rect.width());
        if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
      }
      if (apply) item->setGeometry(QRect(QPoint(x, y), size));
      x += size.width() + spacing();
      lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight - rect.y();
  }
  QList<QLayoutItem*> items_;
};

TDateTimeDays LocalNow() {
  QDateTime now = QDateTime::currentDateTime();
  QDate epoch(1899, 12, 30);
  return static_cast<double>(epoch.daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

TfrmMainOVCloudServiceConfig::TfrmMainOVCloudServiceConfig(const std::string& iniFileName)
    : iniFileName_(iniFileName.empty() ? GetServiceIniFileName() : iniFileName) {
  setObjectName("TfrmMainOVCloudServiceConfig");
  SetMainForm(this);
  TOVServiceSettings settings(TOVSettingsReader::Config, fs::path(iniFileName_).parent_path().string());
  settings.Load(iniFileName_);
  serviceName_ = settings.Text(TOVSetting::General_Servicename);
  if (serviceName_.empty()) serviceName_ = std::string(kDefaultServiceName);
  serviceTitle_ = settings.Text(TOVSetting::General_Servicetitle);
  firewallAutoStored_ = settings.Integer(TOVSetting::General_FirewallAuto) != 0;

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  warningFirewall_ = new QLabel(kMainWindowTexts("Der Zugriff ist durch die Firewall blockiert."), central);
  warningFirewall_->setStyleSheet("color: #c00000; font-weight: bold");
  warningFirewall_->hide();
  outer->addWidget(warningFirewall_);
  auto* columns = new QHBoxLayout;
  outer->addLayout(columns, 1);
  // The status groups scroll where the window is too small for them (down to its 400 x 300), rather than pressing
  // their rows onto each other; the scrolled page takes the height its wrapped lines need.
  auto* leftPanel = new QWidget;
  leftPanel->setObjectName("paStatus");
  auto* left = new QVBoxLayout(leftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  auto* leftScroll = new QScrollArea(central);
  leftScroll->setObjectName("sbStatus");
  leftScroll->setWidget(leftPanel);
  leftScroll->setWidgetResizable(true);
  leftScroll->setFrameShape(QFrame::NoFrame);
  // Values break onto more lines instead (TValueLabel): the status never scrolls sideways.
  leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  columns->addWidget(leftScroll, 1);

  auto group = [&](const char* title, std::initializer_list<const char*> captions) {
    auto* box = new QGroupBox(vxTr("TfrmMainOVCloudServiceConfig", title), central);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    statusGrids_.push_back(grid);
    int row = 0;
    for (const char* caption : captions) AddRow(grid, row++, caption, std::string(caption) == "Status:");
    left->addWidget(box);
    return grid;
  };
  group("Status", {"Status:", "IP:", "Port:"});
  group("Webserver", {"Webserververz.:", "Externe-Api-Url:", "API-Key:"});
  QGridLayout* settingsGrid = group("Einstellungen", {"Konfiguration:", "Programmdatei:", "Version:", "Datenbank:"});
  {
    auto* caption = new QLabel(vxTr("TfrmMainOVCloudServiceConfig", "Optionen:"), central);
    settingsGrid->addWidget(caption, 4, 0);
    // No room between the texts: the options after the first begin with their own ", ".
    auto* row = new TFlowLayout;
    row->setSpacing(0);
    values_["Optionen:"] = new TValueLabel("-");
    values_["Optionen:"]->setObjectName("Optionen:");
    tls_ = new TValueLabel({});
    compression_ = new TValueLabel({});
    logger_ = new TValueLabel({});
    tls_->setObjectName("lbStatusOptionsSSL");
    compression_->setObjectName("lbStatusOptionsCompression");
    logger_->setObjectName("lbStatusOptionsLogger");
    OnClick(logger_, [this] { OpenLogFolder(); });
    // The four option texts stand side by side, on more lines where the window is too narrow for them.
    for (QLabel* l : {values_["Optionen:"], tls_, compression_, logger_}) row->addWidget(l);
    settingsGrid->addLayout(row, 4, 1);
  }
  QGridLayout* statsGrid = group("Statistik", {"Gestartet:", "Befehle:", "Fehler:", "Empfangen:"});
  // Texts longer than the window is wide (the version with its build date, the start time with its time zone's
  // name) break onto a second line rather than being cut.
  for (const char* caption : {"Version:", "Gestartet:"}) values_[caption]->setWordWrap(true);
  QLabel* sent = AddRow(statsGrid, 4, "Gesendet:");
  sent->hide();
  statsGrid->itemAtPosition(4, 0)->widget()->hide();
  left->addStretch();

  auto* actions = new QGroupBox(kMainWindowTexts("Aktionen"), central);
  auto* column = new QVBoxLayout(actions);
  auto button = [&](const char* key, const char* text) {
    auto* b = new QPushButton(vxTr("TfrmMainOVCloudServiceConfig", text), actions);
    b->setObjectName(key);
    buttons_[key] = b;
    column->addWidget(b);
    return b;
  };
  button("btnStart", "&Starten");
  button("btnStop", "S&toppen");
  button("btnRestart", "&Neustart");
  column->addSpacing(10);
  button("btnInstall", "Installieren");
  button("btnDeinstall", "Deinstallieren");
  firewallAuto_ = new QCheckBox(kMainWindowTexts("Firewall hinz."), actions);
  firewallAuto_->setToolTip(kMainWindowTexts("Automatisch nach dem Installieren zur Firewall hinzufügen"));
  firewallAuto_->setChecked(firewallAutoStored_);
  column->addWidget(firewallAuto_);
  column->addSpacing(10);
  QPushButton* check = button("btnCheckConnection", "&Verbindungstest");
  check->setToolTip(kMainWindowTexts("Verbindungstest zum Cloudserver"));
  connectionMenu_ = new QMenu(this);
  connectionMenu_->addAction(kMainWindowTexts("Lokal"), this, [this] {
    BeginWaitCursor();
    OpenUrl(ConnectionTestUrl(wsi_.IP, wsi_.Port, wsi_.Options & ovsoTLS));
    EndWaitCursor();
  });
  connectionMenu_->addAction(kMainWindowTexts("Externe IP"), this, [this] {
    BeginWaitCursor();
    OpenUrl(ConnectionTestUrl(wsi_.ExternalIP, wsi_.Port, wsi_.Options & ovsoTLS));
    EndWaitCursor();
  });
  connectionMenu_->addAction(kMainWindowTexts("URL"), this, [this] {
    BeginWaitCursor();
    OpenUrl(ApiSystemUrl(wsi_.ApiUrl));
    EndWaitCursor();
  });
  connectionMenu_->addSeparator();
  connectionMenu_->addAction(kMainWindowTexts("Protokollverzeichnis öffnen"), this, [this] { OpenLogFolder(); });
  QObject::connect(connectionMenu_, &QMenu::aboutToShow, this, [this] {
    auto caption = [](const QString& text, const std::string& value) {
      return text + " (" + (value.empty() ? kMainWindowTexts("nicht vorhanden") : QString::fromStdString(value)) + ")";
    };
    connectionMenu_->actions()[0]->setText(caption(kMainWindowTexts("Lokale IP"), FirstAddress(wsi_.IP)));
    connectionMenu_->actions()[1]->setText(caption(kMainWindowTexts("Externe IP"), wsi_.ExternalIP));
    connectionMenu_->actions()[2]->setText(
        "URL (" + (wsi_.ApiUrl.empty() ? kMainWindowTexts("nicht vorhanden") : QString::fromStdString(wsi_.ApiUrl)) +
        ")");
  });
  check->setMenu(connectionMenu_);
  // The caption stands clear of the menu's arrow: room for the arrow on both sides of the centred text.
  {
    QStyleOptionButton option;
    option.initFrom(check);
    option.features |= QStyleOptionButton::HasMenu;
    const int arrow = check->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, check);
    check->setMinimumWidth(check->sizeHint().width() + arrow);
  }
  column->addSpacing(10);
  button("btnConfig", "Konfiguration");
  languageButton_ = button("btnLanguage", "Sprache");
  languageMenu_ = new QMenu(this);
  languageButton_->setMenu(languageMenu_);
  QPushButton* info = button("btnInfo", "Info");
  QObject::connect(info, &QPushButton::clicked, this, [this] { ShowAboutBox(this, 0); });
  QPushButton* help = button("btnHelp", "Hilfe");
  QObject::connect(help, &QPushButton::clicked, this,
                   [this] { ShellOpen(OVWebAddresses().ManualPage("cloudserver-configuration.htm"), this); });
  column->addStretch();
  busyPanel_ = new QWidget(actions);
  busyPanel_->setObjectName("paBusy");
  auto* busyLayout = new QHBoxLayout(busyPanel_);
  busyLayout->setContentsMargins(0, 0, 0, 0);
  auto* animation = new QProgressBar(busyPanel_);
  animation->setObjectName("aiBusy");
  animation->setRange(0, 0);  // runs without an end, as long as it is shown
  animation->setTextVisible(false);
  animation->setMaximumHeight(12);
  busyLayout->addWidget(animation);
  busyPanel_->hide();
  column->addWidget(busyPanel_);
  columns->addWidget(actions);
  QObject::connect(buttons_["btnStart"], &QPushButton::clicked, this, [this] { StartClick(); });
  QObject::connect(buttons_["btnStop"], &QPushButton::clicked, this, [this] { StopClick(); });
  QObject::connect(buttons_["btnRestart"], &QPushButton::clicked, this, [this] { RestartClick(); });
  QObject::connect(buttons_["btnInstall"], &QPushButton::clicked, this, [this] { InstallClick(); });
  QObject::connect(buttons_["btnDeinstall"], &QPushButton::clicked, this, [this] { UninstallClick(); });
  QObject::connect(buttons_["btnConfig"], &QPushButton::clicked, this, [this] { ConfigClick(); });

  hintUpdate_ = new TvxLabel(central);
  hintUpdate_->SetCaption(kMainWindowTexts("Es ist ein Programmupdate vorhanden."));
  hintUpdate_->SetGradient(gtVertical);
  hintUpdate_->SetTransparent(false);
  hintUpdate_->SetColor(QColor(255, 236, 160));
  hintUpdate_->SetGlyphPNG(NamedImage("icoInfo", 20));
  hintUpdate_->SetUseHover(true);
  hintUpdate_->setMinimumHeight(34);
  hintUpdate_->hide();
  outer->addWidget(hintUpdate_);

  tray_ = new QSystemTrayIcon(QIcon(NamedImage("icoInfo", 32)), this);
  tray_->setToolTip(kMainWindowTexts("OVCloudserver-Konfiguration"));
  auto* trayMenu = new QMenu(this);
  QAction* open = trayMenu->addAction(kMainWindowTexts("Öffnen"), this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  trayMenu->setDefaultAction(open);
  trayMenu->addSeparator();
  trayMenu->addAction(kMainWindowTexts("Starten"));
  trayMenu->addAction(kMainWindowTexts("Stoppen"));
  trayMenu->addSeparator();
  trayLanguageMenu_ = trayMenu->addMenu(kMainWindowTexts("Sprache"));
  trayMenu->addSeparator();
  trayMenu->addAction(kMainWindowTexts("Beenden"), this, [this] { close(); });
  tray_->setContextMenu(trayMenu);
  QObject::connect(tray_, &QSystemTrayIcon::activated, this, [open](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) open->trigger();
  });
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();

  OnClick(values_["Externe-Api-Url:"], [this] { OpenUrl(ApiSystemUrl(wsi_.ApiUrl)); });
  OnClick(values_["Webserververz.:"], [this] { OpenUrl(wsi_.DocumentRoot); });
  // The program's folder and the settings file only when they are there (they show "-" while the service stops).
  OnClick(values_["Programmdatei:"], [this] {
    const fs::path folder = fs::path(values_["Konfiguration:"]->text().toStdString()).parent_path();
    std::error_code ec;
    if (!folder.empty() && fs::exists(folder, ec)) OpenUrl(folder.string());
  });
  OnClick(values_["Konfiguration:"], [this] {
    const std::string file = values_["Konfiguration:"]->text().toStdString();
    std::error_code ec;
    if (fs::exists(file, ec)) OpenUrl(file);
  });
  hintUpdate_->OnClick = [this] { OpenUrl(OVWebAddresses().Update); };

  AlignStatusColumns();
  resize(614, 523);
  setMinimumSize(400, 300);
  CenterFormOnMonitor(this, this);
  timerShow_.setInterval(1000);
  timerInterval_.setInterval(1000);
  QObject::connect(&timerShow_, &QTimer::timeout, this, [this] {
    timerShow_.stop();
    if (!fs::exists(iniFileName_)) ActionButton("btnConfig")->click();
  });
  QObject::connect(&timerInterval_, &QTimer::timeout, this, [this] { Tick(); });
  FillLanguageMenus();
  // Once the window is up: the settings files the program does not use, run as root, and why.
  QTimer::singleShot(0, this, [this] {
    ShowSettingsFileRefusals(this, {iniFileName_, GetIniFileName(false), GetUserRegistryFileName()});
  });
}

TfrmMainOVCloudServiceConfig::~TfrmMainOVCloudServiceConfig() {
  if (MainForm() == this) SetMainForm(nullptr);
}

QLabel* TfrmMainOVCloudServiceConfig::AddRow(QGridLayout* grid, int row, const char* caption, bool bold) {
  auto* name = new QLabel(vxTr("TfrmMainOVCloudServiceConfig", caption));
  auto* value = new TValueLabel("-");
  value->setObjectName(caption);
  if (bold) {
    QFont f = value->font();
    f.setBold(true);
    value->setFont(f);
    status_ = value;
  }
  grid->addWidget(name, row, 0);
  grid->addWidget(value, row, 1);
  values_[caption] = value;
  return value;
}

void TfrmMainOVCloudServiceConfig::AlignStatusColumns() {
  // One caption column for the four groups (90 pixels, or the widest caption of the language shown), so that their
  // values begin on one line.
  int width = 90;
  for (QGridLayout* grid : statusGrids_)
    for (int row = 0; row < grid->rowCount(); ++row)
      if (QLayoutItem* caption = grid->itemAtPosition(row, 0); caption && caption->widget())
        width = std::max(width, caption->widget()->sizeHint().width());
  for (QGridLayout* grid : statusGrids_) grid->setColumnMinimumWidth(0, width);
}

QString TfrmMainOVCloudServiceConfig::ValueText(const char* caption) const {
  auto it = values_.find(caption);
  return it == values_.end() ? QString() : it->second->text();
}

QPushButton* TfrmMainOVCloudServiceConfig::ActionButton(const char* name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

QAction* TfrmMainOVCloudServiceConfig::ConnectionTestAction(int index) const {
  return connectionMenu_->actions().value(index);
}

bool TfrmMainOVCloudServiceConfig::Configured() const { return MissingConfiguration().isEmpty(); }

QString TfrmMainOVCloudServiceConfig::MissingConfiguration() const {
  TOVServiceSettings settings(TOVSettingsReader::Config, fs::path(iniFileName_).parent_path().string());
  settings.Load(iniFileName_);
  if (settings.Text(TOVSetting::Database_DriverID).empty())
    return kMainWindowTexts(
        "Zum Installieren fehlt noch die Datenbankverbindung: bitte unter \"Konfiguration\" einrichten.");
  if (ReadServerConfigApiUrl(settings.DocumentRoot(), "").empty())
    return kMainWindowTexts(
               "Zum Installieren fehlt noch die externe REST-API-URL in \"%1\": bitte unter \"Konfiguration\" "
               "angeben und speichern.")
        .arg(QString::fromStdString(GetServerConfigFileName(settings.DocumentRoot())));
  return {};
}

void TfrmMainOVCloudServiceConfig::Tick() {
  timerInterval_.stop();
  struct Restart {
    TfrmMainOVCloudServiceConfig* w;
    ~Restart() {
      if (w->isVisible()) w->timerInterval_.start();
    }
  } restart{this};
  res_ = GetWindowsServiceState("", serviceName_);
  wsi_ = ReadStatusRecord(serviceName_, &statusUnreadable_);
  ShowStatus();
  // The buttons follow the state before a warning is shown over them.
  UpdateButtons();
  if (res_ >= 4 && res_ <= 7) {
    myPort_ = wsi_.Port;
    myIP_ = wsi_.IP;
    if (checkInifile_ && !wsi_.DatabaseInifile.empty() &&
        AnsiLowerCase(wsi_.DatabaseInifile) != AnsiLowerCase(iniFileName_)) {
      checkInifile_ = false;
      WarningDlg(this,
                 kMainWindowTexts("Die Konfigurationsdatei des OVCloud-Dienst\r\r%1\r\rliegt nicht am selben Ort wie "
                                  "die Konfigurationsdatei der OVCloud-Dienst-Konfiguration\r\r%2.\r\rDie Änderungen "
                                  "können deshalb nicht eingelesen werden.")
                     .arg(QString::fromStdString(wsi_.DatabaseInifile), QString::fromStdString(iniFileName_)));
    }
  }
}

void TfrmMainOVCloudServiceConfig::ShowStatus() {
  status_->setText(ServiceStateText(res_));
  status_->setStyleSheet(res_ == 4 ? "color: #008000" : "color: #c00000");
  QTimeZone zone = QTimeZone::systemTimeZone();
  QDateTime now = QDateTime::currentDateTime();
  std::string zoneText = (zone.displayName(now) + " " + zone.abbreviation(now)).toStdString();
  TDateTimeDays exeDate = wsi_.Exename.empty() ? 0 : FileDateTime(wsi_.Exename);
  const TFormatSettings& formats = FormatSettings();
  TStatusLabels labels = FormatStatusLabels(wsi_, res_, LocalNow(), zoneText, exeDate,
                                            {formats.ThousandSeparator, formats.DecimalSeparator}, failedTlsLibraries_);
  MarkStatusUnreadable(labels, res_, statusUnreadable_);
  MarkLogOff(labels, wsi_, res_, iniFileName_);
  ShowLabels(labels);
}

void TfrmMainOVCloudServiceConfig::ShowLabels(const TStatusLabels& l) {
  auto set = [this](const char* caption, const TLabelText& t) {
    QLabel* label = values_[caption];
    label->setText(QString::fromStdString(t.text));
    label->setStyleSheet(Colour(t.colour));
  };
  set("IP:", l.ip);
  set("Version:", l.version);
  values_["Version:"]->setToolTip(QString::fromStdString(l.version.text));
  set("Programmdatei:", l.exename);
  values_["Programmdatei:"]->setToolTip(QString::fromStdString(l.exename.text));
  set("Datenbank:", l.database);
  values_["Datenbank:"]->setToolTip(QString::fromStdString(l.databaseHint.text));
  set("Konfiguration:", l.inifile);
  set("Port:", l.port);
  set("Webserververz.:", l.documentRoot);
  set("Externe-Api-Url:", l.apiUrl);
  set("API-Key:", l.apiKey);
  set("Befehle:", l.commands);
  set("Fehler:", l.errors);
  set("Gestartet:", l.started);
  set("Empfangen:", l.received);
  set("Gesendet:", l.sent);
  set("Optionen:", l.options);
  // "LOGIN INAKTIV!" stands a blank apart from the TLS text after it.
  values_["Optionen:"]->setContentsMargins(
      0, 0, l.options.text.empty() ? 0 : values_["Optionen:"]->fontMetrics().horizontalAdvance(' '), 0);
  tls_->setText(QString::fromStdString(l.tls.text));
  tls_->setStyleSheet(Colour(l.tls.colour));
  bool running = res_ >= 4 && res_ <= 7;
  if (!running || !l.compression.text.empty()) compression_->setText(QString::fromStdString(l.compression.text));
  if (!running || !l.logger.text.empty()) {
    logger_->setText(QString::fromStdString(l.logger.text));
    logger_->setStyleSheet(Colour(l.logger.colour));
  }
  if (running) {
    hintUpdate_->setVisible(l.updateVisible);
    if (l.updateVisible) hintUpdate_->SetCaption(QString::fromStdString(l.updateText));
  }
}

void TfrmMainOVCloudServiceConfig::UpdateButtons() {
  setWindowTitle(QString::fromStdString(MainWindowCaption(serviceName_)));
  const QString missing = MissingConfiguration();
  TMainButtons b = UpdateButtonsState(res_, missing.isEmpty());
  if (busy_) b.start = b.stop = b.restart = b.install = b.uninstall = false;
  auto apply = [this](const char* key, bool enabled, bool bold) {
    QPushButton* button = buttons_[key];
    button->setEnabled(enabled);
    QFont f = button->font();
    f.setBold(bold);
    button->setFont(f);
  };
  apply("btnStart", b.start, b.boldStart && b.start);
  apply("btnStop", b.stop, false);
  apply("btnRestart", b.restart, false);
  apply("btnInstall", b.install, b.boldInstall && b.install);
  apply("btnDeinstall", b.uninstall, false);
  // A grey "Installieren" says what it waits for; the hint always names the program it registers.
  QString installHint = b.install || res_ > 0 ? QString() : missing;
  if (!installHint.isEmpty()) installHint += "\n\n";
  buttons_["btnInstall"]->setToolTip(installHint + kMainWindowTexts("Dateiname") + ":\n" +
                                     QString::fromStdString(ServiceProgram()));
  apply("btnConfig", !busy_, b.boldConfig);
  for (int i = 0; i < 3; ++i) connectionMenu_->actions()[i]->setEnabled(b.connectionTests);
}

void TfrmMainOVCloudServiceConfig::OpenUrl(const std::string& url) {
  // Nothing to open while the record gives no address (the service stopped or not yet stamped).
  if (!url.empty()) ShellOpen(url, this);
}

void TfrmMainOVCloudServiceConfig::OpenLogFolder() {
  // The service's own log folder, as the ini of the service program the record names (else this program's) gives
  // it: the folder its install made, else "logs" beside it; made when it is missing, as its install makes it.
  std::string ini = iniFileName_;
  if (!wsi_.Exename.empty()) {
    const fs::path program = wsi_.Exename;
    ini = (program.parent_path() / (AnsiLowerCase(program.stem().string()) + ".ini")).string();
  }
  const fs::path folder = OVServiceLogFolder(ini);
  if (OVMakeServiceLogFolder(ini)) {
    OpenUrl(folder.string());
    return;
  }
  InfoDlg(kMainWindowTexts("Es konnte kein Protokolverzeichnis gefunden werden. (%1)")
              .arg(QString::fromStdString(folder.string())),
          {}, {}, 0, this, "icoInfo");
}

void TfrmMainOVCloudServiceConfig::FillLanguageMenus() {
  auto click = [this](int id) {
    // The window stays where the user has it, whatever room the texts of the new language take.
    SaveFormPlacement(this);
    if (!SetLanguageById(id, 0)) ResetToBuiltInLanguage();
    CheckLanguageResource();
    WriteRegUserParam("Configuration", "LocalID", TVariant(CurrentLanguageId()));
    UpdateButtons();
    FillLanguageMenus();
    LoadFormPlacement(this, true);
  };
  FillLanguageMenu(trayLanguageMenu_, click);
  FillLanguagePopupMenu(languageMenu_, click);
  languageButton_->setVisible(languageMenu_->actions().size() > 1);
  UpdateButtons();
}

void TfrmMainOVCloudServiceConfig::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  LoadFormPlacement(this, true);
  timerShow_.start();
  timerInterval_.start();
}

void TfrmMainOVCloudServiceConfig::hideEvent(QHideEvent* event) {
  SaveFormPlacement(this);
  QMainWindow::hideEvent(event);
}

void TfrmMainOVCloudServiceConfig::changeEvent(QEvent* event) {
  // Another language: the texts built of pieces are built again (the others RetranslateWidgets translated).
  if (event->type() == QEvent::LanguageChange && status_) ShowInLanguage();
  // Minimised with a tray: only the tray icon stays. Without one the window stays reachable on the task bar.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->isVisible())
    QTimer::singleShot(0, this, [this] { hide(); });
  QMainWindow::changeEvent(event);
}

void TfrmMainOVCloudServiceConfig::closeEvent(QCloseEvent* event) {
  // Kind 1: a ticked box remembers only Yes, so the program can always be closed.
  if (!forceClose_ &&
      ConfirmDlg(this, kMainWindowTexts("Wollen Sie die OVCloud-Dienst-Konfiguration wirklich beenden?"),
                 kMainWindowTexts("Programm beenden"), 0, NamedImage("icoQuestion"), 1, CloseQuestionKey) != mrYes) {
    event->ignore();
    return;
  }
  // The service's settings file changes only when the choice changed; a write error is shown.
  if (firewallAuto_->isChecked() != firewallAutoStored_) {
    try {
      TOVServiceSettings settings(TOVSettingsReader::Config, fs::path(iniFileName_).parent_path().string());
      settings.Load(iniFileName_);
      settings.SetInteger(TOVSetting::General_FirewallAuto, firewallAuto_->isChecked() ? 1 : 0);
      settings.Save(iniFileName_);
      firewallAutoStored_ = firewallAuto_->isChecked();
    } catch (const std::exception& e) {
      ErrorDlg(QString::fromStdString(ShownMessage(e)), {}, {}, 0, this);
    }
  }
  tray_->hide();
  event->accept();
  QApplication::quit();
}

// ---- actions on the service ----

namespace {

const char* const StartQuestionKey = "{0864BEB0-FEDA-40E1-879A-E613059787AD}";
const char* const RestartQuestionKey = "{36E04AB5-3127-4BEE-96D9-BD0B4F8289E2}";
const char* const ServiceDescription = "Liefert die Daten aus der OVCloud des Orvella.";
const char* const FirewallRuleDescription = "Der OVCloud-Dienst liefert die Daten für die OVWeb-Anwendung";

// Keeps the windows drawing for a while, what the user types or clicks waiting meanwhile: a hint stays on screen
// long enough to be read before the next step, or the next message (which closes every hint), follows.
void KeepShowing(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString ServiceSuffix(const std::string& name) {
  return "\r\r" + kMainWindowTexts("Dienst") + ": " + QString::fromStdString(name);
}

// Writable by users other than the owner, or owned by another user than root and this process's: such a program would
// run as the service's account after anybody changed it.
std::string ProgramWriteProblem(const std::string& program) {
  struct stat file {};
  if (::stat(program.c_str(), &file) != 0) return QT_TRANSLATE_NOOP("TfrmMainOVCloudServiceConfig", "Die Datei fehlt.");
  if (file.st_mode & (S_IWGRP | S_IWOTH))
    return QT_TRANSLATE_NOOP("TfrmMainOVCloudServiceConfig",
                             "Die Datei darf nur von ihrem Besitzer beschrieben werden.");
  if (file.st_uid != 0 && file.st_uid != ::geteuid())
    return QT_TRANSLATE_NOOP("TfrmMainOVCloudServiceConfig", "Die Datei gehört einem anderen Benutzer.");
  struct stat folder {};
  std::string parent = fs::path(program).parent_path().string();
  if (::stat(parent.c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH) && !(folder.st_mode & S_ISVTX))
    return QT_TRANSLATE_NOOP("TfrmMainOVCloudServiceConfig", "Der Ordner der Datei ist für alle beschreibbar.");
  return {};
}

}  // namespace

TfrmMainOVCloudServiceConfig::Busy::Busy(TfrmMainOVCloudServiceConfig* w) : window(w) {
  window->busy_ = true;
  window->timerInterval_.stop();
  window->UpdateButtons();
  window->busyPanel_->show();
  BeginWaitCursor();
}

TfrmMainOVCloudServiceConfig::Busy::~Busy() {
  EndWaitCursor();
  window->busyPanel_->hide();
  window->busy_ = false;
  window->UpdateButtons();
  if (window->isVisible()) window->timerInterval_.start();
}

std::string TfrmMainOVCloudServiceConfig::ServiceProgram() const {
  return (fs::path(iniFileName_).parent_path() / "OVCloudService").string();
}

std::vector<int> TfrmMainOVCloudServiceConfig::ServicePorts() const {
  TOVServiceSettings settings(TOVSettingsReader::Config, fs::path(iniFileName_).parent_path().string());
  settings.Load(iniFileName_);
  std::vector<int> ports{settings.Integer(TOVSetting::Connection_Port)};
  if (settings.Integer(TOVSetting::Connection_useport443) == 1) ports.push_back(443);
  if (settings.Integer(TOVSetting::Connection_useport80) == 1) ports.push_back(80);
  return ports;
}

bool TfrmMainOVCloudServiceConfig::FirewallAllowsService() const {
  const std::unique_ptr<platform::os::Firewall> firewall = platform::os::RunningFirewall();
  return !firewall || firewall->Allows(ServicePorts());
}

void TfrmMainOVCloudServiceConfig::StartClick() {
  // The libraries the service needs for TLS: a start that cannot load them is warned of, then goes on.
  failedTlsLibraries_ = platform::os::UnloadableLibraries(tlsLibraries_);
  if (!failedTlsLibraries_.empty())
    ErrorDlg("WARNING: Can not initialize OpenSSL!", kMainWindowTexts("SSL-Fehler"), {}, 0, this);
  warningFirewall_->hide();
  TOVServiceSettings settings(TOVSettingsReader::Config, fs::path(iniFileName_).parent_path().string());
  settings.Load(iniFileName_);
  if (settings.Text(TOVSetting::Database_DriverID).empty()) {
    ErrorDlg(kMainWindowTexts("Bitte konfigurieren Sie erst eine Verbindung zur Datenbank bevor Sie den OVCloud-Dienst "
                              "starten."),
             kMainWindowTexts("Datenbankverbindung benötigt"), {}, 0, this);
    ActionButton("btnConfig")->click();
    return;
  }
  bool started = false;
  std::string error, reason;
  {
    Busy busy(this);
    GrantServiceReadFiles();
    try {
      started = RunOffThread([this, &reason] { return StartWindowsService("", serviceName_, 30, &reason); });
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (started) {
      wsi_ = ReadStatusRecord(serviceName_, &statusUnreadable_);
      warningFirewall_->setVisible(!FirewallAllowsService());
    }
  }
  if (!error.empty()) {
    RefreshState();
    ErrorDlg(QString::fromUtf8(error.c_str()), {}, {}, 0, this);
  } else if (!started) {
    RefreshState();
    ShowStartFailed(
        reason,
        kMainWindowTexts("Das starten des Dienstes ist fehlgeschlagen.\r\rEvtl. haben Sie noch keine "
                         "Datenbankverbindung eingerichtet oder Sie besitzen keine ausreichenden Rechte um einen "
                         "Systemdienst zu steuern.\r\rBitte richten Sie eine korrekte Datenbankverbindung ein und/oder "
                         "starten Sie das Programm erneut als Administrator."));
  }
  checkInifile_ = true;
  Tick();
}

void TfrmMainOVCloudServiceConfig::ShowStartFailed(const std::string& reason, const QString& guess) {
  // The service's own words (its log's language) follow the program's text as a detail.
  const QString text = reason.empty() ? guess
                                      : guess + "\r\r" + kMainWindowTexts("Der Dienst meldet:") + " " +
                                            QString::fromUtf8(reason.c_str());
  ErrorDlg(text + ServiceSuffix(serviceName_), kMainWindowTexts("Dienst nicht gestartet"), {}, 0, this);
}

void TfrmMainOVCloudServiceConfig::GrantServiceReadFiles() {
  // A certificate made after the install is not yet the service account's to read. Only the administrator can
  // change that; for anyone else a failed start tells what the service could not read.
  if (::geteuid() != 0) return;
  TOVServiceSettings login(TOVSettingsReader::Config, fs::path(iniFileName_).parent_path().string());
  login.Load(iniFileName_);
  try {
    OVGrantServiceReadFiles(iniFileName_, ServiceManagerAccount(login.Text(TOVSetting::ServiceLogin_Username)));
  } catch (const std::exception&) {
    // The start goes ahead and reports what the service could not read.
  }
}

void TfrmMainOVCloudServiceConfig::RefreshState() {
  res_ = GetWindowsServiceState("", serviceName_);
  status_->setText(ServiceStateText(res_));
  status_->setStyleSheet(res_ == 4 ? "color: #008000" : "color: #c00000");
  UpdateButtons();
}

void TfrmMainOVCloudServiceConfig::ShowInLanguage() {
  AlignStatusColumns();
  tray_->setToolTip(kMainWindowTexts("OVCloudserver-Konfiguration"));
  if (!hintUpdate_->isVisible()) hintUpdate_->SetCaption(kMainWindowTexts("Es ist ein Programmupdate vorhanden."));
  ShowStatus();
  UpdateButtons();
}

void TfrmMainOVCloudServiceConfig::StopClick() {
  bool stopped = false;
  {
    Busy busy(this);
    stopped = RunOffThread([this] { return StopWindowsService("", serviceName_); });
  }
  if (!stopped) {
    RefreshState();
    ErrorDlg(kMainWindowTexts("Das stoppen des OVCloud-Dienstes ist fehlgeschlagen. Evtl. besitzen Sie keine "
                              "Administratorrechte um Systemdienste zu steuern.") +
                 ServiceSuffix(serviceName_),
             kMainWindowTexts("Adminrechte benötigt"), {}, 0, this);
  }
  Tick();
}

void TfrmMainOVCloudServiceConfig::RestartClick() {
  bool stopped = false;
  bool started = false;
  std::string error, reason;
  {
    Busy busy(this);
    GrantServiceReadFiles();
    try {
      RunOffThread([&] {
        stopped = StopWindowsService("", serviceName_);
        if (stopped) started = StartWindowsService("", serviceName_, 30, &reason);
      });
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  if (!error.empty() || !stopped || !started) RefreshState();
  if (!error.empty()) ErrorDlg(QString::fromUtf8(error.c_str()), {}, {}, 0, this);
  if (!stopped) {
    ErrorDlg(kMainWindowTexts("Das stoppen des OVCloud-Dienstes ist fehlgeschlagen. Evtl. besitzen Sie keine "
                              "Administratorrechte um Systemdienste zu steuern.") +
                 ServiceSuffix(serviceName_),
             kMainWindowTexts("Adminrechte benötigt"), {}, 0, this);
  } else if (!started && error.empty()) {
    ShowStartFailed(reason,
                    kMainWindowTexts("Das ansprechen des Dienstes ist fehlgeschlagen.\r\rSie besitzen keine "
                                     "ausreichenden Rechte um einen Systemdienst zu steuern.\r\rBitte starten Sie das "
                                     "Programm erneut als Administrator."));
  }
  checkInifile_ = true;
  Tick();
}

void TfrmMainOVCloudServiceConfig::InstallClick() {
  RegisterService();
  // Also after a refusal or a cancel: a service registered earlier gets its description all the same.
  SetWindowsServiceDescription("", serviceName_, ServiceDescription);
}

void TfrmMainOVCloudServiceConfig::ConfigClick() {
  if (!ShowConfigDialog(this, iniFileName_, ValueText("IP:"))) return;
  UpdateButtons();
  // A running service reads its settings at start only.
  if (buttons_["btnStop"]->isEnabled() &&
      QuestionDlg(this,
                  kMainWindowTexts(
                      "Bitte starten Sie den OVCloud-Dienst neu um die Änderungen zu übernehmen.\r\rWollen Sie den "
                      "Neustart nun durchführen?"),
                  kMainWindowTexts("Änderungen übernehmen"), mrYes, 0, {}, 0, RestartQuestionKey))
    RestartClick();
}

void TfrmMainOVCloudServiceConfig::RegisterService() {
  std::string program = ServiceProgram();
  if (program.rfind("//", 0) == 0 || program.rfind("\\\\", 0) == 0 || IsNetworkDrive(program)) {
    ErrorDlg(kMainWindowTexts(
                 "Der Dienst\r\n\r\n\"%1\"\r\n\r\nDarf nicht auf einem Netzwerklaufwerk liegen um gestartet werden "
                 "zu können. Bitte kopieren Sie Ihn auf ein lokales Laufwerk und starten Ihn von dort.")
                 .arg(QString::fromStdString(program)),
             kMainWindowTexts("Dienstdatei liegt im Netzwerk"), {}, 0, this);
    return;
  }
  if (std::string problem = ProgramWriteProblem(program); !problem.empty()) {
    ErrorDlg(kMainWindowTexts("Der Dienst\r\n\r\n\"%1\"\r\n\r\nkann so nicht installiert werden: %2")
                 .arg(QString::fromStdString(program), kMainWindowTexts(problem.c_str())),
             kMainWindowTexts("Dienstdatei ungeschützt"), {}, 0, this);
    return;
  }
  // The account: preselected from the last install; the password only goes to the service manager.
  TOVServiceSettings login(TOVSettingsReader::Config, fs::path(iniFileName_).parent_path().string());
  login.Load(iniFileName_);
  std::string account = login.Text(TOVSetting::ServiceLogin_Username);
  std::string password;
  if (!ShowServiceLoginDialog(this, account, password)) return;
  // Everything the install needs is checked before the account, the registration or any file changes: a copy of
  // the service that runs (also one that has opened no file yet), its port, its database, the account, the places
  // the install writes and moves to.
  const TOVServiceAccount target = OVServiceAccountFor(account);
  if (ShowInstallObstacles(OVInstallObstacles(iniFileName_, target, serviceName_))) return;
  std::string title = serviceTitle_.empty() ? serviceName_ : serviceTitle_;
  bool refusedByManager = false;
  try {
    TOVInstallSteps steps;
    steps.OnUndo(OVFileRestorer(iniFileName_));
    steps.Run("save the account in " + iniFileName_, [&] {
      login.SetText(TOVSetting::ServiceLogin_Username, account);
      login.Save(iniFileName_);
    });
    // As the service program's own install: what the service writes becomes its account's and what it reads (the
    // certificate and key of [SSL]) readable to it; the program stays ours. A step that fails undoes the others.
    OVInstallService(
        steps, iniFileName_, target, serviceName_, {}, {},
        [&] {
          Busy busy(this);
          const std::string user = target.user;
          if (!RunOffThread([&] {
                return CreateWindowsService("", program, serviceName_, SERVICE_AUTO_START, password, user, title);
              })) {
            refusedByManager = true;
            throw platform::os::ServiceError("the service manager refused it");
          }
        },
        [this] { DeleteWindowsService("", serviceName_); });
    steps.Keep();
  } catch (const std::exception& e) {
    RefreshState();
    if (refusedByManager) {
      ErrorDlg(kMainWindowTexts(
                   "Das installieren des Dienstes ist fehlgeschlagen.\r\rSie besitzen keine ausreichenden Rechte um "
                   "einen Systemdienst zu steuern.\r\rBitte verwenden Sie für die Installation des Dienstes einen "
                   "Benutzer mit entsprechenden Rechten.") +
                   ServiceSuffix(serviceName_),
               kMainWindowTexts("Höhere Rechte benötigt"), {}, 0, this);
    } else {
      // The reason names the step that failed and whether all done before it was taken back.
      ErrorDlg(kMainWindowTexts("Das installieren des Dienstes ist fehlgeschlagen:\r\r%1")
                       .arg(QString::fromStdString(ShownMessage(e))) +
                   ServiceSuffix(serviceName_),
               kMainWindowTexts("Installation fehlgeschlagen"), {}, 0, this);
    }
    Tick();
    return;
  }
  RefreshState();
  const std::unique_ptr<platform::os::Firewall> firewall = platform::os::RunningFirewall();
  if (firewallAuto_->isChecked() && !firewall) {
    // Nothing filters the ports here: say so instead of adding a rule nowhere.
    ShowStyledHint(
        kMainWindowTexts("Keine Firewall gefunden (weder ufw noch firewalld aktiv): es wird keine Regel eingetragen, "
                         "die Ports des Dienstes sind nicht gesperrt."),
        -1, hsInformation, false, -1, nullptr, this);
    KeepShowing(std::chrono::seconds(1));
  } else if (firewallAuto_->isChecked() && !FirewallAllowsService()) {
    TvxHintwindow* hint =
        ShowStyledHint(kMainWindowTexts("Trage Dienst automatisch in die Firewall ein...\r\nName: %1\r\n")
                           .arg(QString::fromStdString(title)),
                       0, hsInformation, false, -1, nullptr, this);
    KeepShowing(std::chrono::seconds(1));
    try {
      firewall->AddRule({serviceName_, title, FirewallRuleDescription, ServicePorts()});
    } catch (const std::exception& e) {
      ErrorDlg(QString::fromUtf8(e.what()), kMainWindowTexts("Firewallfehler"), {}, 0, this);
    }
    if (hint) CloseAllStyledHints();
  }
  bool allowed = FirewallAllowsService();
  warningFirewall_->setVisible(!allowed);
  if (!allowed) {
    TaskMessageDlgIcon(
        kMainWindowTexts("Die Datei\r\n\r\n\"%1\"\r\n\r\nist nicht in der Firewall eingetragen.\r\n\r\nBitte fügen "
                         "Sie die Datei manuell zu den Firewallausnahmen hinzu.")
            .arg(QString::fromStdString(program)),
        kMainWindowTexts("Firewallfehler"), "icoWarning", mrOk, 0, 0, this, 0, {}, cbOK);
  }
  Tick();
  if (QuestionDlg(
          this,
          kMainWindowTexts("Die Installation war erfolgreich.\r\rSoll der OVCloud-Dienst gleich gestartet werden?"),
          kMainWindowTexts("OVCloud-Dienst starten"), mrYes, 0, {}, 0, StartQuestionKey))
    StartClick();
}

bool TfrmMainOVCloudServiceConfig::ShowInstallObstacles(const std::vector<TOVInstallObstacle>& obstacles) {
  using Kind = TOVInstallObstacle::Kind;
  if (obstacles.empty()) return false;
  auto path = [](const fs::path& p) { return QString::fromStdString(p.string()); };
  auto reason = [](const TOVInstallObstacle& o) {
    return QString::fromStdString(o.detail.empty() ? SystemErrorText(o.number) : o.detail);
  };
  QStringList running, other;
  QString account;
  for (const TOVInstallObstacle& o : obstacles) {
    switch (o.kind) {
      case Kind::ServiceRunning:
        running << (o.number > 0 ? kMainWindowTexts("Der Dienst \"%1\" läuft (Prozess %2).")
                                       .arg(QString::fromStdString(o.name))
                                       .arg(o.number)
                                 : kMainWindowTexts("Der Dienst \"%1\" läuft.").arg(QString::fromStdString(o.name)));
        break;
      case Kind::PortInUse:
        running << kMainWindowTexts("Der Port %1 ist belegt (vom Dienst, von Hand gestartet?).").arg(o.number);
        break;
      case Kind::DatabaseInUse:
        running << kMainWindowTexts("Die Datenbank des Dienstes ist noch geöffnet: \"%1\"").arg(path(o.path));
        break;
      case Kind::NoAccount: account = QString::fromStdString(o.name); break;
      case Kind::TargetTaken:
        other << kMainWindowTexts("\"%1\" kann nicht nach \"%2\" verschoben werden: dort liegt schon eine Datei dieses "
                                  "Namens (von einer früheren Installation?). Bitte verschieben Sie sie zuerst.")
                     .arg(path(o.from), path(o.path));
        break;
      case Kind::Unreadable:
        other << kMainWindowTexts("\"%1\" kann nicht gelesen werden: %2").arg(path(o.path), reason(o));
        break;
      case Kind::NotWritable:
        other << kMainWindowTexts("In \"%1\" kann nicht geschrieben werden: %2").arg(path(o.path), reason(o));
        break;
    }
  }
  if (!running.isEmpty()) {
    ErrorDlg(kMainWindowTexts("Der Dienst läuft noch:\r\r%1\r\rBitte beenden Sie zuerst den Dienst und installieren Sie "
                              "ihn dann erneut.")
                     .arg(running.join("\r")) +
                 ServiceSuffix(serviceName_),
             kMainWindowTexts("Dienst läuft noch"), {}, 0, this);
  } else if (!account.isEmpty()) {
    // The service manager would refuse an account this system does not know; say that rather than blame rights.
    ErrorDlg(kMainWindowTexts(
                 "Das installieren des Dienstes ist fehlgeschlagen.\r\rDas Benutzerkonto \"%1\" gibt es auf diesem "
                 "System nicht.\r\rBitte wählen Sie ein vorhandenes Benutzerkonto oder legen Sie es zuerst an.")
                     .arg(account) +
                 ServiceSuffix(serviceName_),
             kMainWindowTexts("Unbekanntes Benutzerkonto"), {}, 0, this);
  } else {
    ErrorDlg(kMainWindowTexts("Der Dienst kann so nicht installiert werden; es wurde nichts geändert:\r\r%1")
                     .arg(other.join("\r")) +
                 ServiceSuffix(serviceName_),
             kMainWindowTexts("Installation nicht möglich"), {}, 0, this);
  }
  return true;
}

void TfrmMainOVCloudServiceConfig::UninstallClick() {
  QString question = kMainWindowTexts("Wollen Sie wirklich den OVCloud-Dienst deinstallieren?");
  if (serviceName_ != kDefaultServiceName) question += " \"" + QString::fromStdString(serviceName_) + "\"";
  if (ConfirmDlg(this, question, kMainWindowTexts("OVCloud-Dienst deinstallieren")) != mrYes) return;
  bool deleted = false;
  {
    Busy busy(this);
    deleted = RunOffThread([this] { return DeleteWindowsService("", serviceName_); });
    if (deleted) {
      if (const std::unique_ptr<platform::os::Firewall> firewall = platform::os::RunningFirewall())
        for (int i = 0; i < 2; ++i) firewall->RemoveRule({serviceName_, {}, {}, ServicePorts()});
    }
  }
  if (!deleted) {
    ErrorDlg(kMainWindowTexts(
                 "Das ansprechen des Dienstes ist fehlgeschlagen.\r\rSie besitzen keine ausreichenden Rechte um einen "
                 "Systemdienst zu steuern.\r\rBitte starten Sie das Programm erneut als Administrator.") +
                 ServiceSuffix(serviceName_),
             kMainWindowTexts("Adminrechte benötigt"), {}, 0, this);
  }
  Tick();
}

bool CheckServiceName(const std::string& name) {
  const std::string error = name.empty() ? std::string() : ServiceNameError(name);
  if (error.empty()) return true;
  ErrorDlg(QString::fromStdString(error), kMainWindowTexts("Ungültiger Dienstname"));
  return false;
}

std::unique_ptr<platform::os::NamedMutex> ClaimProgramLock(const std::string& name) {
  auto lock = std::make_unique<platform::os::NamedMutex>("OVCloudServiceConfig" + name);
  if (lock->try_lock()) return lock;
  // The holder counts while the process that took the lock runs this program; a lock held only by a process that
  // inherited it from one that has ended, or by another program, is taken over.
  const std::optional<pid_t> holder = lock->recordedHolder();
  if (holder && platform::os::IsProcessOfThisProgram(*holder)) return nullptr;
  return lock->take_over() ? std::move(lock) : nullptr;
}

void ShowAlreadyOpen(const std::string& name) {
  const QString text =
      kMainWindowTexts(
          "Das Konfigurationsprogramm des Dienstes \"%1\" ist bereits geöffnet. Sein Fenster finden Sie "
          "in der Taskleiste oder, wenn es minimiert ist, im Infobereich.")
          .arg(QString::fromStdString(name.empty() ? std::string("OVCloudServer") : name));
  std::cerr << text.toStdString() << "\n";
  InfoDlg(text, kMainWindowTexts("Bereits geöffnet"));
}

void SetUpProgram(const std::string& serviceName) {
  SetProgramTitle(QString::fromStdString(ApplicationTitle(serviceName)));
  QApplication::setQuitOnLastWindowClosed(false);
  // The main window calls the service manager on a thread of its own and shows the wait cursor itself; only a call
  // made on the window's thread may touch the cursor.
  auto onWindowThread = [](void (*cursor)()) {
    return [cursor] {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) cursor();
    };
  };
  SetServiceWaitCursorHooks(onWindowThread(BeginWaitCursor), onWindowThread(EndWaitCursor));
}
