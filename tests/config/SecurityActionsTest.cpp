// The API-key and certificate buttons driven through their real dialogs (offscreen), against real databases
// and the real openssl.
#include "config/SecurityActions.h"
#include "config/OVApiKeys.h"
#include "config/ServerConfigDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "common/gui/vxTaskDialog.h"
#include "common/vxScrambler.h"
#include "common/vxString.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Types `text` into an input box and confirms it.
void AnswerInput(const QString& text) {
  WhenModalShows([text](QWidget* w) {
    w->findChild<QLineEdit*>("value")->setText(text);
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
}

// Presses a button of a task dialog and keeps the texts it showed.
void AnswerTask(int button, QString* texts = nullptr) {
  WhenModalShows([button, texts](QWidget* w) {
    if (texts)
      for (QLabel* l : w->findChildren<QLabel*>()) *texts += l->text() + "\n";
    auto* dialog = dynamic_cast<TvxTaskDialog*>(w);
    ASSERT_NE(dialog, nullptr) << "expected a message, got " << w->windowTitle().toStdString();
    dialog->Press(button);
  });
}

// Answers the password question of "Zertifikat erstellen" (masked, as it must be) with the text, or cancels it;
// then the message that follows with OK.
void AnswerPassword(const QString& password, bool* masked, QString* texts, bool cancel = false) {
  WhenModalShows([=](QWidget* w) {
    auto* field = w->findChild<QLineEdit*>("value");
    ASSERT_NE(field, nullptr) << "expected the password question, got " << w->windowTitle().toStdString();
    *masked = field->echoMode() == QLineEdit::Password && w->windowTitle() == "Zertifikat erstellen";
    field->setText(password);
    if (cancel) {
      static_cast<QDialog*>(w)->reject();
      return;
    }
    AnswerTask(mrOk, texts);
    static_cast<QDialog*>(w)->accept();
  });
}

class ApiKeyButtons : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    const auto& d = database_->definition();
    std::string text = "[database]\n";
    if (GetParam() == ovdbtest::Backend::SQLite)
      text += "DriverID=SQLite\nDatabase=" + d.database + "\n";
    else
      text += "DriverID=MySQL\nServer=" + d.server + "\nPort=" + std::to_string(d.port) + "\nUsername=" + d.user +
              "\nPassword=" + EncryptString(d.password) + "\nDatabase=" + d.database + "\n";
    ini_ = (folder_.Dir() / "OVCloudServer.ini").string();
    ovtest::WriteFile(ini_, text);
  }
  ovtest::TempFolder folder_;
  std::string ini_;
};

TEST_P(ApiKeyButtons, NewListDelete) {
  AnswerInput("Kasse \"1\"");
  const QString key = ApiKeyAddClick(nullptr, ini_);
  ASSERT_EQ(key.size(), 36) << key.toStdString();
  EXPECT_EQ(LoadApiKeys(nullptr, ini_), QStringList{key});

  // An empty name is refused with a message.
  QString shown;
  AnswerInput("");
  AnswerTask(mrOk, &shown);
  EXPECT_EQ(ApiKeyAddClick(nullptr, ini_), "");
  EXPECT_TRUE(shown.contains("Der Name darf nicht leer sein!"));

  // "No" keeps the key; "Yes" deletes it.
  AnswerTask(mrNo, &shown);
  EXPECT_FALSE(ApiKeyDeleteClick(nullptr, ini_, key));
  EXPECT_TRUE(shown.contains("Wollen Sie wirklich den ausgewählten API-Key \"" + key + "\" löschen?"));
  AnswerTask(mrYes);
  EXPECT_TRUE(ApiKeyDeleteClick(nullptr, ini_, key.toLower().remove('-')));
  EXPECT_TRUE(LoadApiKeys(nullptr, ini_).isEmpty());
}

TEST_P(ApiKeyButtons, DatabaseErrorsAreShown) {
  ovtest::Exec(*db_, "drop table restapikeys");
  QString shown;
  AnswerTask(mrOk, &shown);
  EXPECT_TRUE(LoadApiKeys(nullptr, ini_).isEmpty());
  EXPECT_TRUE(shown.contains("Die API-Keys können nicht gelesen werden.")) << shown.toStdString();
  shown.clear();
  AnswerInput("Kasse");
  AnswerTask(mrOk, &shown);
  EXPECT_EQ(ApiKeyAddClick(nullptr, ini_), "");
  EXPECT_TRUE(shown.contains("Der API-Key konnte nicht angelegt werden.")) << shown.toStdString();
}

// The same buttons placed on the dialog's "Sicherheit" page: they work on the saved database and fill the fields.
TEST_P(ApiKeyButtons, SecurityPageOfTheDialog) {
  TfrmConfigCloudServer dialog(nullptr, ini_);
  auto* key = dialog.Field<QComboBox>("cbAPIKey");
  dialog.Field<QCheckBox>("cbUseAPIKey")->setChecked(true);

  AnswerInput("Kasse 1");
  dialog.Field<QPushButton>("btnNewApiKey")->click();
  const QString made = key->currentText();
  ASSERT_EQ(made.size(), 36) << made.toStdString();
  EXPECT_EQ(key->count(), 1);
  EXPECT_EQ(dialog.Form().ApiKey, made.toStdString());

  // A key added elsewhere shows once the list drops down again; the typed text stays.
  ASSERT_FALSE(AddApiKey(ini_, "Kasse 2").empty());
  key->showPopup();
  key->hidePopup();
  EXPECT_EQ(key->count(), 2);
  EXPECT_EQ(key->currentText(), made);

  AnswerTask(mrYes);
  dialog.Field<QPushButton>("btnDeleteApiKey")->click();
  EXPECT_EQ(key->currentText(), "");
  EXPECT_EQ(key->count(), 1);
  EXPECT_FALSE(LoadApiKeys(nullptr, ini_).contains(made));
}

