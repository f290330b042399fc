#include "config/ServiceLoginDialog.h"

#include "common/gui/vxShell.h"
#include "common/gui/vxTranslation.h"
#include "config/OVWebAddresses.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

constexpr TWindowTexts kServiceLoginTexts{"TfrmServiceInstallLogin"};

namespace {

// Room a title bar takes beside its text: the window's icon and its buttons.
constexpr int kTitleBarButtons = 120;

}  // namespace

TfrmServiceInstallLogin::TfrmServiceInstallLogin(QWidget* owner, const std::string& account,
                                                 const std::string& password)
    : QDialog(owner) {
  setObjectName("TfrmServiceInstallLogin");
  setWindowTitle(kServiceLoginTexts("Zugriffsrechte des OVCloud-Dienstes"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(kServiceLoginTexts("Anmelden als"));
  auto* groupLayout = new QVBoxLayout(group);
  const char* names[] = {"rbLoginModeLocalService", "rbLoginModeNetworkService", "rbLoginModeLocalSystem",
                         "rbLoginModeUser"};
  const QString texts[] = {kServiceLoginTexts("Lokaler Dienst (Empfohlen)"), kServiceLoginTexts("Netzwerk Dienst"),
                           kServiceLoginTexts("Lokales Systemkonto"), kServiceLoginTexts("Benutzerkonto")};
  for (int i = 0; i < 4; ++i) {
    modes_[i] = new QRadioButton(texts[i]);
    modes_[i]->setObjectName(names[i]);
    groupLayout->addWidget(modes_[i]);
    QObject::connect(modes_[i], &QRadioButton::clicked, this, [this, i] {
      UpdateControls();
      if (i == static_cast<int>(TOVLoginMode::User)) user_->setFocus();
    });
  }
  userPanel_ = new QWidget;
  userPanel_->setObjectName("paUser");
  auto* form = new QFormLayout(userPanel_);
  auto edit = [this](const char* name, bool masked) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    if (masked) e->setEchoMode(QLineEdit::Password);
    QObject::connect(e, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    return e;
  };
  form->addRow(kServiceLoginTexts("Benutzername"), user_ = edit("edUsername", false));
  form->addRow(kServiceLoginTexts("Kennwort"), password1_ = edit("edPasswort1", true));
  form->addRow(kServiceLoginTexts("Kennwort bestätigen"), password2_ = edit("edPasswort2", true));
  groupLayout->addWidget(userPanel_);
  layout->addWidget(group);
  error_ = new QLabel;
  error_->setObjectName("lbErrorMessage");
  error_->setStyleSheet("color: red");
  error_->hide();
  layout->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  install_ = new QPushButton(kServiceLoginTexts("&Installieren"));
  install_->setObjectName("btnOk");
  install_->setDefault(true);
  auto* cancel = new QPushButton(kServiceLoginTexts("Abbruch"));
  auto* help = new QPushButton(kServiceLoginTexts("Hilfe"));
  buttons->addStretch();
  buttons->addWidget(install_);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  layout->addLayout(buttons);
  QObject::connect(install_, &QPushButton::clicked, this, [this] { Install(); });
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(help, &QPushButton::clicked, this,
                   [this] { ShellOpen(OVWebAddresses().ManualPage("loginmode.htm"), this); });

  // 358 by 295 at least, and wide enough for the whole title in the title bar's bold font beside its buttons.
  QFont titleFont = font();
  titleFont.setBold(true);
  resize(std::max(358, QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarButtons), 295);

  const TOVLoginMode mode = account.empty() ? TOVLoginMode::LocalService : LoginModeForAccount(account);
  modes_[static_cast<int>(mode)]->setChecked(true);
  if (mode == TOVLoginMode::User) {
    user_->setText(QString::fromStdString(account));
    password1_->setText(QString::fromStdString(password));
    password2_->setText(QString::fromStdString(password));
  }
  UpdateControls();
}

TOVLoginMode TfrmServiceInstallLogin::Mode() const {
  for (int i = 0; i < 4; ++i)
    if (modes_[i]->isChecked()) return static_cast<TOVLoginMode>(i);
  return TOVLoginMode::LocalService;
}

std::string TfrmServiceInstallLogin::Account() const {
  return LoginAccount(Mode(), user_->text().trimmed().toStdString());
}

std::string TfrmServiceInstallLogin::Password() const {
  return Mode() == TOVLoginMode::User ? password1_->text().toStdString() : std::string();
}

void TfrmServiceInstallLogin::UpdateControls() {
  const TOVLoginState s = EvaluateLogin(Mode(), user_->text().trimmed().toStdString(), password1_->text().toStdString(),
                                        password2_->text().toStdString());
  userPanel_->setEnabled(s.UserPanelEnabled);
  install_->setEnabled(s.InstallEnabled);
  error_->setText(vxTr("TfrmServiceInstallLogin", s.Error.c_str()));
  error_->setVisible(!s.Error.empty());
}

bool TfrmServiceInstallLogin::Install() {
  const TOVLoginState s = EvaluateLogin(Mode(), user_->text().trimmed().toStdString(), password1_->text().toStdString(),
                                        password2_->text().toStdString());
  UpdateControls();
  if (!s.Error.empty()) {
    if (auto* field = findChild<QWidget*>(QString::fromStdString(s.ErrorField))) field->setFocus();
    return false;
  }
  accept();
  return true;
}

bool ShowServiceLoginDialog(QWidget* owner, std::string& account, std::string& password) {
  TfrmServiceInstallLogin dialog(owner, account, password);
  if (dialog.exec() != QDialog::Accepted) return false;
  account = dialog.Account();
  password = dialog.Password();
  return true;
}
