// The status record's byte layout: every field at its offset, texts cut and converted, gaps zero.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <variant>

#include "common/OVStatusRecord.h"

namespace L = OVStatusRecordLayout;

namespace {

// A record with a distinct value in every field, so a field written to a neighbour's place shows.
TOVWebserverInfo DistinctRecord() {
  // Each field gets a value unlike its neighbours'. BytesSent is negative so a lost sign shows,
  // and Options sets all four low bits.
  TOVWebserverInfo r;
  r.DateTimeCreated = 46000.25;
  r.DateTimeLastWrite = 46000.5;
  r.DateTimeLastCommand = 46001.125;
  r.DateTimeLastError = 46002.75;
  r.IP = "192.168.10.20";
  r.ExternalIP = "203.0.113.7";
  r.DocumentRoot = "/opt/ov/www";
  r.UseIntegratedWebserver = true;
  r.Port = 9001;
  r.CommandCount = 1002;
  r.ErrorCount = 1003;
  r.BytesReceived = 1004;
  r.BytesSent = -1005;
  r.DateTimeStarted = 45999.0625;
  r.Options = 0x0F;
  r.WebserverUsername = "webuser";
  r.WebserverPassword = "webpass";
  r.WebserverLoginActive = true;
  r.WebserverUseSSL = true;
  r.WebserverEncoding = 1006;
  r.Titel = "Titel";
  r.Version = "1.0.0.0";
  r.Exename = "/opt/ov/OVCloudService";
  r.Data = "Data";
  r.DatabaseInifile = "/opt/ov/ovcloudservice.ini";
  r.Database = "MYSQL; Server=db";
  r.ApiUrl = "https://example.invalid/api";
  r.APIKey = "key-1234";
  r.useApiKey = true;
  r.PatchlevelApplication = 89;
  r.PatchlevelDatabase = 1007;
  r.REST_API_LEVEL = 1;
  r.DateTimeExternalIPCheck = 46003.5;
  r.VersionAvailable = "2.5.1.100";
  r.VersionDateAvailable = 45650.0;
  r.VersionPLAvailable = 1008;
  return r;
}

// memcpy reads the 8 bytes without needing the offset to be aligned, in the host's byte order.
double DoubleAt(const TOVWebserverInfoBytes& b, std::size_t offset) {
  double value;
  std::memcpy(&value, b.data() + offset, 8);
  return value;
}

std::int32_t IntAt(const TOVWebserverInfoBytes& b, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, b.data() + offset, 4);
  return value;
}

std::string TextAt(const TOVWebserverInfoBytes& b, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(b.data() + offset + 1), b[offset]);
}

// The kind of value held in expected decides how the field's bytes are read back.
struct Field {
  const char* name;
  std::size_t offset;
  std::size_t size;
  std::variant<double, std::int32_t, bool, std::string> expected;
};

}  // namespace

