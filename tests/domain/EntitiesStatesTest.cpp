// The rule of open projects in its two forms, the C++ test and the statement condition, agrees state by state.
#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "server/domain/Entities.States.h"

namespace {

TEST(ProjectStates, OpenForRecordingInCodeAndInStatements) {
  struct Case {
    int state;
    bool open;
  };
  const std::vector<Case> cases = {{-1, false}, {0, true},   {1, false},  {6, false},   {99, false},
                                   {100, true}, {105, true}, {109, true}, {110, false}, {200, false}};
  platform::db::ConnectionDefinition definition;
  definition.name = "STATES";
  definition.driver = "SQLITE";
  definition.database = ":memory:";
  const auto db = platform::db::connect(definition);
  db->execute("create table projects (state int, timeaccount int)");
  for (const Case& c : cases) {
    EXPECT_EQ(OVIsProjectStateOpen(c.state), c.open) << c.state;
    for (int timeaccount : {0, 1})
      db->execute("insert into projects values (:S, :T)", {{"S", c.state}, {"T", timeaccount}});
  }
  for (const Case& c : cases) {
    const platform::db::Params state{{"S", c.state}};
    EXPECT_EQ(db->count("select * from projects p where p.state = :S and " + OVSQLProjectIsOpen(), state),
              c.open ? 2 : 0)
        << c.state;
    EXPECT_EQ(db->count("select * from projects p where p.state = :S and " + OVSQLProjectCanStart(), state),
              c.open ? 1 : 0)
        << c.state;
  }
}

}  // namespace
