// Time-record reads for the live-recording clients (the running record, one record, the overview of running
// records): adapters over the time-recording service, which decides what the caller sees.
#include <array>
#include <utility>

#include "server/core/OVLog.h"
#include "server/core/OVParameters.h"
#include "server/domain/Service.TimeRecording.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

using platform::db::Query;
using platform::db::Value;

namespace {

// A failure of a read is logged with its message and passed on to the client.
template <class F>
auto Logged(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::exception& e) {
    OVLog("ERROR: " + std::string(e.what()) + " ");
    throw;
  }
}

}  // namespace

std::unique_ptr<TOVTimestamp> TJSONRPCController::ReadTimestamp(const std::string& times_nr, bool applyVisibility) {
  return Service<TTimeRecordingService>().ReadRecord(times_nr, applyVisibility);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::GetTimestamp(const std::string& times_nr) {
  const std::string key = OVRequireKeyParameter("times_nr", times_nr);
  return Logged([&] { return ReadTimestamp(key, true); });
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::GetActiveTimestamp(const std::string& user_nr) {
  const std::string user = UserOrMe(user_nr);
  return Logged([&] { return Service<TTimeRecordingService>().RunningRecordOf(user); });
}

TRpcTable TJSONRPCController::GetActiveTimestamps(int iVisibility, const std::string& username,
                                                  bool activetimestamponly, int /*count: not used*/) {
  using FT = TRpcFieldType;
  TRpcTable table(
      {{"user_nr", FT::String, 38},           {"times_nr", FT::String, 38},         {"client_nr", FT::String, 38},
       {"parent_project_nr", FT::String, 38}, {"project_nr", FT::String, 38},       {"todo_nr", FT::String, 38},
       {"clientid", FT::Integer, 0},          {"tasknumber", FT::Integer, 0},       {"projectnumber", FT::String, 200},
       {"clientname", FT::String, 200},       {"mainprojectname", FT::String, 200}, {"projectname", FT::String, 200},
       {"taskname", FT::String, 200},         {"comment", FT::String, 200},         {"location", FT::String, 200},
       {"activity_nr", FT::String, 38},       {"pricegroup_nr", FT::String, 38},    {"pricegroupname", FT::String, 200},
       {"activityname", FT::String, 200},     {"timezonename", FT::String, 200},    {"lastname", FT::String, 200},
       {"firstname", FT::String, 200},        {"email", FT::String, 200},           {"itemdate", FT::DateTime, 0},
       {"fromtime", FT::DateTime, 0},         {"pausedsince", FT::DateTime, 0},     {"minutesneeded", FT::Integer, 0},
       {"minutespause", FT::Integer, 0},      {"location_lat", FT::Float, 0},       {"location_lng", FT::Float, 0},
       {"isteamproject", FT::Boolean, 0},     {"projectstate", FT::Integer, 0}});
  Logged([&] {
    Query rows = Service<TTimeRecordingService>().RunningRecords(iVisibility, username);
    static constexpr std::array<std::pair<const char*, const char*>, 31> kCopied = {{
        {"user_nr", "user_nr"},
        {"times_nr", "times_nr"},
        {"client_nr", "client_nr"},
        {"parent_project_nr", "parent_project_nr"},
        {"project_nr", "project_nr"},
        {"todo_nr", "todo_nr"},
        {"clientid", "clientid"},
        {"tasknumber", "tasknumber"},
        {"projectnumber", "projectnumber"},
        {"clientname", "clientname"},
        {"mainprojectname", "mainprojectname"},
        {"projectname", "projectname"},
        {"taskname", "taskname"},
        {"comment", "comment"},
        {"location", "location"},
        {"activity_nr", "activity_nr"},
        {"pricegroup_nr", "pricegroup_nr"},
        {"pricegroupname", "pricegroupname"},
        {"activityname", "activityname"},
        {"timezonename", "timezonename"},
        {"lastname", "lastname"},
        {"firstname", "firstname"},
        {"email", "email"},
        {"itemdate", "itemdate"},
        {"fromtime", "fromtime"},
        {"pausedsince", "pausedsince"},
        {"minutesneeded", "minutesneeded"},
        {"minutespause", "minutespause"},
        {"location_lat", "gps_latitude_start"},
        {"location_lng", "gps_longitude_start"},
        {"projectstate", "projectstate"},
    }};
    for (; !rows.eof(); rows.next()) {
      table.Append();
      for (const auto& [field, column] : kCopied) table.Set(field, rows.value(column));
      const Value& team = rows.value("isteamproject");
      table.Set("isteamproject", Value(!team.isNull() && team.asInt() == 1));
    }
    if (activetimestamponly) {
      Query users = Service<TTimeRecordingService>().UsersWithoutRunningRecord(iVisibility, username);
      for (; !users.eof(); users.next()) {
        table.Append();
        for (const char* field : {"user_nr", "lastname", "firstname", "email"}) table.Set(field, users.value(field));
      }
    }
  });
  return table;
}
