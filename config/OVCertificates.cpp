/*
 * Makes a self-signed server certificate and private key with the openssl program, and shows an
 * existing certificate as text. CreateCertificate writes the configuration from
 * CertificateTemplateText into a private work folder created inside the target folder. It then
 * runs openssl req through RunOpenSsl with a 60-second limit, and only once both files exist moves
 * them by rename to their fixed names in the target folder. The work folder, including any
 * password file, is removed when the call returns. DefaultCertificateTemplate fills the subject
 * and alternative names from the computer's names, and CertificateTargetFolder picks where the
 * files go.
 */
#include "config/OVCertificates.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/vxSettings.h"
#include "common/vxSysInfo.h"
#include "common/vxTranslate.h"
#include "platform/os/ServiceManager.h"

// The buttons of the page "Sicherheit" show these texts.
constexpr TTextContext kCertificateTexts{"TfrmConfigSecurity"};

namespace fs = std::filesystem;

namespace {

// A folder only this user can enter, removed with everything in it when the object goes.
class PrivateWorkFolder {
 public:
  // mkdtemp rewrites the trailing XXXXXX in place, hence the writable copy. On failure path_ stays
  // empty, which callers test through path(). Creating it under the target keeps the later renames
  // on one file system.
  explicit PrivateWorkFolder(const fs::path& parent) {
    std::string pattern = (parent / ".ovcert-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;  // mkdtemp creates it with mode 0700
  }
  // remove_all with an error_code cannot throw here, so the work folder goes on every return path
  // of CreateCertificate.
  ~PrivateWorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  PrivateWorkFolder(const PrivateWorkFolder&) = delete;
  PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A program's exit code and output; -1 with the reason as output when it cannot be started.
int RunOpenSsl(const std::vector<std::string>& argv, std::string& output) {
  try {
    return platform::os::RunCommand(argv, &output, std::chrono::seconds(60));
  } catch (const std::exception& e) {
    output = e.what();
    return -1;
  }
}

// Prefers the output of hostname -f, with trailing newlines, carriage returns and spaces removed,
// when it is a single word. Otherwise it uses gethostname's name, or empty if that fails. Example:
// output "box.lan\n" gives "box.lan".
std::string FullHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  std::string host = gethostname(name, sizeof name) == 0 ? name : "";
  std::string output;
  if (RunOpenSsl({"/usr/bin/hostname", "-f"}, output) == 0) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
      output.pop_back();
    if (!output.empty() && output.find_first_of(" \t\n") == std::string::npos) return output;
  }
  return host;
}

}  // namespace

// Both names derive from kCertificatePrefix, so the work folder and the target use identical names
// and rename replaces an earlier pair.
std::string CertificateFileName() { return std::string(kCertificatePrefix) + "_certificate.crt"; }
std::string PrivateKeyFileName() { return std::string(kCertificatePrefix) + "_privatekey.pem"; }

// prompt = no makes openssl take the subject from this text instead of asking. The localhost names
// and loopback addresses are always appended as DNS.5 to DNS.8 and IP.1 to IP.2.
std::string CertificateTemplateText(const TCertificateTemplate& t) {
  std::string s;
  auto line = [&s](const std::string& text) { s += text + "\n"; };
  line("[req]");
  line("distinguished_name = req_distinguished_name");
  line("x509_extensions = x509_req");
  line("prompt = no");
  line("");
  line("[req_distinguished_name]");
  // openssl rejects a subject field without a value, so empty ones are left out.
  const std::pair<const char*, const std::string*> subject[] = {
      {"C", &t.C}, {"ST", &t.ST}, {"L", &t.L}, {"O", &t.O}, {"CN", &t.CN}, {"emailAddress", &t.emailAddress}};
  for (const auto& [name, value] : subject)
    if (!value->empty()) line(std::string(name) + " = " + *value);
  line("");
  line("[x509_req]");
  line("keyUsage = critical, digitalSignature, keyAgreement");
  line("extendedKeyUsage = serverAuth");
  line("subjectAltName = @alt_names");
  line("nsComment = \"OpenSSL Generated Certificate\"");
  line("");
  line("[alt_names]");
  // Numbering follows the slot, not the count: with only DNS[0] and DNS[2] set, the lines are
  // DNS.1 and DNS.3.
  for (int i = 0; i < 4; ++i)
    if (!t.DNS[i].empty()) line("DNS." + std::to_string(i + 1) + " = " + t.DNS[i]);
  line("DNS.5 = localhost");
  line("DNS.6 = localhost.localdomain");
  line("DNS.7 = 127.0.0.1");
  line("DNS.8     = ::1");
  line("IP.1 = 127.0.0.1");
  line("IP.2 = ::1");
  line("");
  line("");
  return s;
}

