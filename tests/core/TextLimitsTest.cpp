// The bounds of stored texts: which column of which write a parameter fills, the bound of each kind of column, and
// the refusal of a longer text on the data module's connection before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/ConnectionPool.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVTextLimits.h"

namespace {

std::vector<std::pair<std::string, std::string>> Pairs(const TOVWrittenColumns& written) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& c : written.columns) pairs.emplace_back(c.column, c.parameter);
  return pairs;
}

// "x" repeated.
std::string Text(std::size_t characters, const std::string& one = "x") {
  std::string text;
  for (std::size_t i = 0; i < characters; ++i) text += one;
  return text;
}

}  // namespace

TEST(TextLimits, TheColumnsOfAWriteAreThoseItsPlainParametersFill) {
  using P = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* sql;
    const char* table;
    P pairs;
  };
  const Case cases[] = {
      {"INSERT INTO notes (note_nr, subject, text) VALUES (:NEW_NOTE_NR, :NEW_SUBJECT, :NEW_TEXT)", "notes",
       P{{"note_nr", "NEW_NOTE_NR"}, {"subject", "NEW_SUBJECT"}, {"text", "NEW_TEXT"}}},
      // Expressions, literals and macros are no plain parameter; quoted names and the identifier escape are names.
      {"insert into {id system} (\"settings\", lastchange, n) values (:S, { NOW() }, coalesce(:N, 0))", "system",
       P{{"settings", "S"}}},
      {"UPDATE times SET comment = :NEW_COMMENT, minutesneeded = minutesneeded + :M, t.location=:LOC "
       "WHERE times_nr = :OLD_TIMES_NR and comment = :X",
       "times", P{{"comment", "NEW_COMMENT"}, {"location", "LOC"}}},
      {"update top (1) todo set text = :T, x = (select max(a) from b where c = :C) where todo_nr = :K", "todo",
       P{{"text", "T"}}},
      {"update `clients` set clientname = ':NOT_A_PARAMETER', comment = :C", "clients", P{{"comment", "C"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto written = OVWrittenColumns(c.sql);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->table, c.table);
    EXPECT_EQ(Pairs(*written), c.pairs);
  }
  for (const char* other : {"select comment from times where comment = :C", "delete from times where x = :X",
                            "insert into times (a, b) values (:A)", "insert into times (a) select a from b"}) {
    EXPECT_FALSE(OVWrittenColumns(other).has_value() && !OVWrittenColumns(other)->columns.empty()) << other;
  }
}

TEST(TextLimits, ShortTextsHoldTheirDeclaredSizeMemosTheMemoBoundAndKeysAGuid) {
  EXPECT_EQ(OVTextMaxLength("clients", "clientname"), 200u);
  EXPECT_EQ(OVTextMaxLength("TIMES", "Location"), 255u);
  EXPECT_EQ(OVTextMaxLength("times", "comment"), kOVMemoMaxLength);
  EXPECT_EQ(OVTextMaxLength("notes", "text"), kOVMemoMaxLength);
  EXPECT_EQ(OVTextMaxLength("times", "project_nr"), 38u);
  EXPECT_EQ(OVTextMaxLength("times", "minutesneeded"), std::nullopt);
  EXPECT_EQ(OVTextMaxLength("times", "no_such_column"), std::nullopt);
  EXPECT_EQ(OVTextMaxLength("no_such_table", "comment"), std::nullopt);
}

TEST(TextLimits, ATextLongerThanItsColumnIsRefusedNamingTheFieldAndTheBound) {
  const std::string sql = "update times set location = :L, comment = :C where times_nr = :K";
  const std::string umlauts = Text(255, "ü");  // 510 bytes, 255 characters: as many as the column holds
  EXPECT_NO_THROW(OVCheckWrittenTexts(sql, {{"L", umlauts}, {"C", Text(kOVMemoMaxLength)}, {"K", "x"}}));
  EXPECT_NO_THROW(OVCheckWrittenTexts(sql, {{"L", platform::db::Value::null()}, {"C", 5}}));
  struct Case {
    platform::db::Params params;
    std::string message;
  };
  const Case cases[] = {
      {{{"L", umlauts + "e"}, {"C", "ok"}}, "Field \"location\" is too long: at most 255 characters (256 given)"},
      {{{"L", "ok"}, {"C", Text(kOVMemoMaxLength + 1)}},
       "Field \"comment\" is too long: at most 1000000 characters (1000001 given)"},
  };
  for (const Case& c : cases) {
    try {
      OVCheckWrittenTexts(sql, c.params);
      ADD_FAILURE() << "not refused: " << c.message;
    } catch (const EServiceInvalidParameter& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(TextLimits, TheDataModulesConnectionRefusesALongTextAndWritesNothing) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ovtextlimits_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string ini = (folder / "ovcloudservice.ini").string();
  std::ofstream(ini) << "[database]\nDriverID=SQLITE\nDatabase=data.sqlite\n";
  std::ofstream(folder / "data.sqlite");  // the service's connections open a database, never make one
  OVDBSetupConnectionDef(ini);
  {
    TdmMain dm;
    platform::db::Connection& connection = dm.Connection();
    connection.execute("create table times (times_nr varchar(38), comment text)");
    connection.execute("insert into times (times_nr, comment) values ('a', 'kept')");
    EXPECT_THROW(
        connection.execute("update times set comment = :C where times_nr = 'a'", {{"C", Text(kOVMemoMaxLength + 1)}}),
        EServiceInvalidParameter);
    EXPECT_THROW(
        connection.execute("insert into times (times_nr, comment) values (:K, :C)", {{"K", Text(39)}, {"C", "new"}}),
        EServiceInvalidParameter);
    EXPECT_EQ(connection.open("select count(*) from times").value(0).asInt(), 1);
    EXPECT_EQ(connection.open("select comment from times").value(0).asText(), "kept");
  }
  platform::db::ConnectionPool::instance().removeDefinition(kOVConnectionDefName);
  std::filesystem::remove_all(folder);
}
