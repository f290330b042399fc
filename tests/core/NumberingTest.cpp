// Next numbers (also under concurrent callers), display names and the booking checks, on SQLite and MariaDB.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "db/DatabaseSetup.h"
#include "platform/db/Error.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/TestDatabase.h"

namespace numbering_test {

using ovdbtest::Backend;
using platform::db::Params;

const std::string kMarker = "{11111111-1111-1111-1111-111111111111}";

std::string Key(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "{B0000000-0000-4000-8000-%012d}", n);
  return text;
}

class Numbering : public ovtest::DatabaseTest {
 protected:
  void AddTask(int number, int templateFlag) {
    db_->execute("insert into todo (todo_nr, project_nr, text, todonumber, istemplate) values (:k, :p, 't', :n, :i)",
                 {{"k", Key(number + 1000 * templateFlag)}, {"p", kMarker}, {"n", number}, {"i", templateFlag}});
  }
};

TEST_P(Numbering, NextNumbersCountLiveRealRows) {
  db_->execute("delete from todo");
  db_->execute("delete from clients");
  EXPECT_EQ(OVGetNextTodoNumber(*db_), 0);
  AddTask(50, 1);  // templates take no part
  EXPECT_EQ(OVGetNextTodoNumber(*db_), 0);
  AddTask(7, 0);
  EXPECT_EQ(OVGetNextTodoNumber(*db_), 8);
  db_->execute("update todo set storniert = '2024-01-01 00:00:00' where todonumber = 7");
  EXPECT_EQ(OVGetNextTodoNumber(*db_), 8);  // deleted tasks keep their numbers

  EXPECT_EQ(OVGetNextClientId(*db_), 0);
  db_->execute("insert into clients (client_nr, clientname, clientid) values (:a, 'a', 4), (:b, 'b', 9)",
               {{"a", Key(1)}, {"b", Key(2)}});
  EXPECT_EQ(OVGetNextClientId(*db_), 10);
  db_->execute("update clients set storniert = '2024-01-01 00:00:00' where clientid = 9");
  EXPECT_EQ(OVGetNextClientId(*db_), 5);

  const std::string parent = Key(100);
  EXPECT_EQ(OVGetNextSubprojectOrder(*db_, parent), 0);
  db_->execute(
      "insert into projects (project_nr, parent_project_nr, projectname, subprojectorder) values "
      "(:a, :p, 'a', 3), (:b, :p, 'b', 5)",
      {{"a", Key(101)}, {"b", Key(102)}, {"p", parent}});
  EXPECT_EQ(OVGetNextSubprojectOrder(*db_, parent), 6);
}

TEST_P(Numbering, UnsetParentNeedsNoStatement) {
  // A connection to a database without tables: any statement would fail.
  ovdbtest::TestDatabase empty(GetParam());
  auto bare = empty.connect();
  EXPECT_EQ(OVGetNextSubprojectOrder(*bare, kMarker), 0);
  EXPECT_EQ(OVGetNextSubprojectOrder(*bare, ""), 0);
  EXPECT_THROW(OVCheckProjectAssignedToUser(*bare, "", Key(1)), EServiceMissing);
  EXPECT_EQ(OVDBGetClientname(*bare, kMarker), "");
}

TEST_P(Numbering, ConcurrentCallersNeverShareANumber) {
  constexpr int kThreads = 6;
  constexpr int kPerThread = 15;
  std::mutex mutex;
  std::vector<int> numbers;
  std::vector<std::string> errors;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        auto connection = database_->connect();
        for (int i = 0; i < kPerThread; ++i) {
          platform::db::Transaction transaction(*connection);
          const int number = OVGetNextTodoNumber(*connection);
          connection->execute("insert into todo (todo_nr, project_nr, text, todonumber) values (:k, :p, 't', :n)",
                              {{"k", Key(10000 + t * 100 + i)}, {"p", kMarker}, {"n", number}});
          transaction.commit();
          std::lock_guard lock(mutex);
          numbers.push_back(number);
        }
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        errors.push_back(e.what());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(errors.empty()) << errors.front();
  const std::set<int> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), numbers.size());
  EXPECT_EQ(*distinct.rbegin() - *distinct.begin() + 1, kThreads * kPerThread);
}

