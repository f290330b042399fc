// Live time recording: the JSON-RPC adapters of start, pause and resume, stop, split and the setters. They
// convert the parameters (times from ISO 8601 texts, keys checked), call the time-recording service and
// answer the record.
//
// Times come from the clients as ISO 8601 texts: a text with an offset is shifted to UTC by it, a text
// without one is taken as written (local time in practice).
#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVParameters.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.TimeRecording.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

TDateTime ParseClientTime(const std::string& text) { return OVParseISO8601AsUTC(text); }

}  // namespace

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampStop(const std::string& sStoptime,
                                                                const std::string& user_nr,
                                                                const std::string& comment) {
  const TDateTime stop = ParseClientTime(sStoptime);
  const std::string user = UserOrMe(user_nr);
  bool dropped = false;
  const std::string key = Service<TTimeRecordingService>().Stop(stop, user, comment, dropped);
  return ReadTimestamp(key, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampPause(const std::string& sPausedTime,
                                                                 const std::string& user_nr) {
  const TDateTime at = ParseClientTime(sPausedTime);
  const std::string user = UserOrMe(user_nr);
  const std::string key = Service<TTimeRecordingService>().Pause(at, user);
  if (platform::equalsNoCase(user, Me())) return GetActiveTimestamp(user);
  return ReadTimestamp(key, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampStart(
    const std::string& sStarttime, const std::string& sTimezone, const std::string& user_nr,
    const std::string& project_nr, const std::string& todo_nr, const std::string& comment,
    const std::string& activity_nr, const std::string& pricegroup_nr, const std::string& location, double locationLat,
    double locationLong) {
  TOVStartRequest request;
  request.startGiven = !sStarttime.empty();
  request.start = request.startGiven ? ParseClientTime(sStarttime) : OVNow();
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
  const std::string key = Service<TTimeRecordingService>().Start(request);
  if (user_nr.empty() || platform::equalsNoCase(user_nr, Me())) return GetActiveTimestamp(Me());
  return ReadTimestamp(key, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSplit(const std::string& times_nr,
                                                                 const std::string& sSplitTime) {
  if (sSplitTime.empty()) OVParameterMissing("splittime");
  TDateTime split;
  try {
    split = ParseClientTime(sSplitTime);
  } catch (const std::exception&) {
    throw EServiceInvalidValue("Invalid splittime value \"" + sSplitTime + "\".");
  }
  return ReadTimestamp(Service<TTimeRecordingService>().Split(times_nr, split), false);
}

// ---- Setters ----

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetComment(const std::string& times_nr,
                                                                      const std::string& comment) {
  Service<TTimeRecordingService>().SetComment(times_nr, comment);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetLocation(const std::string& times_nr,
                                                                       const std::string& location, double lat,
                                                                       double lng) {
  Service<TTimeRecordingService>().SetLocation(times_nr, location, lat, lng);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetActivity(const std::string& times_nr,
                                                                       const std::string& activity_nr) {
  Service<TTimeRecordingService>().SetActivity(times_nr, activity_nr);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetPricegroup(const std::string& times_nr,
                                                                         const std::string& pricegroup_nr) {
  Service<TTimeRecordingService>().SetPricegroup(times_nr, pricegroup_nr);
  return ReadTimestamp(times_nr, false);
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSetTimestampState(const std::string& times_nr,
                                                                             int timestampstate) {
  Service<TTimeRecordingService>().SetTimestampState(times_nr, timestampstate);
  return ReadTimestamp(times_nr, false);
}