TEST(StatusRecord, EveryFieldLiesAtItsOffset) {
  TOVWebserverInfoBytes b = OVEncodeWebserverInfo(DistinctRecord());
  // 2568 bytes for the whole record, padding at the end included.
  ASSERT_EQ(b.size(), 2568u);
  // A text field's size is one length byte plus its room: 21 holds 20 characters, 41 holds 40, and
  // 256 holds 255.
  const std::vector<Field> fields = {
      {"DateTimeCreated", 0, 8, 46000.25},
      {"DateTimeLastWrite", 8, 8, 46000.5},
      {"DateTimeLastCommand", 16, 8, 46001.125},
      {"DateTimeLastError", 24, 8, 46002.75},
      {"IP", 32, 21, std::string("192.168.10.20")},
      {"ExternalIP", 53, 21, std::string("203.0.113.7")},
      {"DocumentRoot", 74, 256, std::string("/opt/ov/www")},
      {"UseIntegratedWebserver", 330, 1, true},
      {"Port", 332, 4, 9001},
      {"CommandCount", 336, 4, 1002},
      {"ErrorCount", 340, 4, 1003},
      {"BytesReceived", 344, 4, 1004},
      {"BytesSent", 348, 4, -1005},
      {"DateTimeStarted", 352, 8, 45999.0625},
      {"Options", 360, 4, 15},
      {"WebserverUsername", 364, 41, std::string("webuser")},
      {"WebserverPassword", 405, 41, std::string("webpass")},
      {"WebserverLoginActive", 446, 1, true},
      {"WebserverUseSSL", 447, 1, true},
      {"WebserverEncoding", 448, 4, 1006},
      {"Titel", 452, 256, std::string("Titel")},
      {"Version", 708, 256, std::string("1.0.0.0")},
      {"Exename", 964, 256, std::string("/opt/ov/OVCloudService")},
      {"Data", 1220, 256, std::string("Data")},
      {"DatabaseInifile", 1476, 256, std::string("/opt/ov/ovcloudservice.ini")},
      {"Database", 1732, 256, std::string("MYSQL; Server=db")},
      {"ApiUrl", 1988, 256, std::string("https://example.invalid/api")},
      {"APIKey", 2244, 256, std::string("key-1234")},
      {"useApiKey", 2500, 1, true},
      {"PatchlevelApplication", 2504, 4, 89},
      {"PatchlevelDatabase", 2508, 4, 1007},
      {"REST_API_LEVEL", 2512, 4, 1},
      {"DateTimeExternalIPCheck", 2520, 8, 46003.5},
      {"VersionAvailable", 2528, 21, std::string("2.5.1.100")},
      {"VersionDateAvailable", 2552, 8, 45650.0},
      {"VersionPLAvailable", 2560, 4, 1008},
  };
  // Every byte a field claims goes into this set. A byte claimed twice means overlapping fields,
  // and bytes never claimed are padding.
  std::set<std::size_t> covered;
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    if (auto* d = std::get_if<double>(&f.expected)) {
      EXPECT_EQ(DoubleAt(b, f.offset), *d);
    }
    if (auto* i = std::get_if<std::int32_t>(&f.expected)) {
      EXPECT_EQ(IntAt(b, f.offset), *i);
    }
    if (auto* flag = std::get_if<bool>(&f.expected)) {
      EXPECT_EQ(b[f.offset], *flag ? 1 : 0);
    }
    if (auto* s = std::get_if<std::string>(&f.expected)) {
      EXPECT_EQ(TextAt(b, f.offset), *s);
      // Bytes after the text up to the end of its field must be zero.
      for (std::size_t i = f.offset + 1 + s->size(); i < f.offset + f.size; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
    }
    for (std::size_t i = f.offset; i < f.offset + f.size; ++i) {
      EXPECT_TRUE(covered.insert(i).second) << "byte " << i << " belongs to two fields";
    }
  }
  // Whatever no field covers is padding, and padding is zero: 331, 2501-2503, 2516-2519, 2549-2551, 2564-2567.
  std::vector<std::size_t> padding;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (!covered.count(i)) {
      padding.push_back(i);
      EXPECT_EQ(b[i], 0) << "padding byte " << i;
    }
  }
  // Each gap brings the next value to an aligned offset: 332 and 2504 are multiples of 4, 2520 and
  // 2552 are multiples of 8, and the tail pads the record to 2568, which is also a multiple of 8.
  EXPECT_EQ(padding, (std::vector<std::size_t>{331, 2501, 2502, 2503, 2516, 2517, 2518, 2519, 2549, 2550, 2551, 2564,
                                               2565, 2566, 2567}));
}

TEST(StatusRecord, DecodeGivesBackWhatWasEncoded) {
  TOVWebserverInfo in = DistinctRecord();
  // Every one of these characters exists in Windows-1252, so the document root converts there and
  // back without loss.
  in.DocumentRoot = "/srv/Bücher/äöü ß €";
  TOVWebserverInfoBytes b = OVEncodeWebserverInfo(in);
  TOVWebserverInfo out = OVDecodeWebserverInfo(b.data());
  // Re-encoding the decoded record must give the same bytes, padding included.
  EXPECT_EQ(OVEncodeWebserverInfo(out), b);
  EXPECT_EQ(out.DocumentRoot, in.DocumentRoot);
  EXPECT_EQ(out.BytesSent, -1005);
  EXPECT_EQ(out.VersionAvailable, "2.5.1.100");
  EXPECT_TRUE(out.WebserverUseSSL);
}

