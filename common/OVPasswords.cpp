#include "common/OVPasswords.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include "platform/base/Text.h"

namespace {

std::string saltedText(std::string_view password, std::string_view salt) {
  const std::string upperSalt = platform::upperAscii(salt);
  std::string text;
  text.reserve(password.size() + 2 * upperSalt.size());
  text.append(upperSalt).append(password).append(upperSalt);
  return text;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool OVSecretEquals(std::string_view given, std::string_view expected) {
  unsigned char a[EVP_MAX_MD_SIZE], b[EVP_MAX_MD_SIZE];
  unsigned int la = 0, lb = 0;
  EVP_Digest(given.data(), given.size(), a, &la, EVP_sha256(), nullptr);
  EVP_Digest(expected.data(), expected.size(), b, &lb, EVP_sha256(), nullptr);
  return la == lb && CRYPTO_memcmp(a, b, la) == 0;
}

namespace {

// Wipes a secret from memory when it goes out of scope.
struct Wipe {
  std::string& text;
  ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
};

// One crypt_rn call with its work area on the heap (about 32 KB) and wiped afterwards. Empty on failure.
std::string runCrypt(const std::string& phrase, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  const char* result = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
  std::string hash = (result != nullptr && result[0] != '*') ? std::string(result) : std::string();
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return hash;
}

constexpr int kProductionMinimumCost = 11;
std::atomic<int> gBcryptMinimumCost{kProductionMinimumCost};
std::atomic<int> gBcryptCost{kProductionMinimumCost};

}  // namespace

int OVBcryptCost() { return gBcryptCost.load(); }

int OVBcryptMinimumCost() { return gBcryptMinimumCost.load(); }

void OVSetBcryptCost(int cost) { gBcryptCost.store(std::clamp(cost, OVBcryptMinimumCost(), 31)); }

void OVAllowLowBcryptCostForTests(int minimumCost) {
  const int floor = std::clamp(minimumCost, 4, kProductionMinimumCost);  // bcrypt itself takes nothing below 4
  gBcryptMinimumCost.store(floor);
  gBcryptCost.store(floor);
}

std::string OVHashPasswordBcrypt(std::string_view password, std::string_view salt) {
  std::string phrase = saltedText(password, salt);
  Wipe wipe{phrase};
  // crypt reads a C string: a NUL would silently end the password there.
  if (phrase.find('\0') != std::string::npos) throw std::invalid_argument("A password must not contain NUL characters");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2a$", static_cast<unsigned long>(OVBcryptCost()), nullptr, 0, setting, sizeof setting) ==
      nullptr)
    throw std::runtime_error("bcrypt salt could not be made");
  std::string hash = runCrypt(phrase, setting);
  if (hash.empty()) throw std::runtime_error("bcrypt hash could not be made");
  return hash;
}

std::string OVHashPassword(std::string_view password, std::string_view salt) {
  return OVHashPasswordBcrypt(password, salt);
}

bool OVCheckPasswordBcrypt(std::string_view password, std::string_view storedHash, std::string_view salt) {
  if (!OVIsBcryptHash(storedHash)) return false;
  std::string phrase = saltedText(password, salt);
  Wipe wipe{phrase};
  if (phrase.find('\0') != std::string::npos) return false;
  const std::string setting(storedHash);
  const std::string hash = runCrypt(phrase, setting.c_str());
  return !hash.empty() && equalConstantTime(hash, storedHash);
}

std::string OVHashPasswordMD5(std::string_view password, std::string_view salt) {
  std::string phrase = saltedText(password, salt);
  Wipe wipe{phrase};
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(phrase.data(), phrase.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest could not be computed");
  return platform::hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

bool OVCheckPasswordMD5(std::string_view password, std::string_view storedValue, std::string_view salt) {
  return equalConstantTime(OVHashPasswordMD5(password, salt), storedValue);
}

bool OVIsBcryptHash(std::string_view text) {
  if (text.size() != 60 || text.substr(0, 2) != "$2") return false;
  std::size_t pos = 2;
  if (text[pos] == 'a' || text[pos] == 'b' || text[pos] == 'y') ++pos;
  if (text[pos] != '$') return false;
  ++pos;
  std::size_t digits = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
    ++pos;
    ++digits;
  }
  if (digits < 1 || digits > 2 || pos >= text.size() || text[pos] != '$') return false;
  ++pos;
  if (text.size() - pos != 53) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), [](char c) {
    return c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

bool OVCheckPassword(std::string_view password, std::string_view storedValue, std::string_view salt) {
  if (password.empty()) return false;
  if (OVIsBcryptHash(storedValue)) return OVCheckPasswordBcrypt(password, storedValue, salt);
  return OVCheckPasswordMD5(password, storedValue, salt);
}
