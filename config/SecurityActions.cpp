#include "config/SecurityActions.h"

#include <QCoreApplication>

#include <vector>

#include "common/gui/vxTranslation.h"
#include "common/gui/vxControls.h"
#include "common/gui/vxForms.h"
#include "common/gui/vxTaskDialog.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "config/OVApiKeys.h"
#include "config/OVCertificates.h"

constexpr TWindowTexts kSecurityTexts{"TfrmConfigSecurity"};

namespace {

void ShowDatabaseError(QWidget* owner, const QString& what, const std::string& error) {
  ErrorDlgForm(owner, what + "\n\n" + Q(error), kSecurityTexts("API-Key"));
}

// The template values are the user's, kept per user under "CertTemplate"; unset ones take the defaults.
TCertificateTemplate StoredCertificateTemplate() {
  TCertificateTemplate t = DefaultCertificateTemplate();
  auto read = [](const char* key, std::string& value) {
    try {
      value = ReadUserValue("CertTemplate", key, TVariant(value)).AsString();
    } catch (const std::exception&) {}
  };
  read("C", t.C);
  read("ST", t.ST);
  read("L", t.L);
  read("O", t.O);
  read("CN", t.CN);
  read("emailAddress", t.emailAddress);
  const char* dns[] = {"DNS1", "DNS2", "DNS3", "DNS4"};
  for (int i = 0; i < 4; ++i) read(dns[i], t.DNS[i]);
  return t;
}

}  // namespace

QStringList LoadApiKeys(QWidget* owner, const std::string& iniFileName) {
  std::vector<std::string> keys;
  std::string error;
  GetApiKeyList(iniFileName, keys, &error);
  if (!error.empty()) ShowDatabaseError(owner, kSecurityTexts("Die API-Keys können nicht gelesen werden."), error);
  QStringList list;
  for (const std::string& key : keys) list << Q(key);
  return list;
}

QString ApiKeyAddClick(QWidget* owner, const std::string& iniFileName) {
  QString name;
  if (!InputDlg(owner, kSecurityTexts("API-Key erstellen"), kSecurityTexts("Name"), 250, false, name)) return {};
  if (name.isEmpty()) {
    ErrorDlgForm(owner, kSecurityTexts("Der Name darf nicht leer sein!"));
    return {};
  }
  std::string error;
  const std::string key = AddApiKey(iniFileName, name.toStdString(), &error);
  if (key.empty()) {
    ShowDatabaseError(owner, kSecurityTexts("Der API-Key konnte nicht angelegt werden."), error);
    return {};
  }
  return Q(CleanGUIDString(key, false));
}

bool ApiKeyDeleteClick(QWidget* owner, const std::string& iniFileName, const QString& fieldText) {
  if (!QuestionDlg(owner, kSecurityTexts("Wollen Sie wirklich den ausgewählten API-Key \"%1\" löschen?").arg(fieldText),
                   kSecurityTexts("API-Key löschen")))
    return false;
  std::string error;
  const bool deleted = DeleteApiKey(iniFileName, NormalizeGUIDString(fieldText.trimmed().toStdString()), &error);
  if (!error.empty()) ShowDatabaseError(owner, kSecurityTexts("Der API-Key konnte nicht gelöscht werden."), error);
  return deleted;
}

bool CreateCertificateClick(QWidget* owner, const std::string& targetFolder, TCertificateFields& fields) {
  QString password;
  if (!InputDlg(owner, kSecurityTexts("Zertifikat erstellen"), kSecurityTexts("Passwort"), 250, true, password))
    return false;
  BeginWaitCursor();
  const TCertificateResult result =
      CreateCertificate(targetFolder, StoredCertificateTemplate(), password.toStdString());
  EndWaitCursor();
  if (!result.ok) {
    ErrorDlgForm(owner, kSecurityTexts("Das Zertifikat konnte nicht erstellt werden.") + "\n\n" + Q(result.error),
                 kSecurityTexts("Zertifikat erstellen"));
    return false;
  }
  fields.certificate = Q(result.certificateFile);
  fields.rootCertificate.clear();
  fields.privateKey = Q(result.keyFile);
  // The key is encrypted with the password typed (none: unencrypted), which the service is given to read it.
  fields.password = password;
  InfoDlgForm(owner, kSecurityTexts("Das Zertifikat \"%1\" wurde erstellt.").arg(fields.certificate),
              kSecurityTexts("Zertifikat erstellen"), "icoInfo");
  return true;
}

void ShowCertificateClick(QWidget* owner, const QString& certificateFile) {
  BeginWaitCursor();
  const std::string text = ShowCertificateText(certificateFile.toStdString());
  EndWaitCursor();
  InfoDlgForm(owner, Q(text), kSecurityTexts("Zertifikat"), "icoInfo");
}