TEST(StatusRecord, TextsAreWindows1252AndCutToTheirField) {
  TOVWebserverInfo r;
  r.IP = "10.0.0.1\r\n10.0.0.2\r\n10.0.0.3";  // two addresses and a bit, cut at 20 characters
  r.DocumentRoot = std::string(300, 'd');
  r.Titel = "Mär €";
  r.Data = "Ω";                                       // no counterpart in Windows-1252
  r.VersionAvailable = std::string(18, '9') + "äää";  // 21 characters, cut after the second "ä"
  r.Exename = std::string(254, 'x') + "äb";           // the cut falls between two bytes of UTF-8
  TOVWebserverInfoBytes b = OVEncodeWebserverInfo(r);

  // Twenty characters fit, so the third address is dropped and the second ends right after its
  // "\r\n".
  EXPECT_EQ(b[L::IP], 20);
  EXPECT_EQ(TextAt(b, L::IP), std::string("10.0.0.1\r\n10.0.0.2\r\n").substr(0, 20));
  // 300 characters are cut to 255. The length byte plus 255 characters end at byte 329, just
  // before the flag at 330.
  EXPECT_EQ(b[L::DocumentRoot], 255);
  EXPECT_EQ(TextAt(b, L::DocumentRoot), std::string(255, 'd'));
  EXPECT_EQ(b[L::UseIntegratedWebserver], 0) << "a full text must not run into the next field";
  // "ä" becomes 0xE4 and "€" becomes 0x80.
  EXPECT_EQ(TextAt(b, L::Titel), "M\xE4r \x80");
  EXPECT_EQ(TextAt(b, L::Data), "?");
  // 18 nines and three "ä" make 21 characters. The cut to 20 keeps two "ä" as single bytes.
  EXPECT_EQ(TextAt(b, L::VersionAvailable), std::string(18, '9') + "\xE4\xE4");
  // These are the padding bytes after VersionAvailable, which ends at 2548.
  for (std::size_t i = 2549; i < 2552; ++i) EXPECT_EQ(b[i], 0);
  // The cut counts converted characters, not UTF-8 bytes. 254 x's plus "ä" is 255 characters, so
  // "ä" is kept whole and only "b" is dropped.
  EXPECT_EQ(TextAt(b, L::Exename), std::string(254, 'x') + "\xE4");
}

TEST(StatusRecord, DecodingToleratesBadLengthsAndUndefinedBytes) {
  // All bytes start at zero, so every field decodes as empty or zero except those set below.
  TOVWebserverInfoBytes b{};
  // A length of 200 is read as the field's 20.
  b[L::IP] = 200;  // longer than the field: read as 20 characters
  std::memset(b.data() + L::IP + 1, 'a', 20);
  b[L::Titel] = 3;
  b[L::Titel + 1] = 0xE4;
  b[L::Titel + 2] = 0x81;  // no character in Windows-1252
  b[L::Titel + 3] = 0x80;
  TOVWebserverInfo r = OVDecodeWebserverInfo(b.data());
  EXPECT_EQ(r.IP, std::string(20, 'a'));
  // 0xE4 decodes to "ä", 0x81 to "?", and 0x80 to "€".
  EXPECT_EQ(r.Titel, "ä?€");
}

// The compression bit (1) is always set.
TEST(StatusRecord, OptionsBits) {
  // Bit 1 is always set, 2 is authorization, 4 is logger and 8 is TLS. For example, authorization
  // with TLS gives 1 + 2 + 8 = 11.
  struct Row {
    bool authorization, logger, tls;
    std::uint32_t expected;
  };
  const Row rows[] = {
      {false, false, false, 1}, {true, false, false, 3}, {false, true, false, 5},
      {false, false, true, 9},  {true, true, true, 15},  {true, false, true, 11},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(OVStatusOptions(row.authorization, row.logger, row.tls), row.expected)
        << row.authorization << row.logger << row.tls;
  }
}

TEST(StatusRecord, SharedMemoryNameFollowsTheServiceName) {
  // The name is "/" and a fixed prefix, followed by the service name unchanged.
  EXPECT_EQ(OVStatusSharedMemoryName("OVCloudServer"), "/OVMMFNotifyCloudOVCloudServer");
  EXPECT_EQ(OVStatusSharedMemoryName("Second"), "/OVMMFNotifyCloudSecond");
}
