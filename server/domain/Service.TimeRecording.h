// Live time recording: start, pause and resume, stop (pause accounting, rounding, the cut at midnight),
// splitting a record in two and the setters of single record fields, for the live-recording clients.
//
// Times are wall-clock values (the clients' texts are converted by the caller); all minute arithmetic works
// on whole minutes (seconds dropped); "now" is the server's local time.
//
// Every change runs in one transaction that first reads what it changes with a locking read and books the
// minute totals through TTimesService::BookChange, so a record's totals move by exactly the change of its
// minutes whoever else writes it. Starts of one user are serialised by a locking read of the user's row:
// a user has at most one running record, across threads, processes and service instances.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/Value.h"
#include "server/domain/Service.Times.h"

struct TOVStartRequest {
  TDateTime start;
  std::string timezone, user_nr, project_nr, todo_nr, comment, activity_nr, pricegroup_nr, location;
  double locationLat = -1, locationLong = -1;
};

class TTimeRecordingService : public TTimesService {
 public:
  explicit TTimeRecordingService(TdmMain* AdmMain = nullptr);

  // Starts a record for the request's user (empty: the caller), stopping his running one where the new one
  // begins. Returns the new key.
  std::string Start(const TOVStartRequest& request);
  // Stops the user's running record at `stop`. Returns its key; `dropped` is set when the record had no whole
  // minute of work and was removed instead.
  std::string Stop(TDateTime stop, const std::string& user_nr, const std::string& comment, bool& dropped);
  // Pauses the user's running record at `at`, or resumes it when it is paused. Returns its key.
  std::string Pause(TDateTime at, const std::string& user_nr);
  // Splits the record at `split`. Returns the key of the new second part.
  std::string Split(const std::string& times_nr, TDateTime split);

  // The setters of single fields (the caller checked the key's form). Each changes only a live record
  // outside a booking archive, of the caller or with the right to handle other users' records.
  void SetComment(const std::string& times_nr, const std::string& comment);
  void SetLocation(const std::string& times_nr, const std::string& location, double lat, double lng);
  void SetActivity(const std::string& times_nr, const std::string& activity_nr);
  void SetPricegroup(const std::string& times_nr, const std::string& pricegroup_nr);
  void SetTimestampState(const std::string& times_nr, int timestampstate);

  // The project of a task (empty when there is no such task).
  std::string ProjectOfTask(const std::string& todo_nr);
  // Re-creates a missing empty price group or activity; the hint for the client's message.
  std::string RepairEmptyCatalogRows();

 private:
  std::string Me();
  std::string StopRunning(TDateTime stop, const std::string& user_nr, const std::string& comment, bool& dropped);
  void CutAtMidnight(const std::string& times_nr, TDateTime from, TDateTime till, int pause,
                     TDateTime tillBeforeRounding);
  std::string CopyRow(const std::string& times_nr, const platform::db::Params& overrides);
  // The live row for a setter or split, locked; "timestamp not found: %s" when there is none or the caller
  // may not see it.
  platform::db::Query LockRow(const std::string& times_nr);
  void SetField(const std::string& times_nr, std::string_view column, platform::db::Value value,
                bool withPosition = false, double lat = 0, double lng = 0);
};
