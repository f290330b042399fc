#pragma once
// The buttons of the page "Sicherheit" that work with API keys and certificates: they ask, call the
// Qt-free operations (config/OVApiKeys, config/OVCertificates) and tell the user about failures.

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

// The active keys of the saved database; a database error is shown and gives an empty list.
QStringList LoadApiKeys(QWidget* owner, const std::string& iniFileName);
// "Neu": asks for the name; the new key without braces, or empty (cancelled, empty name, failure shown).
QString ApiKeyAddClick(QWidget* owner, const std::string& iniFileName);
// "Löschen": asks, then deletes the key the field holds (braces optional); true when a row went.
bool ApiKeyDeleteClick(QWidget* owner, const std::string& iniFileName, const QString& fieldText);

// The TLS fields of the dialog a new certificate fills.
struct TCertificateFields {
  QString certificate;
  QString rootCertificate;
  QString privateKey;
  QString password;
};
// "Zertifikat erstellen ...": asks for the key's password (masked; empty is allowed, Cancel stops), makes the
// certificate and its key encrypted with that password (mode 0600) in `targetFolder`; the fields, the password field
// too, change only on success.
bool CreateCertificateClick(QWidget* owner, const std::string& targetFolder, TCertificateFields& fields);
// "Zertifikat anzeigen": openssl's text form of the file in an information box.
void ShowCertificateClick(QWidget* owner, const QString& certificateFile);