TEST_P(Numbering, DisplayNames) {
  db_->execute("insert into clients (client_nr, clientname) values (:c, 'Müller GmbH'), (:e, '')",
               {{"c", Key(1)}, {"e", Key(2)}});
  db_->execute(
      "insert into projects (project_nr, client_nr, parent_project_nr, projectname) values "
      "(:main, :c, :main, 'Webportal'), (:sub, :c, :main, 'Umsetzung'), (:same, :c, :main2, 'Webportal'), "
      "(:main2, :c, :main2, 'Webportal'), (:lonely, :e, :lonely, 'Allein')",
      {{"main", Key(10)},
       {"sub", Key(11)},
       {"same", Key(12)},
       {"main2", Key(13)},
       {"lonely", Key(14)},
       {"c", Key(1)},
       {"e", Key(2)}});
  db_->execute("insert into todo (todo_nr, project_nr, text) values (:t, :p, 'Tests schreiben'), (:o, :x, 'Ohne')",
               {{"t", Key(20)}, {"p", Key(11)}, {"o", Key(21)}, {"x", Key(99)}});
  db_->execute("insert into users (user_nr, firstname, lastname) values (:a, 'Anna', 'Admin'), (:b, '', 'Solo')",
               {{"a", Key(30)}, {"b", Key(31)}});
  db_->execute("update clients set storniert = '2024-01-01 00:00:00' where client_nr = :c", {{"c", Key(1)}});

  const std::vector<std::pair<std::string, std::string>> cases = {
      {OVDBGetClientname(*db_, Key(1)), "Müller GmbH"},  // deleted rows still have names
      {OVDBGetClientname(*db_, Key(98)), Key(98)},
      {OVDBGetClientname(*db_, ""), ""},
      {OVDBGetProjectFullname(*db_, Key(10)), "Müller GmbH -> Webportal"},  // its own parent
      {OVDBGetProjectFullname(*db_, Key(11)), "Müller GmbH -> Webportal -> Umsetzung"},
      {OVDBGetProjectFullname(*db_, Key(12)), "Müller GmbH -> Webportal"},  // same name as its main project
      {OVDBGetProjectFullname(*db_, Key(14)), "Allein"},                    // empty client name
      {OVDBGetProjectFullname(*db_, Key(97)), Key(97)},
      {OVDBGetTaskFullname(*db_, Key(20)), "Müller GmbH -> Webportal -> Umsetzung -> Tests schreiben"},
      {OVDBGetTaskFullname(*db_, Key(21)), "Ohne"},
      {OVDBGetTaskFullname(*db_, Key(96)), Key(96)},
      {OVDBGetUserFullname(*db_, Key(30)), "Anna Admin"},
      {OVDBGetUserFullname(*db_, Key(31)), "Solo"},
      {OVDBGetUserFullname(*db_, kMarker), ""},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST_P(Numbering, BookingChecks) {
  db_->execute(
      "insert into projects (project_nr, parent_project_nr, projectname, timeaccount) values "
      "(:open, :open, 'a', 1), (:closed, :closed, 'b', 0)",
      {{"open", Key(1)}, {"closed", Key(2)}});
  db_->execute("insert into userprojects (userproject_nr, user_nr, project_nr) values (:k, :u, :p)",
               {{"k", Key(3)}, {"u", Key(4)}, {"p", Key(1)}});
  EXPECT_NO_THROW(OVCheckProjectAssignedToUser(*db_, Key(4), Key(1)));
  auto message = [](auto&& call) {
    try {
      call();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { OVCheckProjectAssignedToUser(*db_, Key(4), Key(2)); }), "Project is not assigned to user");
  EXPECT_EQ(message([&] { OVCheckProjectAssignedToUser(*db_, kMarker, Key(1)); }), "Project is not assigned to user");
  EXPECT_NO_THROW(OVCheckProjectHasTimeAccount(*db_, Key(1)));
  EXPECT_EQ(message([&] { OVCheckProjectHasTimeAccount(*db_, Key(2)); }), "Project has no time account");
  db_->execute("update projects set storniert = '2024-01-01 00:00:00' where project_nr = :p", {{"p", Key(1)}});
  EXPECT_EQ(message([&] { OVCheckProjectHasTimeAccount(*db_, Key(1)); }), "Project has no time account");
  EXPECT_NO_THROW(OVCheckBookingArchive(""));
  EXPECT_NO_THROW(OVCheckBookingArchive(kMarker));
  EXPECT_EQ(message([&] { OVCheckBookingArchive(Key(5)); }), "Timestamp is part of a booking archive");
}

INSTANTIATE_TEST_SUITE_P(Backends, Numbering, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(ovdbtest::backendName(info.param)); });

// A database of the product whose tasks carry NULL in `istemplate` (our schema forbids it): such tasks are
// real tasks and count for numbering.
TEST(NumberingOnLegacyData, NullTemplateFlagCountsAsNoTemplate) {
  ovdbtest::TestDatabase db(Backend::SQLite);
  auto connection = db.connect();
  connection->execute("create table todo (todo_nr varchar(38), todonumber int, istemplate smallint)");
  connection->execute("insert into todo values ('a', 3, null), ('b', 9, 1), ('c', 2, 0)");
  EXPECT_EQ(OVGetNextTodoNumber(*connection), 4);
}

}  // namespace numbering_test
