// What must hold in a time-recording database whatever happened to the service: every stored total equals
// the sum of the live records it covers (projects, user assignments, tasks), no user runs two records at
// once, task and document numbers are unique, and no live record is half-written. Each check answers the
// list of what it found wrong, empty when all holds.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "server/core/OVFuncs.h"

namespace ovtest {

// Stored totals that differ from the sum of their live records, and users with several running records.
inline std::vector<std::string> BookkeepingFaults(platform::db::Connection& db) {
  std::vector<std::string> faults;
  struct Total {
    const char* what;
    const char* stored;  // key columns, stored minutes
    const char* summed;  // the same key columns, sum of live minutes
    int keys;
  };
  // The empty marker task of records without a task keeps no total.
  const Total totals[] = {
      {"project", "select project_nr, coalesce(minutesneeded, 0) from projects",
       "select project_nr, sum(minutesneeded) from times where storniert is null group by project_nr", 1},
      {"assignment", "select user_nr, project_nr, coalesce(minutesneeded, 0) from userprojects",
       "select user_nr, project_nr, sum(minutesneeded) from times where storniert is null group by user_nr, project_nr",
       2},
      {"task", "select todo_nr, coalesce(minutesneeded, 0) from todo where todo_nr <> :EMPTY",
       "select todo_nr, sum(minutesneeded) from times where storniert is null and todo_nr <> :EMPTY group by todo_nr",
       1},
  };
  const platform::db::Params empty{{"EMPTY", std::string(kOVEmptyGuid)}};
  for (const Total& total : totals) {
    auto read = [&](const char* sql) {
      std::map<std::string, std::int64_t> values;
      for (auto query = db.open(sql, empty); !query.eof(); query.next()) {
        std::string key;
        for (int i = 0; i < total.keys; ++i) key += (i ? " " : "") + query.value(i).asText();
        // Keys compare without case, as the databases compare them.
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        values[key] += query.value(total.keys).asInt();
      }
      return values;
    };
    const auto stored = read(total.stored);
    const auto summed = read(total.summed);
    for (const auto& [key, minutes] : stored) {
      auto sum = summed.find(key);
      const std::int64_t live = sum == summed.end() ? 0 : sum->second;
      if (minutes != live)
        faults.push_back(std::string(total.what) + " " + key + " stores " + std::to_string(minutes) +
                         " minutes, its live records sum to " + std::to_string(live));
    }
  }
  for (auto query = db.open("select user_nr, count(*) from times where tilltime is null and storniert is null"
                            " group by user_nr having count(*) > 1");
       !query.eof(); query.next())
    faults.push_back("user " + query.value(0).asText() + " runs " + query.value(1).asText() + " records");
  return faults;
}

// Numbers given twice: task numbers of live tasks that are no templates, document numbers.
inline std::vector<std::string> NumberingFaults(platform::db::Connection& db) {
  std::vector<std::string> faults;
  const std::pair<const char*, const char*> numbers[] = {
      {"task number",
       "select todonumber, count(*) from todo where storniert is null and coalesce(istemplate, 0) = 0"
       " and todonumber is not null group by todonumber having count(*) > 1"},
      {"document number",
       "select documentnumber, count(*) from documents where documentnumber is not null"
       " group by documentnumber having count(*) > 1"},
  };
  for (const auto& [what, sql] : numbers)
    for (auto query = db.open(sql); !query.eof(); query.next())
      faults.push_back(std::string(what) + " " + query.value(0).asText() + " given " + query.value(1).asText() +
                       " times");
  return faults;
}

// Live records that lack what every written record has: its user, its project, its start.
inline std::vector<std::string> HalfWrittenRecords(platform::db::Connection& db) {
  std::vector<std::string> faults;
  for (auto query = db.open("select t.times_nr from times t where t.storniert is null and (t.fromtime is null"
                            " or t.minutesneeded is null"
                            " or not exists (select 1 from users u where u.user_nr = t.user_nr)"
                            " or not exists (select 1 from projects p where p.project_nr = t.project_nr))");
       !query.eof(); query.next())
    faults.push_back("record " + query.value(0).asText() + " is half-written");
  return faults;
}

}  // namespace ovtest
