#include "config/InfoDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "common/gui/vxTranslation.h"
#include "common/gui/vxApplication.h"
#include "common/gui/vxControls.h"
#include "common/gui/vxForms.h"
#include "common/gui/vxShell.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxFiles.h"
#include "config/OVWebAddresses.h"

constexpr TWindowTexts kInfoDialogTexts{"TfrmInfoDlg"};

namespace {

std::string ProgramFolder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The small pictures beside the links of "Kontakt": a circular arrow (updates), a letter (mail), a globe (web site).
enum class TLinkPicture { Update, Mail, Website };

QPixmap LinkPicture(TLinkPicture kind, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue(0x1e, 0x5a, 0xa8);
  p.setPen(QPen(blue, std::max(1.5, size / 12.0)));
  const QRectF r(2, 2, size - 4, size - 4);
  switch (kind) {
    case TLinkPicture::Update: {
      p.drawArc(r, 60 * 16, 300 * 16);
      const QPointF tip(r.center().x() + r.width() / 4, r.top() + r.height() * 0.07);
      p.setBrush(blue);
      p.drawPolygon(QPolygonF{tip + QPointF(0, -size / 6.0), tip + QPointF(size / 5.0, size / 12.0),
                              tip + QPointF(-size / 10.0, size / 6.0)});
      break;
    }
    case TLinkPicture::Mail: {
      const QRectF letter(1.5, size * 0.2, size - 3, size * 0.6);
      p.setBrush(QColor(235, 242, 252));
      p.drawRect(letter);
      p.drawPolyline(QPolygonF{letter.topLeft(), QPointF(letter.center().x(), letter.center().y() + size * 0.05),
                               letter.topRight()});
      break;
    }
    case TLinkPicture::Website:
      p.setBrush(QColor(210, 230, 250));
      p.drawEllipse(r);
      p.drawEllipse(QRectF(size * 0.32, 2, size * 0.36, size - 4));
      p.drawLine(QPointF(2, size / 2.0), QPointF(size - 2, size / 2.0));
      break;
  }
  return pixmap;
}

// The product's banner: its web site on the blue gradient; a click opens the site.
QLabel* MakeBanner(QWidget* page, const std::string& website, const char* name) {
  auto* banner = new QLabel(page);
  banner->setObjectName(name);
  banner->setText(QString("<a href=\"%1\" style=\"color:white; text-decoration:none\"><b>%1</b></a>")
                      .arg(Q(website).toHtmlEscaped()));
  banner->setAlignment(Qt::AlignCenter);
  banner->setMinimumHeight(60);
  banner->setStyleSheet(
      "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1e5aa8, stop:1 #6fa0dc);"
      "color: white;");
  banner->setCursor(Qt::PointingHandCursor);
  banner->setToolTip(Q(website));
  banner->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return banner;
}

}  // namespace

// ---- the information dialog ----

