// TfrmServiceInstallLogin ("Zugriffsrechte des OVCloud-Dienstes"): the account the service is installed under.
// The rules are in OVServiceLogin; the dialog shows them.
#pragma once

#include "config/OVServiceLogin.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class TfrmServiceInstallLogin : public QDialog {
 public:
  TfrmServiceInstallLogin(QWidget* owner, const std::string& account, const std::string& password);

  TOVLoginMode Mode() const;
  std::string Account() const;
  std::string Password() const;
  // "&Installieren": checks with focusing and closes with Accepted when no error is shown.
  bool Install();
  void UpdateControls();

  template <class T>
  T* Field(const char* name) const {
    return findChild<T*>(name);
  }

 private:
  QRadioButton* modes_[4] = {};
  QWidget* userPanel_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password1_ = nullptr;
  QLineEdit* password2_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* install_ = nullptr;
};

// Asks for the account; on true `account` is the chosen name and `password` the typed one (empty for the built-in
// accounts). The password is meant for the service manager only; it is never stored.
bool ShowServiceLoginDialog(QWidget* owner, std::string& account, std::string& password);