// DNS[1] gets the full host name only when it differs from the computer name, so the same name is
// not listed twice. All other fields keep their defaults.
TCertificateTemplate DefaultCertificateTemplate() {
  TCertificateTemplate t;
  t.CN = GetComputer();
  t.DNS[0] = t.CN;
  const std::string full = FullHostName();
  if (full != t.CN) t.DNS[1] = full;
  return t;
}

// result.ok stays false on every early return, with the reason in result.error. The key is
// rsa:2048, valid for 730 days and signed with sha256. Without a password, -nodes leaves the key
// unencrypted.
TCertificateResult CreateCertificate(const std::string& targetFolder, const TCertificateTemplate& t,
                                     const std::string& password, const std::string& openssl) {
  TCertificateResult result;
  const fs::path target = fs::absolute(targetFolder);
  PrivateWorkFolder work(target);
  if (work.path().empty()) {
    result.error = WithArgs(kCertificateTexts("Der Ordner \"%1\" ist nicht beschreibbar."), {target.string()});
    return result;
  }
  const fs::path config = work.path() / "CreateCert.cnf";
  {
    std::ofstream out(config, std::ios::binary);
    out << CertificateTemplateText(t);
    // A failed flush is reported before openssl could read a partial configuration.
    if (!out.flush()) {
      result.error = WithArgs(kCertificateTexts("Die Datei \"%1\" kann nicht geschrieben werden."), {config.string()});
      return result;
    }
  }
  const fs::path key = work.path() / PrivateKeyFileName();
  const fs::path certificate = work.path() / CertificateFileName();
  std::vector<std::string> command{openssl,
                                   "req",
                                   "-x509",
                                   "-days",
                                   "730",
                                   "-newkey",
                                   "rsa:2048",
                                   "-keyout",
                                   key.string(),
                                   "-out",
                                   certificate.string(),
                                   "-config",
                                   config.string(),
                                   "-sha256"};
  if (password.empty()) {
    command.push_back("-nodes");
  } else {
    // The password reaches openssl through a file of the private folder: never on a command line others can read.
    const fs::path passwordFile = work.path() / "password";
    std::ofstream out(passwordFile, std::ios::binary);
    out << password;
    if (!out.flush()) {
      result.error =
          WithArgs(kCertificateTexts("Die Datei \"%1\" kann nicht geschrieben werden."), {passwordFile.string()});
      return result;
    }
    command.insert(command.end(), {"-passout", "file:" + passwordFile.string()});
  }
  std::string output;
  const int code = RunOpenSsl(command, output);
  std::error_code ec;
  // An exit code of 0 is not enough: both files must also exist. openssl's own output becomes the
  // error text, and only an empty output falls back to the generic message naming the program
  // path.
  if (code != 0 || !fs::is_regular_file(key, ec) || !fs::is_regular_file(certificate, ec)) {
    result.error = output.empty()
                       ? WithArgs(kCertificateTexts("openssl konnte nicht ausgeführt werden (%1)."), {openssl})
                       : output;
    return result;
  }
  ::chmod(key.c_str(), 0600);
  result.certificateFile = (target / CertificateFileName()).string();
  result.keyFile = (target / PrivateKeyFileName()).string();
  // Same file system: rename replaces older files atomically.
  fs::rename(key, result.keyFile, ec);
  if (!ec) fs::rename(certificate, result.certificateFile, ec);
  if (ec) {
    result.error = WithArgs(kCertificateTexts("Die Dateien können nicht nach \"%1\" geschrieben werden: %2"),
                            {target.string(), ec.message()});
    return result;
  }
  result.ok = true;
  return result;
}

// ok, when given, is true exactly when openssl exited with 0. The text is cut to its first 2000
// characters and "..." is appended, whatever its length.
std::string ShowCertificateText(const std::string& certificateFile, bool* ok, const std::string& openssl) {
  std::string output;
  const int code = RunOpenSsl({openssl, "x509", "-in", certificateFile, "-text", "-noout"}, output);
  if (ok) *ok = code == 0;
  if (output.empty() && code != 0)
    output = WithArgs(kCertificateTexts("openssl konnte nicht ausgeführt werden (%1)."), {openssl});
  return output.substr(0, 2000) + "...";
}

// Example: an empty programFolder and settingsFile "ov.ini" give the current working directory.
std::string CertificateTargetFolder(const std::string& programFolder, const std::string& settingsFile) {
  if (!programFolder.empty() && !IsFolderNotWritable(programFolder)) return programFolder;
  return fs::absolute(settingsFile).parent_path().string();
}
