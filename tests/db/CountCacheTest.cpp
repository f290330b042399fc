// Counts reused between requests: on the product's schema, on SQLite (with its change-counting triggers) and
// MariaDB (kept by the server's query cache, which the test servers turn on as db/README.md advises), every
// writer's change is in the very next count, whoever wrote it, what the cache cannot check is counted afresh,
// and requests that wait for the same count at the same time share it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/db/CountCache.h"
#include "tests/support/DatabaseTest.h"

namespace {

using ovtest::Key;
using platform::db::Connection;
using platform::db::CountCache;

// The shape of the lists: the records of one user joined to their live projects.
const std::string kListCount =
    "select count(*) from times t, projects p where t.project_nr = p.project_nr and p.storniert is null"
    " and t.storniert is null and t.user_nr = :U";
const std::string kUser = Key('A', 1);
const std::string kOtherUser = Key('A', 2);

class CountCacheTest : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    for (int p = 1; p <= 2; ++p)
      ovtest::Exec(*db_, "insert into projects (project_nr, projectname) values (:P, 'p')", {{"P", Key('B', p)}});
    for (int i = 0; i < 6; ++i) AddTime(*db_, i, i < 4 ? kUser : kOtherUser, Key('B', 1 + i % 2));
    // Two services on the database, each with its own cache, and `db_` as another program's session.
    first_ = database_->connect();
    first_->setCountCache(firstCache_);
    second_ = database_->connect();
    second_->setCountCache(secondCache_);
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    ovtest::DatabaseTest::TearDown();
  }

  static void AddTime(Connection& connection, int n, const std::string& user, const std::string& project) {
    ovtest::Exec(connection, "insert into times (times_nr, user_nr, project_nr) values (:K, :U, :P)",
                 {{"K", Key('C', n)}, {"U", user}, {"P", project}});
  }
  std::int64_t Truth(const std::string& user = kUser) { return db_->uncachedCount(kListCount, {{"U", user}}); }
  // The server's count of answers its query cache gave (MariaDB; the whole server's, so at least the test's).
  std::int64_t ServerKeptAnswers() {
    return std::stoll(db_->open("show global status like 'Qcache_hits'").value(1).asText());
  }

  std::shared_ptr<CountCache> firstCache_ = std::make_shared<CountCache>();
  std::shared_ptr<CountCache> secondCache_ = std::make_shared<CountCache>();
  std::unique_ptr<Connection> first_, second_;
};

TEST_P(CountCacheTest, ReusesACountWhileNothingItReadsChanged) {
  const std::int64_t keptBefore = GetParam() == ovdbtest::Backend::SQLite ? 0 : ServerKeptAnswers();
  EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), 4);
  EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), 4);
  EXPECT_EQ(first_->count(kListCount, {{"U", kOtherUser}}), 2) << "the parameters are part of the key";
  // A table the statement does not read changes: the count stays valid.
  ovtest::Exec(*db_, "insert into notes (note_nr, text) values (:K, 'n')", {{"K", Key('D', 1)}});
  EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), 4);
  const CountCache::Stats stats = firstCache_->stats();
  if (GetParam() != ovdbtest::Backend::SQLite) {
    EXPECT_EQ(stats.hits, 0u) << "the service keeps nothing of its own for a server";
    EXPECT_GE(ServerKeptAnswers() - keptBefore, 2) << "the server answers the repeated counts from its cache";
    return;
  }
  EXPECT_EQ(stats.misses, 2u);
  EXPECT_EQ(stats.hits, 2u);
  EXPECT_EQ(stats.uncacheable, 0u);
}

