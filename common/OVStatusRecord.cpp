/*
 * Packs the service's status record into a fixed byte block and back, converts its texts between
 * UTF-8 and code page 1252, and names the shared memory and lock that belong to one service.
 * OVEncodeWebserverInfo writes each field at its OVStatusRecordLayout offset into a zero-filled
 * array, and OVDecodeWebserverInfo reads the same offsets back. Every text field holds a length
 * byte followed by CP1252 bytes, cut to the field's capacity. Text conversion uses one iconv
 * descriptor per thread and direction, and pure ASCII bypasses iconv. OVRunningServiceProcess
 * tests the service's named lock to learn whether a process holds it.
 */
#include "common/OVStatusRecord.h"

#include "platform/os/NamedMutex.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace L = OVStatusRecordLayout;

namespace {

// Ties the record size to the last field: its offset plus 8 bytes. Moving that field or changing
// the size without the other fails to compile.
static_assert(L::VersionPLAvailable + 4 + 4 == kOVWebserverInfoSize);
// Keeps the listed 8-byte values on multiples of 8 and the 4-byte values on multiples of 4, so a
// layout edit that shifts them stops the build.
static_assert(L::DateTimeStarted % 8 == 0 && L::DateTimeExternalIPCheck % 8 == 0 && L::VersionDateAvailable % 8 == 0);
static_assert(L::Port % 4 == 0 && L::Options % 4 == 0 && L::WebserverEncoding % 4 == 0 &&
              L::PatchlevelApplication % 4 == 0);

// One conversion descriptor per thread and direction: iconv_t keeps state and must not be shared.
class Converter {
 public:
  // iconv_open gives (iconv_t)-1 for a pair it cannot convert. The throw leaves the thread_local
  // converter unconstructed, so the next call on that thread tries again.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  // A copy would close the same descriptor twice.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts; an input sequence without a counterpart (or invalid) becomes "?" and is skipped.
  // skipLength tells how many input bytes make up the rejected character.
  template <class SkipLength>
  std::string Convert(std::string_view in, SkipLength skipLength) {
    // Resets the shift state so nothing from the previous call carries over.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char buffer[512];
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
      char* dst = buffer;
      std::size_t dstLeft = sizeof buffer;
      // iconv advances src and dst past what it converted. The next line keeps that output even
      // when iconv stops with an error.
      std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      // Any result other than (size_t)-1 means the whole input was converted.
      if (rc != static_cast<std::size_t>(-1)) break;
      // E2BIG only means the 512-byte buffer filled up; the loop runs again with an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut at the end): one "?" for the character.
      std::size_t skip = std::min(srcLeft, std::max<std::size_t>(1, skipLength(src, srcLeft)));
      out.push_back('?');
      src += skip;
      srcLeft -= skip;
      // Clears the state that was left behind by the failed sequence before conversion goes on.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence starting at p when it is well formed, else 1 (one bad byte).
std::size_t Utf8SequenceLength(const char* p, std::size_t left) {
  unsigned char c = static_cast<unsigned char>(p[0]);
  // A lead byte from C2 to DF means 2 bytes, E0 and up means 3 (F0–F4 mean 4), and anything else
  // is 1. Only the continuation bytes are checked after that. Example: C3 A9 gives 2, and C3 41
  // gives 1.
  std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
  // A sequence cut off by the end of the input counts as one bad byte.
  if (n > left) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// Bytes below 0x80 are the same in UTF-8 and CP1252, so such text needs no conversion.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// memcpy writes at any offset whatever the field's alignment.
template <class T>
void Put(TOVWebserverInfoBytes& bytes, std::size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  // The format is little-endian, as is every platform this builds on.
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <class T>
T Get(const unsigned char* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// The cut is measured after conversion, in CP1252 bytes. A 3-byte UTF-8 "€" takes one byte here.
// The unused rest of the field stays zero from the zero-filled array.
void PutText(TOVWebserverInfoBytes& bytes, std::size_t offset, std::size_t capacity, std::string_view utf8) {
  std::string cp = OVUtf8ToCp1252(utf8);
  std::size_t length = std::min(cp.size(), capacity);
  bytes[offset] = static_cast<unsigned char>(length);
  std::memcpy(bytes.data() + offset + 1, cp.data(), length);
}

// The stored length is clamped to the capacity, so a damaged length byte cannot read past the
// field.
std::string GetText(const unsigned char* bytes, std::size_t offset, std::size_t capacity) {
  std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
  return OVCp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes + offset + 1), length));
}

void PutBool(TOVWebserverInfoBytes& bytes, std::size_t offset, bool value) { bytes[offset] = value ? 1 : 0; }

}  // namespace

std::string OVUtf8ToCp1252(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  // Built on the first non-ASCII call in each thread and kept for that thread's life.
  thread_local Converter converter("CP1252", "UTF-8");
  return converter.Convert(utf8, Utf8SequenceLength);
}

std::string OVCp1252ToUtf8(std::string_view cp1252) {
  if (IsAscii(cp1252)) return std::string(cp1252);
  thread_local Converter converter("UTF-8", "CP1252");
  // CP1252 uses one byte per character, so a byte with no mapping skips exactly 1 and becomes "?".
  return converter.Convert(cp1252, [](const char*, std::size_t) { return std::size_t{1}; });
}

// ovsoCompression is always set. Example: (true, false, true) gives ovsoCompression |
// ovsoAuthorization | ovsoTLS.
std::uint32_t OVStatusOptions(bool authorization, bool logger, bool tls) {
  return ovsoCompression | (authorization ? ovsoAuthorization : 0u) | (logger ? ovsoLogger : 0u) | (tls ? ovsoTLS : 0u);
}

TOVWebserverInfoBytes OVEncodeWebserverInfo(const TOVWebserverInfo& info) {
  // Zero-filling makes bytes that no field writes, including text tails, read back as zero.
  TOVWebserverInfoBytes b{};
  Put(b, L::DateTimeCreated, info.DateTimeCreated);
  Put(b, L::DateTimeLastWrite, info.DateTimeLastWrite);
  Put(b, L::DateTimeLastCommand, info.DateTimeLastCommand);
  Put(b, L::DateTimeLastError, info.DateTimeLastError);
  PutText(b, L::IP, L::kShortIP, info.IP);
  PutText(b, L::ExternalIP, L::kShortIP, info.ExternalIP);
  PutText(b, L::DocumentRoot, L::kShortPath, info.DocumentRoot);
  PutBool(b, L::UseIntegratedWebserver, info.UseIntegratedWebserver);
  Put(b, L::Port, info.Port);
  Put(b, L::CommandCount, info.CommandCount);
  Put(b, L::ErrorCount, info.ErrorCount);
  Put(b, L::BytesReceived, info.BytesReceived);
  Put(b, L::BytesSent, info.BytesSent);
  Put(b, L::DateTimeStarted, info.DateTimeStarted);
  Put(b, L::Options, info.Options);
  PutText(b, L::WebserverUsername, L::kShortName, info.WebserverUsername);
  PutText(b, L::WebserverPassword, L::kShortName, info.WebserverPassword);
  PutBool(b, L::WebserverLoginActive, info.WebserverLoginActive);
  PutBool(b, L::WebserverUseSSL, info.WebserverUseSSL);
  Put(b, L::WebserverEncoding, info.WebserverEncoding);
  PutText(b, L::Titel, L::kShortPath, info.Titel);
  PutText(b, L::Version, L::kShortPath, info.Version);
  PutText(b, L::Exename, L::kShortPath, info.Exename);
  PutText(b, L::Data, L::kShortPath, info.Data);
  PutText(b, L::DatabaseInifile, L::kShortPath, info.DatabaseInifile);
  PutText(b, L::Database, L::kShortPath, info.Database);
  PutText(b, L::ApiUrl, L::kShortPath, info.ApiUrl);
  PutText(b, L::APIKey, L::kShortPath, info.APIKey);
  PutBool(b, L::useApiKey, info.useApiKey);
  Put(b, L::PatchlevelApplication, info.PatchlevelApplication);
  Put(b, L::PatchlevelDatabase, info.PatchlevelDatabase);
  Put(b, L::REST_API_LEVEL, info.REST_API_LEVEL);
  Put(b, L::DateTimeExternalIPCheck, info.DateTimeExternalIPCheck);
  PutText(b, L::VersionAvailable, L::kShortVersion, info.VersionAvailable);
  Put(b, L::VersionDateAvailable, info.VersionDateAvailable);
  Put(b, L::VersionPLAvailable, info.VersionPLAvailable);
  return b;
}

// b must point to at least kOVWebserverInfoSize readable bytes, which is not checked here.
TOVWebserverInfo OVDecodeWebserverInfo(const unsigned char* b) {
  TOVWebserverInfo info;
  info.DateTimeCreated = Get<double>(b, L::DateTimeCreated);
  info.DateTimeLastWrite = Get<double>(b, L::DateTimeLastWrite);
  info.DateTimeLastCommand = Get<double>(b, L::DateTimeLastCommand);
  info.DateTimeLastError = Get<double>(b, L::DateTimeLastError);
  info.IP = GetText(b, L::IP, L::kShortIP);
  info.ExternalIP = GetText(b, L::ExternalIP, L::kShortIP);
  info.DocumentRoot = GetText(b, L::DocumentRoot, L::kShortPath);
  // Any non-zero byte decodes as true, not only the 1 that PutBool writes.
  info.UseIntegratedWebserver = b[L::UseIntegratedWebserver] != 0;
  info.Port = Get<std::int32_t>(b, L::Port);
  info.CommandCount = Get<std::int32_t>(b, L::CommandCount);
  info.ErrorCount = Get<std::int32_t>(b, L::ErrorCount);
  info.BytesReceived = Get<std::int32_t>(b, L::BytesReceived);
  info.BytesSent = Get<std::int32_t>(b, L::BytesSent);
  info.DateTimeStarted = Get<double>(b, L::DateTimeStarted);
  info.Options = Get<std::uint32_t>(b, L::Options);
  info.WebserverUsername = GetText(b, L::WebserverUsername, L::kShortName);
  info.WebserverPassword = GetText(b, L::WebserverPassword, L::kShortName);
  info.WebserverLoginActive = b[L::WebserverLoginActive] != 0;
  info.WebserverUseSSL = b[L::WebserverUseSSL] != 0;
  info.WebserverEncoding = Get<std::int32_t>(b, L::WebserverEncoding);
  info.Titel = GetText(b, L::Titel, L::kShortPath);
  info.Version = GetText(b, L::Version, L::kShortPath);
  info.Exename = GetText(b, L::Exename, L::kShortPath);
  info.Data = GetText(b, L::Data, L::kShortPath);
  info.DatabaseInifile = GetText(b, L::DatabaseInifile, L::kShortPath);
  info.Database = GetText(b, L::Database, L::kShortPath);
  info.ApiUrl = GetText(b, L::ApiUrl, L::kShortPath);
  info.APIKey = GetText(b, L::APIKey, L::kShortPath);
  info.useApiKey = b[L::useApiKey] != 0;
  info.PatchlevelApplication = Get<std::int32_t>(b, L::PatchlevelApplication);
  info.PatchlevelDatabase = Get<std::int32_t>(b, L::PatchlevelDatabase);
  info.REST_API_LEVEL = Get<std::int32_t>(b, L::REST_API_LEVEL);
  info.DateTimeExternalIPCheck = Get<double>(b, L::DateTimeExternalIPCheck);
  info.VersionAvailable = GetText(b, L::VersionAvailable, L::kShortVersion);
  info.VersionDateAvailable = Get<double>(b, L::VersionDateAvailable);
  info.VersionPLAvailable = Get<std::int32_t>(b, L::VersionPLAvailable);
  return info;
}

// The leading "/" is the form POSIX shm_open expects. The service name is inserted unchanged, so
// it must already pass ServiceNameError.
std::string OVStatusSharedMemoryName(std::string_view serviceName) {
  return "/OVMMFNotifyCloud" + std::string(serviceName);
}

std::string OVStatusLockName(std::string_view serviceName) {
  return "ovcloud.OVMMFNotifyCloud" + std::string(serviceName);
}

std::optional<int> OVRunningServiceProcess(std::string_view serviceName) {
  try {
    platform::os::NamedMutex lock(OVStatusLockName(serviceName), platform::os::NamedMutex::MachineFolder());
    if (lock.try_lock()) return std::nullopt;  // unlocked at once: the file goes with it
    // The lock is held by another process. Its recorded process id is returned, or 0 when none is
    // recorded, which still counts as running.
    return lock.recordedHolder().value_or(0);
  } catch (const std::exception&) {
    return std::nullopt;  // no lock folder: no service could have taken it either
  }
}