// The key list is there as soon as the dialog is open (not only once it drops down): the active keys, not a blocked
// one; the key the settings name stays in the field. A database the keys cannot be read from leaves the list empty
// without a message over the opening dialog.
TEST_P(ApiKeyButtons, ListIsFilledWhenTheDialogOpens) {
  const std::string first = AddApiKey(ini_, "Kasse 1");
  const std::string blocked = AddApiKey(ini_, "Gesperrt");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(blocked.empty());
  ovtest::Exec(*db_, "update restapikeys set date_blocked = '2026-01-01' where keyname = 'Gesperrt'");
  auto waitForKeys = [](const TfrmConfigCloudServer& dialog) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!dialog.ApiKeysReadAtOpen() && std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(dialog.ApiKeysReadAtOpen());
  };
  {
    TfrmConfigCloudServer dialog(nullptr, ini_);
    auto* key = dialog.Field<QComboBox>("cbAPIKey");
    key->setCurrentText("VON-HAND");
    dialog.show();
    waitForKeys(dialog);
    EXPECT_EQ(key->count(), 1);
    EXPECT_EQ(key->itemText(0).toStdString(), CleanGUIDString(first, false));
    EXPECT_EQ(key->currentText(), "VON-HAND");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    dialog.reject();
  }
  ovtest::Exec(*db_, "drop table restapikeys");
  TfrmConfigCloudServer dialog(nullptr, ini_);
  dialog.show();
  auto* key = dialog.Field<QComboBox>("cbAPIKey");
  waitForKeys(dialog);
  EXPECT_EQ(key->count(), 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  dialog.reject();
}

OV_INSTANTIATE_BACKENDS(ApiKeyButtons);

TEST(CertificateButtons, DialogFillsItsTlsFields) {
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  ovtest::WriteFile(ini, "[SSL]\nPASSWORD=" + EncryptString("alt") + "\nSCERT=alt.crt\nROOTCERT=root.crt\n");
  TfrmConfigCloudServer dialog(nullptr, ini);
  ASSERT_EQ(dialog.Field<QLineEdit>("edSSLPassword")->text(), "alt");
  // Cancelling the password question makes nothing.
  QString shown;
  bool masked = false;
  AnswerPassword("x", &masked, &shown, true);
  dialog.Field<QPushButton>("btnCreateCertificate")->click();
  EXPECT_TRUE(masked);
  EXPECT_FALSE(fs::exists(folder.Dir() / "ovweb_certificate.crt"));
  EXPECT_EQ(dialog.Form().SSLPassword, "alt");

  AnswerPassword("neu-42", &masked, &shown);
  dialog.Field<QPushButton>("btnCreateCertificate")->click();
  EXPECT_TRUE(shown.contains("wurde erstellt.")) << shown.toStdString();
  const TOVServerSettingsForm form = dialog.Form();
  EXPECT_EQ(form.SCERT, (folder.Dir() / "ovweb_certificate.crt").string());
  EXPECT_EQ(form.ROOTCERT, "");
  EXPECT_EQ(form.RSAKEY, (folder.Dir() / "ovweb_privatekey.pem").string());
  // The password typed is the key's: it fills the field the service reads it with.
  EXPECT_EQ(form.SSLPassword, "neu-42");
  EXPECT_EQ(ovtest::ReadFile(form.RSAKEY).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  // The new files exist, so the fields are no longer shown as missing.
  EXPECT_EQ(dialog.Field<QLineEdit>("edSCERT")->styleSheet(), "");

  shown.clear();
  AnswerTask(mrOk, &shown);
  dialog.Field<QPushButton>("btnShowCertificate")->click();
  EXPECT_TRUE(shown.contains("Certificate:")) << shown.toStdString();
}

TEST(CertificateButtons, CreateFillsTheFieldsAndShowShowsTheText) {
  ovtest::TempFolder folder;
  TCertificateFields fields{"alt.crt", "root.crt", "alt.pem", "alt"};
  QString shown;
  bool masked = false;
  AnswerPassword("", &masked, &shown);
  ASSERT_TRUE(CreateCertificateClick(nullptr, folder.Path(), fields)) << shown.toStdString();
  EXPECT_EQ(fields.certificate.toStdString(), (folder.Dir() / "ovweb_certificate.crt").string());
  EXPECT_EQ(fields.rootCertificate, "");
  EXPECT_EQ(fields.privateKey.toStdString(), (folder.Dir() / "ovweb_privatekey.pem").string());
  // No password typed: the key is written unencrypted, and the older key's password is not kept.
  EXPECT_EQ(fields.password, "");
  EXPECT_EQ(ovtest::ReadFile(fields.privateKey.toStdString()).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EXPECT_TRUE(shown.contains("Das Zertifikat \"" + fields.certificate + "\" wurde erstellt."));

  shown.clear();
  AnswerTask(mrOk, &shown);
  ShowCertificateClick(nullptr, fields.certificate);
  EXPECT_TRUE(shown.contains("Certificate:")) << shown.toStdString();

  // A folder that cannot take the files: an error, the fields stay.
  fields.password = "alt";
  const TCertificateFields before = fields;
  shown.clear();
  AnswerPassword("neu", &masked, &shown);
  EXPECT_FALSE(CreateCertificateClick(nullptr, (folder.Dir() / "fehlt").string(), fields));
  EXPECT_TRUE(shown.contains("Das Zertifikat konnte nicht erstellt werden."));
  EXPECT_EQ(fields.certificate, before.certificate);
  EXPECT_EQ(fields.password, before.password);
}

}  // namespace
