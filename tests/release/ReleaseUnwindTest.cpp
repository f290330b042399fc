// Exceptions of an optimised build reach their handlers: the unwinder finds every function's entry in the
// program's lookup table (.eh_frame_hdr), also for the parts GCC moves out of a function as unlikely.
#include <gtest/gtest.h>

#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

namespace {

using platform::db::DbError;

std::unique_ptr<platform::db::Connection> MemoryDatabase() {
  platform::db::ConnectionDefinition definition;
  definition.name = "RELEASE_CHECK";
  definition.driver = "SQLITE";
  definition.database = ":memory:";
  return platform::db::connect(definition);
}

// The statements fail while they are prepared and bound: the paths an optimiser moves out of line.
TEST(ReleaseBuild, DatabaseErrorsReachTheirHandler) {
  const auto db = MemoryDatabase();
  db->execute("create table t (n int)");
  for (const char* sql : {"select * from no_such_table", "select n from t where n = :A", "select 1; select 2",
                          "insert into t values (1, 2)"}) {
    try {
      db->open(sql);
      ADD_FAILURE() << "no error for: " << sql;
    } catch (const DbError& error) {
      EXPECT_FALSE(std::string(error.what()).empty()) << sql;
    }
  }
  EXPECT_EQ(db->count("select * from t"), 0);
}

// ---- The program's own unwind lookup table ----

// A DWARF pointer of the given encoding (absolute or relative to its own place, or to `dataBase`).
std::uintptr_t ReadEncoded(const std::uint8_t*& p, std::uint8_t encoding, std::uintptr_t dataBase) {
  const std::uintptr_t place = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t value = 0;
  switch (encoding & 0x0f) {
    case 0x00:
      std::memcpy(&value, p, sizeof value);
      p += sizeof value;
      break;  // absptr
    case 0x03: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      value = v;
      p += 4;
      break;
    }  // udata4
    case 0x0b: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      value = static_cast<std::uintptr_t>(v);
      p += 4;
      break;
    }
    case 0x04:
    case 0x0c:
      std::memcpy(&value, p, 8);
      p += 8;
      break;  // (s)data8
    default: throw std::runtime_error("unexpected pointer encoding " + std::to_string(encoding));
  }
  switch (encoding & 0x70) {
    case 0x00: return value;
    case 0x10: return place + value;
    case 0x30: return dataBase + value;
    default: throw std::runtime_error("unexpected pointer base " + std::to_string(encoding));
  }
}

std::uint64_t ReadUleb(const std::uint8_t*& p) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = *p++;
    value |= std::uint64_t(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return value;
  }
}

// The encoding of the code addresses in the FDEs of a CIE ("zR" augmentation data), absptr without one.
std::uint8_t FdePointerEncoding(const std::uint8_t* cie) {
  const std::uint8_t* p = cie + 4 + 4 + 1;  // length, CIE id, version
  const char* augmentation = reinterpret_cast<const char*>(p);
  p += std::strlen(augmentation) + 1;
  ReadUleb(p);            // code alignment
  while (*p++ & 0x80) {}  // data alignment (SLEB128)
  ReadUleb(p);            // return address register (version 3 and later; one byte in version 1 is below 0x80)
  if (augmentation[0] != 'z') return 0x00;
  ReadUleb(p);  // augmentation data length
  for (const char* a = augmentation + 1; *a; ++a) {
    if (*a == 'R') return *p;
    if (*a == 'L')
      ++p;
    else if (*a == 'P') {
      const std::uint8_t personalityEncoding = *p++;
      ReadEncoded(p, personalityEncoding, 0);
    }
  }
  return 0x00;
}

struct TableEntry {
  std::uintptr_t start;
  std::uintptr_t length;
};

// The entries of the main program's .eh_frame_hdr: each function's start and the length its FDE covers.
std::vector<TableEntry> ProgramUnwindTable() {
  const std::uint8_t* header = nullptr;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_GNU_EH_FRAME) {
            *static_cast<const std::uint8_t**>(found) =
                reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1;  // the first object is the program itself
          }
        return 1;
      },
      &header);
  if (!header) throw std::runtime_error("the program has no PT_GNU_EH_FRAME segment");
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(header);
  if (header[0] != 1 || header[3] != 0x3b) throw std::runtime_error("unexpected .eh_frame_hdr table encoding");
  const std::uint8_t* p = header + 4;
  ReadEncoded(p, header[1], base);  // the .eh_frame section
  const std::uintptr_t count = ReadEncoded(p, header[2], base);
  std::vector<TableEntry> entries;
  for (std::uintptr_t i = 0; i < count; ++i) {
    const std::uintptr_t start = ReadEncoded(p, 0x3b, base);
    const auto* fde = reinterpret_cast<const std::uint8_t*>(ReadEncoded(p, 0x3b, base));
    std::uint32_t cieOffset;
    std::memcpy(&cieOffset, fde + 4, 4);
    const std::uint8_t encoding = FdePointerEncoding(fde + 4 - cieOffset);
    const std::uint8_t* q = fde + 8;
    const std::uintptr_t begin = ReadEncoded(q, encoding, base);
    const std::uintptr_t length = ReadEncoded(q, encoding & 0x0f, base);
    EXPECT_EQ(begin, start) << "table entry " << i << " names another function than its FDE";
    entries.push_back({start, length});
  }
  return entries;
}

// The linker keeps one entry per address. Should it keep an empty one (an unlikely part the compiler left
// empty) where a real part begins at the same address, an exception thrown there finds no handler.
TEST(ReleaseBuild, EveryUnwindTableEntryCoversCode) {
  const std::vector<TableEntry> entries = ProgramUnwindTable();
  ASSERT_GT(entries.size(), 100u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_GT(entries[i].length, 0u) << "entry " << i << " at " << reinterpret_cast<const void*>(entries[i].start)
                                     << " covers no code";
    if (i > 0) {
      EXPECT_LT(entries[i - 1].start, entries[i].start) << "table out of order at entry " << i;
    }
  }
}

}  // namespace