TfrmInfoDlg::TfrmInfoDlg(QWidget* owner, std::string programFolder, std::function<TSystemInfoProviders()> providers)
    : QDialog(owner), programFolder_(std::move(programFolder)), providers_(std::move(providers)) {
  setObjectName("TfrmInfoDlg");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  setFixedSize(563, 485);
  auto* outer = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  outer->addWidget(pages_);

  auto* info = new QWidget;
  auto* infoLayout = new QVBoxLayout(info);
  auto* head = new QHBoxLayout;
  programIcon_ = new QLabel(info);
  programIcon_->setPixmap(NamedImage("icoInfo", 64));
  head->addWidget(programIcon_);
  productName_ = new QLabel(info);
  QFont big("Arial");
  big.setPixelSize(20);
  big.setBold(true);
  productName_->setFont(big);
  head->addWidget(productName_, 1);
  infoLayout->addLayout(head);
  version_ = new QLabel(info);
  version_->setAlignment(Qt::AlignRight);
  infoLayout->addWidget(version_);
  auto* line = new QFrame(info);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet("color: #1e5aa8; background: #1e5aa8;");
  line->setFixedHeight(2);
  infoLayout->addWidget(line);
  infoLayout->addStretch();
  const TOVWebAddresses addresses = OVWebAddresses();
  auto* banner = MakeBanner(info, addresses.Website, "imgbanner");
  QObject::connect(banner, &QLabel::linkActivated, this,
                   [this, website = addresses.Website](const QString&) { OpenAddress(website); });
  infoLayout->addWidget(banner);
  pages_->addTab(info, kInfoDialogTexts("Info"));

  // "Kontakt": the banner at the top, then the three links, each with its picture.
  auto* contact = new QWidget;
  auto* contactLayout = new QVBoxLayout(contact);
  auto* contactBanner = MakeBanner(contact, addresses.Website, "imgbannerContact");
  QObject::connect(contactBanner, &QLabel::linkActivated, this,
                   [this, website = addresses.Website](const QString&) { OpenAddress(website); });
  contactLayout->addWidget(contactBanner);
  contactLayout->addSpacing(12);
  urlInfo_ = AddLink(contactLayout, kInfoDialogTexts("Klicken Sie hier für die neuesten Updates"), Q(addresses.Website),
                     LinkPicture(TLinkPicture::Update, 24), "lbUrlInfo");
  AddLink(contactLayout, kInfoDialogTexts("Fragen und Anmerkungen senden Sie bitte an"), Q(addresses.ContactAddress()),
          LinkPicture(TLinkPicture::Mail, 24), "lbEMail");
  AddLink(contactLayout, kInfoDialogTexts("Besuchen Sie auch unsere Webseite"), Q(addresses.Website),
          LinkPicture(TLinkPicture::Website, 24), "lbWebsite");
  contactLayout->addStretch();
  pages_->addTab(contact, kInfoDialogTexts("Kontakt"));

  // Owned by the dialog while it is not one of the pages.
  history_ = new QWidget(this);
  history_->hide();
  auto* historyLayout = new QVBoxLayout(history_);
  memHistory_ = new QPlainTextEdit(history_);
  memHistory_->setReadOnly(true);
  memHistory_->setFont(QFont("Courier New"));
  memHistory_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  historyLayout->addWidget(memHistory_);

  auto* system = new QWidget;
  auto* systemLayout = new QVBoxLayout(system);
  memInfo_ = new QPlainTextEdit(system);
  memInfo_->setReadOnly(true);
  memInfo_->setFont(QFont("Courier New"));
  memInfo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  systemLayout->addWidget(memInfo_);
  pages_->addTab(system, kInfoDialogTexts("Systeminfo"));
  QObject::connect(pages_, &QTabWidget::currentChanged, this, [this, system](int index) {
    if (pages_->widget(index) == system) ShowSystemInfo();
  });

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(kInfoDialogTexts("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  ok->setObjectName("btnOK");
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  outer->addWidget(buttons);
  pages_->setCurrentIndex(0);
}

QLabel* TfrmInfoDlg::AddLink(QVBoxLayout* layout, const QString& text, const QString& address, const QPixmap& picture,
                             const QString& name) {
  auto* row = new QHBoxLayout;
  // The picture opens what its link opens.
  auto* image = new QToolButton;
  image->setObjectName("img" + name.mid(2));
  image->setAutoRaise(true);
  image->setIcon(picture);
  image->setIconSize(picture.size());
  image->setCursor(Qt::PointingHandCursor);
  row->addWidget(image, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(text));
  auto* link = new QLabel;
  link->setObjectName(name);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  link->setCursor(Qt::PointingHandCursor);
  link->setProperty("picture", QVariant::fromValue<QObject*>(image));
  SetLink(link, address);
  QObject::connect(link, &QLabel::linkActivated, this, [this](const QString& url) { OpenAddress(url.toStdString()); });
  QObject::connect(image, &QToolButton::clicked, this,
                   [this, link] { OpenAddress(link->property("address").toString().toStdString()); });
  texts->addWidget(link);
  row->addLayout(texts, 1);
  layout->addLayout(row);
  layout->addSpacing(12);
  return link;
}

void TfrmInfoDlg::SetLink(QLabel* link, const QString& address) {
  const QString shown = address.startsWith("mailto:") ? address.mid(7) : address;
  link->setText(
      QString("<a href=\"%1\" style=\"color:#1e5aa8\">%2</a>").arg(address.toHtmlEscaped(), shown.toHtmlEscaped()));
  link->setProperty("address", address);
  if (auto* picture = qobject_cast<QWidget*>(link->property("picture").value<QObject*>())) picture->setToolTip(address);
}

void TfrmInfoDlg::OpenAddress(const std::string& url) { ShellOpen(url, this); }

void TfrmInfoDlg::SelectPage(int index) {
  if (index >= 0 && index < pages_->count()) pages_->setCurrentIndex(index);
}

QStringList TfrmInfoDlg::PageTitles() const {
  QStringList titles;
  for (int i = 0; i < pages_->count(); ++i) titles << pages_->tabText(i);
  return titles;
}

QString TfrmInfoDlg::SystemInfoText() const { return memInfo_->toPlainText(); }
QString TfrmInfoDlg::HistoryText() const { return memHistory_->toPlainText(); }
QString TfrmInfoDlg::VersionText() const { return version_->text(); }

void TfrmInfoDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!firstStart_) return;
  version_->setText(Q(GetVersionText(true)));
  productName_->setText(ProgramTitle());
  QFile history(Q(HistoryFileName(programFolder_)));
  const int at = pages_->indexOf(history_);
  if (history.open(QIODevice::ReadOnly)) {
    memHistory_->setPlainText(QString::fromUtf8(history.readAll()));
    if (at < 0) pages_->insertTab(2, history_, kInfoDialogTexts("Historie"));
  } else if (at >= 0) {
    pages_->removeTab(at);
  }
  QWidget* main = parentWidget() && parentWidget()->isVisible() ? parentWidget() : nullptr;
  CenterFormOnMonitor(this, main);
  MakeFormFullyVisible(this);
  ShowSystemInfo();
  firstStart_ = false;
}

void TfrmInfoDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Another language: the system information is built again in it.
  if (event->type() == QEvent::LanguageChange && memInfo_ && !firstStart_) ShowSystemInfo();
}

void TfrmInfoDlg::ShowSystemInfo() {
  memInfo_->clear();
  if (!providers_) return;
  QStringList lines;
  for (const std::string& line : SystemInfoLines(providers_())) lines << Q(line);
  memInfo_->setPlainText(lines.join('\n'));
  memInfo_->verticalScrollBar()->setValue(0);
}

// ---- the about box ----

TfrmAboutCloudserver::TfrmAboutCloudserver(QWidget* owner, std::string programFolder,
                                           std::function<TSystemInfoProviders()> providers)
    : TfrmInfoDlg(owner, std::move(programFolder), std::move(providers)) {
  setObjectName("TfrmAboutCloudserver");
  setWindowTitle(kInfoDialogTexts("Über OVCloudServer ..."));
  // The application icon on a 128 x 128 area in the style's button colour.
  QPixmap picture(128, 128);
  picture.fill(palette().color(QPalette::Button));
  QPainter painter(&picture);
  const QIcon icon = QApplication::windowIcon();
  const QPixmap source = icon.isNull() ? NamedImage("icoInfo", 128) : icon.pixmap(128, 128);
  painter.drawPixmap(QRect(0, 0, 128, 128), source);
  painter.end();
  programIcon_->setPixmap(picture);
  SetLink(urlInfo_, Q(OVWebAddresses().Update));
}

bool ShowAboutBox(QWidget* owner, int page) {
  TfrmAboutCloudserver box(owner, ProgramFolder(), [] { return MachineSystemInfo(ProgramTitle().toStdString()); });
  box.SelectPage(page);
  return box.exec() == QDialog::Accepted;
}
