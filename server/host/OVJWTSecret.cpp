/*
 * Finds the token signing secret for an ini file: its [general] jwtsecret setting, else the secret
 * kept in the file beside the ini, else a new random one written there. A setting that is set but
 * too short throws instead of falling back to the file.
 */
#include "server/host/OVJWTSecret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"
#include "platform/base/Text.h"

namespace fs = std::filesystem;

std::string OVJWTSecretFileFor(const std::string& iniFile) { return OVTokenSecretFile(iniFile).string(); }

namespace {

std::string RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes) {
    // One call may give fewer bytes than asked, so it loops until the buffer is full; an
    // interrupted call is retried.
    ssize_t n = ::getrandom(raw.data() + filled, bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("No random bytes for the token secret: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return platform::hexLower(raw);
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string ReadSecretFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // A missing file gives an empty secret, which the caller replaces; because of O_NOFOLLOW, a
    // link at the path throws.
    if (errno == ENOENT) return {};
    throw std::runtime_error("Cannot read the token secret file " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  // Any rights for group or others bring the file down to 0600 before it is read.
  if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  // Trailing newlines, carriage returns and spaces are dropped, so the newline WriteSecretFile
  // adds is not part of the secret.
  return Trim(text);
}

void WriteSecretFile(const std::string& path, const std::string& secret) {
  std::string temporary = path + ".tmp" + std::to_string(::getpid());
  // The pid in the temporary name and O_EXCL keep two writers apart, and 0600 holds from the
  // moment the file is made.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("Cannot write the token secret file " + path + ": " + std::strerror(errno));
  std::string text = secret + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // Only a whole write that fsync confirmed is renamed over the secret file; otherwise the
  // temporary file is removed.
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error("Cannot write the token secret file " + path);
  }
}

}  // namespace

std::string OVLoadJWTSecret(const std::string& iniFile) {
  TOVServiceSettings settings(TOVSettingsReader::Service);
  settings.LoadServiceFile(iniFile);
  const std::string configured = settings.Text(TOVSetting::General_jwtsecret);
  if (configured.size() >= OVMinimumJWTSecretLength) return configured;
  if (!configured.empty()) {
    throw std::runtime_error("The token secret [general] jwtsecret is shorter than " +
                             std::to_string(OVMinimumJWTSecretLength) + " characters");
  }
  std::string path = OVJWTSecretFileFor(iniFile);
  std::string secret = ReadSecretFile(path);
  if (secret.size() >= OVMinimumJWTSecretLength) return secret;
  secret = RandomHex(64);
  WriteSecretFile(path, secret);
  return secret;
}