// Each writer changes the rows the list counts, in each way a row can change, and both services see it next.
TEST_P(CountCacheTest, EveryWriterIsInTheNextCount) {
  struct Writer {
    const char* who;
    Connection* connection;
  };
  const Writer writers[] = {
      {"the first service itself", first_.get()}, {"a second service", second_.get()}, {"another program", db_.get()}};
  struct Change {
    const char* what;
    int delta;
    std::function<void(Connection&, int, const std::string&)> run;
  };
  const platform::db::Value cancelled("2025-07-01 00:00:00");
  std::int64_t committed = 0;  // the count before the change
  const Change changes[] = {
      {"insert", 1, [](Connection& c, int round, const std::string& p) { AddTime(c, 100 + round, kUser, p); }},
      {"insert in a transaction that stays open while the others count", 1,
       [&](Connection& c, int round, const std::string& p) {
         platform::db::Transaction transaction(c);
         AddTime(c, 150 + round, kUser, p);
         for (Connection* other : {first_.get(), second_.get()})
           if (other != &c) {
             EXPECT_EQ(other->count(kListCount, {{"U", kUser}}), committed) << "not committed yet";
           }
         transaction.commit();
       }},
      {"update of the record", -1,
       [&](Connection& c, int round, const std::string&) {
         c.execute("update times set storniert = :D where times_nr = :K",
                   {{"K", Key('C', 100 + round)}, {"D", cancelled}});
       }},
      {"update of a joined table", -4,
       [&](Connection& c, int, const std::string& p) {
         c.execute("update projects set storniert = :D where project_nr = :P", {{"P", p}, {"D", cancelled}});
       }},
      {"delete of a joined row", 0,
       [](Connection& c, int, const std::string& p) {
         c.execute("delete from projects where project_nr = :P", {{"P", p}});
       }},
      {"delete of records", 0,
       [](Connection& c, int, const std::string&) { c.execute("delete from times where storniert is not null"); }},
  };
  int round = 0;
  for (const Writer& writer : writers) {
    const std::string project = Key('B', 10 + round);
    ovtest::Exec(*db_, "insert into projects (project_nr, projectname) values (:P, 'p')", {{"P", project}});
    for (int i = 0; i < 3; ++i) AddTime(*db_, 200 + round * 10 + i, kUser, project);
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(writer.who) + ": " + change.what);
      // Both caches hold the count before the change.
      const std::int64_t before = Truth();
      committed = before;
      EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), before);
      EXPECT_EQ(second_->count(kListCount, {{"U", kUser}}), before);
      change.run(*writer.connection, round, project);
      EXPECT_EQ(Truth(), before + change.delta);
      EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), before + change.delta);
      EXPECT_EQ(second_->count(kListCount, {{"U", kUser}}), before + change.delta);
    }
    ++round;
  }
  if (GetParam() == ovdbtest::Backend::SQLite) {
    EXPECT_GT(firstCache_->stats().hits, 0u);
  }
}

