// Live time recording: the JSON-RPC adapters of start, pause and resume, stop, split and the setters. They
// convert the parameters (times from ISO 8601 texts, keys checked), call the time-recording service and
// answer the record.
//
// Times come from the clients as ISO 8601 texts: a text with an offset is shifted to UTC by it, a text
// without one is taken as written (local time in practice).
#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.TimeRecording.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

TDateTime ParseClientTime(const std::string& text) {
  const TOVIsoDateTime iso = OVParseISO8601(text);
  return iso.offsetMinutes ? iso.value.addMinutes(-*iso.offsetMinutes) : iso.value;
}

}  // namespace

TTimeRecordingService& TJSONRPCController::Recording() {
  CreateDatamod();
  if (!FRecording) {
    FRecording = std::make_unique<TTimeRecordingService>(FDM.get());
    FRecording->SetContext(&Context());
  }
  return *FRecording;
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampStop(const std::string& sStoptime,
                                                                const std::string& user_nr,
                                                                const std::string& comment) {
  CreateDatamod();
  const TDateTime stop = ParseClientTime(sStoptime);
  const std::string user = UserOrMe(user_nr);
  bool dropped = false;
  const std::string key = Recording().Stop(stop, user, comment, dropped);
  return ReadTimestamp(key, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampPause(const std::string& sPausedTime,
                                                                 const std::string& user_nr) {
  CreateDatamod();
  const TDateTime at = ParseClientTime(sPausedTime);
  const std::string user = UserOrMe(user_nr);
  const std::string key = Recording().Pause(at, user);
  if (platform::db::equalsNoCase(user, Me())) return GetActiveTimestamp(user);
  return ReadTimestamp(key, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampStart(
    const std::string& sStarttime, const std::string& sTimezone, const std::string& user_nr,
    const std::string& project_nr, const std::string& todo_nr, const std::string& comment,
    const std::string& activity_nr, const std::string& pricegroup_nr, const std::string& location,
    double locationLat, double locationLong) {
  TOVStartRequest request;
  request.start = sStarttime.empty() ? OVNow() : ParseClientTime(sStarttime);
  request.user_nr = user_nr;
  request.project_nr = project_nr;
  request.todo_nr = todo_nr;
  request.timezone = sTimezone;
  request.comment = comment;
  request.activity_nr = activity_nr;
  request.pricegroup_nr = pricegroup_nr;
  request.location = location;
  request.locationLat = locationLat;
  request.locationLong = locationLong;
  const std::string key = Recording().Start(request);
  if (user_nr.empty() || platform::db::equalsNoCase(user_nr, Me())) return GetActiveTimestamp(Me());
  return ReadTimestamp(key, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSplit(const std::string& times_nr,
                                                                 const std::string& sSplitTime) {
  CreateDatamod();
  if (sSplitTime.empty()) throw std::runtime_error("Parameter \"splittime\" missing.");
  TDateTime split;
  try {
    split = ParseClientTime(sSplitTime);
  } catch (const std::exception&) {
    throw std::runtime_error("Invalid splittime value \"" + sSplitTime + "\".");
  }
  return ReadTimestamp(Recording().Split(times_nr, split), false);
}

// ---- Setters ----

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetComment(const std::string& times_nr,
                                                                      const std::string& comment) {
  Recording().SetComment(times_nr, comment);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetLocation(const std::string& times_nr,
                                                                       const std::string& location, double lat,
                                                                       double lng) {
  Recording().SetLocation(times_nr, location, lat, lng);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetActivity(const std::string& times_nr,
                                                                       const std::string& activity_nr) {
  Recording().SetActivity(times_nr, activity_nr);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetPricegroup(const std::string& times_nr,
                                                                         const std::string& pricegroup_nr) {
  Recording().SetPricegroup(times_nr, pricegroup_nr);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetTimestampState(const std::string& times_nr,
                                                                             int timestampstate) {
  Recording().SetTimestampState(times_nr, timestampstate);
  return ReadTimestamp(times_nr, false);
}
