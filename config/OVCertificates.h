#pragma once
// Self-signed server certificates for the web server, made and shown with the system's openssl program.
// openssl runs from its absolute path with an argument list (no shell), its work files live in a private
// temporary folder, and only the finished certificate and key are moved into the target folder.

#include <string>

// The subject and the first four alternative names of a new certificate. Empty DNS names are left out of
// the request (openssl refuses empty values).
struct TCertificateTemplate {
  std::string C, ST, L, O, CN, emailAddress;
  std::string DNS[4];
};

inline constexpr const char* kOpenSslProgram = "/usr/bin/openssl";
inline constexpr const char* kCertificatePrefix = "ovweb";

// "<prefix>_certificate.crt" and "<prefix>_privatekey.pem".
std::string CertificateFileName();
std::string PrivateKeyFileName();

// The request template ("CreateCert.cnf") for openssl req.
std::string CertificateTemplateText(const TCertificateTemplate& t);

// Defaults: CN and DNS.1 the host name, DNS.2 the full host name when it differs.
TCertificateTemplate DefaultCertificateTemplate();

struct TCertificateResult {
  bool ok = false;
  std::string certificateFile;  // full paths in the target folder
  std::string keyFile;
  std::string error;  // openssl's output or the file-system reason when !ok
};

// Makes a 2048-bit RSA key and a certificate valid for 730 days (SHA-256) in `targetFolder`, replacing older
// ones. With a password the key is written encrypted with it (AES-256), so that the password the service is given
// for its key protects it; without one it is written unencrypted. Either way only its owner may read it (0600).
// Success only when openssl ends with exit code 0 and both files are there.
TCertificateResult CreateCertificate(const std::string& targetFolder, const TCertificateTemplate& t,
                                     const std::string& password = {}, const std::string& openssl = kOpenSslProgram);

// openssl's text form of a certificate file: the first 2000 characters followed by "...". `ok` false when
// openssl failed (the text then holds its message).
std::string ShowCertificateText(const std::string& certificateFile, bool* ok = nullptr,
                                const std::string& openssl = kOpenSslProgram);

// Where new certificates go: the program folder when this user may write there, else the settings file's
// folder (the program folder under /opt is usually the administrator's).
std::string CertificateTargetFolder(const std::string& programFolder, const std::string& settingsFile);