// A change of columns counted apart (a comment, the end and minutes of a record, a minute total, the last
// change) keeps the counts that do not read them; a count that reads such a column, or whole rows, and any
// other change are counted afresh. Exact in every case, on every database.
TEST_P(CountCacheTest, KeepsCountsOverChangesOfColumnsTheyDoNotRead) {
  const std::string byComment = kListCount + " and t.comment like :C";
  const std::string wholeRows = "select distinct t.* from times t where t.storniert is null and t.user_nr = :U";
  // A comment's stars read nothing (MariaDB's statements in written join order begin with one); a star right
  // before a comment still reads whole rows.
  const std::string commented = "/* in written order */ " + kListCount;
  const std::string wholeRowsCommented =
      "select distinct t.*/* rows */ from times t where t.storniert is null and t.user_nr = :U";
  const platform::db::Params user{{"U", kUser}};
  const platform::db::Params userAndComment{{"U", kUser}, {"C", "x%"}};
  struct Case {
    const char* what;
    const std::string& statement;
    const platform::db::Params& params;
    std::string change;
    bool kept;
  };
  const Case cases[] = {
      {"a comment", kListCount, user, "update times set comment = 'x' where times_nr = '" + Key('C', 0) + "'", true},
      {"the same comment again", kListCount, user,
       "update times set comment = 'x' where times_nr = '" + Key('C', 0) + "'", true},
      {"the end, minutes and last change of a record", kListCount, user,
       "update times set tilltime = '2025-07-01 10:00:00', minutesneeded = 30, lastchange = '2025-07-01 10:00:00'"
       " where times_nr = '" +
           Key('C', 1) + "'",
       true},
      {"a project's minute total", kListCount, user,
       "update projects set minutesneeded = 7 where project_nr = '" + Key('B', 1) + "'", true},
      {"the comment of a count that reads it", byComment, userAndComment,
       "update times set comment = 'xy' where times_nr = '" + Key('C', 2) + "'", false},
      {"a comment under a count of whole rows", wholeRows, user,
       "update times set comment = 'z' where times_nr = '" + Key('C', 0) + "'", false},
      {"a comment under a count whose statement carries a comment", commented, user,
       "update times set comment = 'v' where times_nr = '" + Key('C', 0) + "'", true},
      {"a comment under a count of whole rows followed by a comment", wholeRowsCommented, user,
       "update times set comment = 'u' where times_nr = '" + Key('C', 0) + "'", false},
      {"the deletion mark", kListCount, user,
       "update times set storniert = '2025-07-01 00:00:00' where times_nr = '" + Key('C', 3) + "'", false},
      {"the case of a key alone", kListCount, user,
       "update times set user_nr = lower(user_nr) where times_nr = '" + Key('C', 1) + "'", false},
      {"a comment with a key", kListCount, user,
       "update times set comment = 'w', project_nr = '" + Key('B', 2) + "' where times_nr = '" + Key('C', 2) + "'",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t before = db_->uncachedCount(c.statement, c.params);
    EXPECT_EQ(first_->count(c.statement, c.params), before);
    const CountCache::Stats kept = firstCache_->stats();
    ovtest::Exec(*db_, c.change);
    EXPECT_EQ(first_->count(c.statement, c.params), db_->uncachedCount(c.statement, c.params));
    if (GetParam() != ovdbtest::Backend::SQLite) continue;  // the server's query cache keeps nothing over a write
    const CountCache::Stats after = firstCache_->stats();
    EXPECT_EQ(after.hits - kept.hits, c.kept ? 1u : 0u);
    EXPECT_EQ(after.misses - kept.misses, c.kept ? 0u : 1u);
  }
}

TEST_P(CountCacheTest, CountsAfreshWhatItCannotCheck) {
  // Inside a transaction the session's own uncommitted rows count.
  EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), 4);
  {
    platform::db::Transaction transaction(*first_);
    AddTime(*first_, 50, kUser, Key('B', 1));
    EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), 5);
  }
  EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), 4) << "rolled back";

  const std::uint64_t hits = firstCache_->stats().hits;
  const std::uint64_t uncacheable = firstCache_->stats().uncacheable;

  // The log has no change counter: a statement reading it is never reused.
  const std::string log = "select count(*) from restapilog where user_nr = :U";
  EXPECT_EQ(first_->count(log, {{"U", kUser}}), 0);
  ovtest::Exec(*db_, "insert into restapilog (restapilog_nr, user_nr) values (:K, :U)",
               {{"K", Key('E', 1)}, {"U", kUser}});
  EXPECT_EQ(first_->count(log, {{"U", kUser}}), 1);

  // The clock changes without any table changing.
  const std::string dated = kListCount + " and t.fromtime < {fn NOW()}";
  ovtest::Exec(*db_, "update times set fromtime = '2020-01-01 00:00:00'");
  EXPECT_EQ(first_->count(dated, {{"U", kUser}}), 4);
  EXPECT_EQ(first_->count(dated, {{"U", kUser}}), 4);
  EXPECT_EQ(firstCache_->stats().hits, hits);
  EXPECT_EQ(firstCache_->stats().uncacheable, uncacheable + 4);

  // A database without the counters (made before they existed) is counted every time, exactly.
  auto plain = database_->connect();
  auto cache = std::make_shared<CountCache>("nosuchcounters");
  plain->setCountCache(cache);
  EXPECT_EQ(plain->count(kListCount, {{"U", kUser}}), 4);
  AddTime(*db_, 60, kUser, Key('B', 1));
  EXPECT_EQ(plain->count(kListCount, {{"U", kUser}}), 5);
  EXPECT_EQ(cache->stats().hits, 0u);
}

OV_INSTANTIATE_BACKENDS(CountCacheTest);

// SQLite carries a kept count forward by the records added since, for every writer and however they add them,
// where the statement's rows each stem from one record; any other change, a record added below the mark the
// count was kept with and other statements are counted afresh. Exact in every case.
class CountCarryTest : public CountCacheTest {};

