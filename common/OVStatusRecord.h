// The status record TOVWebserverInfo that the running service publishes in shared memory and the
// configuration program reads: 2568 bytes in a fixed layout that both programs encode and decode here.
//
// Layout: little-endian, every field at its natural alignment (4-byte integers on multiples of 4, 8-byte
// date-times on multiples of 8) with zero bytes in the gaps; not packed. A date-time is an IEEE 754
// double of days since 1899-12-30 (local time; 0 = not set). A short text [N] takes N+1 bytes: a length
// byte (0..N), then N bytes of Windows-1252 characters, zero after the text. A Boolean is one byte, 0 or 1.
// The offsets are spelled out (OVStatusRecordLayout) instead of taken from a C++ struct, because the
// compiler's layout is not the format: on 32-bit x86 a double inside a struct is only 4-aligned.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kOVWebserverInfoSize = 2568;
using TOVWebserverInfoBytes = std::array<unsigned char, kOVWebserverInfoSize>;

// The decoded record. Texts are UTF-8 here; the codec converts them to and from Windows-1252.
struct TOVWebserverInfo {
  double DateTimeCreated = 0;
  double DateTimeLastWrite = 0;
  double DateTimeLastCommand = 0;
  double DateTimeLastError = 0;
  std::string IP;            // [20]
  std::string ExternalIP;    // [20]
  std::string DocumentRoot;  // [255]
  bool UseIntegratedWebserver = false;
  std::int32_t Port = 0;
  // The counters are 32-bit as the format has them: they wrap to negative values after 2^31 (2 GiB of
  // traffic for the byte counters). Readers must expect that after a long uptime.
  std::int32_t CommandCount = 0;
  std::int32_t ErrorCount = 0;
  std::int32_t BytesReceived = 0;
  std::int32_t BytesSent = 0;
  double DateTimeStarted = 0;
  std::uint32_t Options = 0;      // TOVStatusOption bits
  std::string WebserverUsername;  // [40]
  std::string WebserverPassword;  // [40]
  bool WebserverLoginActive = false;
  bool WebserverUseSSL = false;
  std::int32_t WebserverEncoding = 0;
  std::string Titel;            // [255]
  std::string Version;          // [255]
  std::string Exename;          // [255]
  std::string Data;             // [255]
  std::string DatabaseInifile;  // [255]
  std::string Database;         // [255]
  std::string ApiUrl;           // [255]
  std::string APIKey;           // [255]
  bool useApiKey = false;
  std::int32_t PatchlevelApplication = 0;
  std::int32_t PatchlevelDatabase = 0;
  std::int32_t REST_API_LEVEL = 0;
  double DateTimeExternalIPCheck = 0;
  std::string VersionAvailable;  // [20]
  double VersionDateAvailable = 0;
  std::int32_t VersionPLAvailable = 0;
};

// Bits of Options.
enum TOVStatusOption : std::uint32_t {
  ovsoCompression = 1,
  ovsoAuthorization = 2,  // logins required
  ovsoLogger = 4,
  ovsoTLS = 8,
};
// The options as the record states them: the compression bit always set (the record says what the service
// offers, not what a setting chose), then logins required, logging and TLS.
std::uint32_t OVStatusOptions(bool authorization, bool logger, bool tls);

// Byte offsets of the fields and the capacity (N) of the short texts.
namespace OVStatusRecordLayout {
inline constexpr std::size_t DateTimeCreated = 0, DateTimeLastWrite = 8, DateTimeLastCommand = 16,
                             DateTimeLastError = 24, IP = 32, ExternalIP = 53, DocumentRoot = 74,
                             UseIntegratedWebserver = 330, Port = 332, CommandCount = 336, ErrorCount = 340,
                             BytesReceived = 344, BytesSent = 348, DateTimeStarted = 352, Options = 360,
                             WebserverUsername = 364, WebserverPassword = 405, WebserverLoginActive = 446,
                             WebserverUseSSL = 447, WebserverEncoding = 448, Titel = 452, Version = 708, Exename = 964,
                             Data = 1220, DatabaseInifile = 1476, Database = 1732, ApiUrl = 1988, APIKey = 2244,
                             useApiKey = 2500, PatchlevelApplication = 2504, PatchlevelDatabase = 2508,
                             REST_API_LEVEL = 2512, DateTimeExternalIPCheck = 2520, VersionAvailable = 2528,
                             VersionDateAvailable = 2552, VersionPLAvailable = 2560;
inline constexpr std::size_t kShortIP = 20, kShortName = 40, kShortPath = 255, kShortVersion = 20;
}  // namespace OVStatusRecordLayout

// Encodes from an all-zero record; texts longer than their field are cut to its capacity in characters.
// Characters without a Windows-1252 code become "?".
TOVWebserverInfoBytes OVEncodeWebserverInfo(const TOVWebserverInfo& info);
// Decodes 2568 bytes. A length byte larger than the field's capacity is read as the capacity; bytes
// without a character in Windows-1252 become "?".
TOVWebserverInfo OVDecodeWebserverInfo(const unsigned char* bytes);

// UTF-8 to Windows-1252 and back ("?" for what has no counterpart; invalid UTF-8 bytes too).
std::string OVUtf8ToCp1252(std::string_view utf8);
std::string OVCp1252ToUtf8(std::string_view cp1252);

// The shared-memory name of a service's record: "/OVMMFNotifyCloud" + service name.
std::string OVStatusSharedMemoryName(std::string_view serviceName);

// The name of the lock file (without ".lock", in the lock folder of the whole machine) that the service publishing
// a record holds from its start until it stops.
std::string OVStatusLockName(std::string_view serviceName);

// Whether a service of that name runs on this machine, under any account: its lock (OVStatusLockName) is held. The
// process id its holder recorded, 0 when it recorded none; nothing when no service of that name runs.
std::optional<int> OVRunningServiceProcess(std::string_view serviceName);