TEST_P(CountCarryTest, CarriesACountForwardByTheRowsAddedSince) {
  const std::string notOwn = kListCount + " and t.user_nr <> :O";
  // Whether a record counts depends on other records: a new one changes what the old ones count.
  const std::string latestOfEach =
      kListCount + " and not exists (select 1 from times n where n.user_nr = t.user_nr and n.fromtime > t.fromtime)";
  const std::string timesSecond =
      "select count(*) from projects p, times t where t.project_nr = p.project_nr and t.user_nr = :U";
  const std::string timesOuter =
      "select count(*) from projects p left join times t on t.project_nr = p.project_nr and t.user_nr = :U";
  const std::string leftJoined =
      "select count(*) from times t left join projects p on t.project_nr = p.project_nr where t.user_nr = :U";
  const std::string unfiltered = "select count(*) from times";
  const platform::db::Params user{{"U", kUser}};
  const platform::db::Params userNotOther{{"U", kUser}, {"O", kOtherUser}};
  const platform::db::Params none;
  int next = 300;
  auto add = [&](const std::string& who) { return [&, who](Connection& c) { AddTime(c, next++, who, Key('B', 1)); }; };
  struct Case {
    const char* what;
    const std::string& statement;
    const platform::db::Params& params;
    std::function<void(Connection&)> change;
    bool carried;
  };
  const Case cases[] = {
      {"a record", kListCount, user, add(kUser), true},
      {"a record the list leaves out", kListCount, user, add(kOtherUser), true},
      {"records in one transaction, a comment changed too", kListCount, user,
       [&](Connection& c) {
         platform::db::Transaction transaction(c);
         add(kUser)(c);
         add(kOtherUser)(c);
         c.execute("update times set comment = 'c' where times_nr = :K", {{"K", Key('C', 0)}});
         transaction.commit();
       },
       true},
      {"a record under more conditions", notOwn, userNotOther, add(kUser), true},
      {"a record of a table joined on the left", leftJoined, user, add(kUser), true},
      {"a record under a count of the bare table", unfiltered, none, add(kUser), true},
      {"a record below the mark", kListCount, user,
       [&](Connection& c) {
         c.execute(
             "insert into times (rowid, times_nr, user_nr, project_nr)"
             " values ((select min(rowid) - 1 from times), :K, :U, :P)",
             {{"K", Key('C', next++)}, {"U", kUser}, {"P", Key('B', 1)}});
       },
       false},
      {"a record replacing one of the same key", kListCount, user,
       [&](Connection& c) {
         c.execute("insert or replace into times (times_nr, user_nr, project_nr) values (:K, :U, :P)",
                   {{"K", Key('C', 0)}, {"U", kOtherUser}, {"P", Key('B', 1)}});
       },
       false},
      {"a record moved above the mark", kListCount, user,
       [&](Connection& c) {
         c.execute("update times set rowid = (select max(rowid) + 10 from times) where times_nr = :K",
                   {{"K", Key('C', 1)}});
       },
       false},
      {"a record added and deleted", kListCount, user,
       [&](Connection& c) {
         add(kUser)(c);
         c.execute("delete from times where times_nr = :K", {{"K", Key('C', next - 1)}});
       },
       false},
      {"a record counted against the others", latestOfEach, user, add(kUser), false},
      {"a record of a table joined second", timesSecond, user, add(kUser), false},
      {"a record on the outer side of a join", timesOuter, user, add(kUser), false},
  };
  struct Writer {
    const char* who;
    Connection* connection;
  };
  const Writer writers[] = {
      {"the first service itself", first_.get()}, {"a second service", second_.get()}, {"another program", db_.get()}};
  for (const Writer& writer : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.who) + ": " + c.what);
      EXPECT_EQ(first_->count(c.statement, c.params), db_->uncachedCount(c.statement, c.params));
      EXPECT_EQ(first_->count(c.statement, c.params), db_->uncachedCount(c.statement, c.params));
      const CountCache::Stats before = firstCache_->stats();
      c.change(*writer.connection);
      EXPECT_EQ(first_->count(c.statement, c.params), db_->uncachedCount(c.statement, c.params));
      EXPECT_EQ(firstCache_->stats().carried - before.carried, c.carried ? 1u : 0u);
      // And again on top of the carried count.
      add(kUser)(*writer.connection);
      EXPECT_EQ(first_->count(c.statement, c.params), db_->uncachedCount(c.statement, c.params));
      EXPECT_EQ(second_->count(c.statement, c.params), db_->uncachedCount(c.statement, c.params));
    }
  }
}

// A new record may take the rowid of records deleted before (also after a vacuum has numbered the records
// afresh): it lies below the mark, and the count is taken afresh.
TEST_P(CountCarryTest, ARecordReusingARowidIsCountedAfresh) {
  for (int i = 0; i < 20; ++i) AddTime(*db_, 400 + i, kUser, Key('B', 1));
  ovtest::Exec(*db_, "delete from times where times_nr >= :K", {{"K", Key('C', 405)}});
  EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), Truth());
  ovtest::Exec(*db_, "vacuum");
  AddTime(*db_, 500, kUser, Key('B', 1));
  const std::uint64_t carried = firstCache_->stats().carried;
  EXPECT_EQ(first_->count(kListCount, {{"U", kUser}}), Truth());
  EXPECT_EQ(firstCache_->stats().carried, carried);
}

INSTANTIATE_TEST_SUITE_P(SQLite, CountCarryTest, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);

}  // namespace
