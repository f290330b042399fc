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
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/Value.h"
#include "server/domain/Service.Times.h"

struct TOVStartRequest {
  TDateTime start;
  bool startGiven = true;  // false: the client sent no start time and `start` is the server's now
  std::string timezone, user_nr, project_nr, todo_nr, comment, activity_nr, pricegroup_nr, location;
  double locationLat = -1, locationLong = -1;
};

// The position a setter writes with its value: none unless `given`.
struct TOVFieldPosition {
  bool given = false;
  double lat = 0, lng = 0;
};

class TTimeRecordingService : public TTimesService {
 public:
  explicit TTimeRecordingService(TdmMain* AdmMain = nullptr);

  // Starts a record for the request's user (empty: the caller), stopping his running one where the new one
  // begins; without a start time from the client a running record is not stopped and the start fails with the
  // ISO 8601 parser's error of the empty stop time. Needs a start right; the project may be left out when the task names it. A project or task the
  // caller does not see answers as a missing one. Returns the new key.
  std::string Start(const TOVStartRequest& request);
  // Stops the user's running record at `stop`. Returns its key; `dropped` is set when the record had no whole
  // minute of work and was removed instead.
  std::string Stop(TDateTime stop, const std::string& user_nr, const std::string& comment, bool& dropped);
  // Pauses the user's running record at `at`, or resumes it when it is paused. Returns its key.
  std::string Pause(TDateTime at, const std::string& user_nr);
  // Splits the record at `split` (the records' edit right). Returns the key of the new second part.
  std::string Split(const std::string& times_nr, TDateTime split);

  // The setters of single fields, for the records' edit or add right and a well-formed key. Each changes
  // only a live record outside a booking archive, of the caller or with the right to handle other users'
  // records.
  void SetComment(const std::string& times_nr, const std::string& comment);
  void SetLocation(const std::string& times_nr, const std::string& location, double lat, double lng);
  void SetActivity(const std::string& times_nr, const std::string& activity_nr);
  void SetPricegroup(const std::string& times_nr, const std::string& pricegroup_nr);
  void SetTimestampState(const std::string& times_nr, int timestampstate);

  // The project of a task (empty when there is no such task or the caller does not see it).
  std::string ProjectOfTask(const std::string& todo_nr);
  // Re-creates a missing empty price group or activity; the hint for the client's message.
  std::string RepairEmptyCatalogRows();

  // ---- Reads of the live-recording clients ----
  // One record with the display names of its client, projects, task, user, activity and price group; a
  // zero object when there is no live row or, with `visibleOnly`, when the caller may not see it.
  std::unique_ptr<TOVTimestamp> ReadRecord(const std::string& times_nr, bool visibleOnly);
  // The caller's running record when `user_nr` is the caller; another user's is never found. None: the
  // repair of the catalogue rows, then "no active timestamp found for user: ..." naming the user only when
  // the caller sees him.
  std::unique_ptr<TOVTimestamp> RunningRecordOf(const std::string& user_nr);
  // The running records of the users the caller sees under `visibility` (0 own ... 4 workgroups in charge,
  // other values count as 0; lowered to what his rights allow), narrowed to users whose first or last name
  // holds `username` when it is not empty. By user, newest start first; the record columns plus u.email.
  platform::db::Query RunningRecords(int visibility, const std::string& username);
  // The active users the same rule shows who have no running record: user_nr, lastname, firstname, email.
  platform::db::Query UsersWithoutRunningRecord(int visibility, const std::string& username);

 private:
  std::string Me();
  // The rights and the key form every setter asks for first; the key in the stored spelling.
  std::string CheckSetterCall(const std::string& times_nr);
  // The users' visibility rule on the users alias "u".
  std::string VisibleUsersCondition(TOVVisibilityMode visibility);
  platform::db::Query OpenRunningRecords(TOVVisibilityMode visibility, const std::string& user_nr,
                                         const std::string& username);
  // The steps of a start: the request with its user (empty: the caller), its project (left out: the task's) and
  // its activity and price group (none: the empty marker) filled in and its keys and start time checked; the
  // user's running record stopped where the new one begins; then in one transaction the project (returns the new
  // record's state) and the task (returns its state) checked for a start by the user, the new record inserted
  // and booked, the task marked as begun.
  TOVStartRequest CompleteStartRequest(const TOVStartRequest& asked);
  void StopRunningBeforeStart(const TOVStartRequest& request);
  int CheckStartableProject(const std::string& project, const std::string& user);
  int CheckStartableTask(const std::string& todo_nr, const std::string& user);
  std::string InsertStartedRecord(const TOVStartRequest& request);
  std::string StopRunning(TDateTime stop, const std::string& user_nr, const std::string& comment, bool& dropped);
  void CutAtMidnight(const std::string& times_nr, TDateTime from, TDateTime till, int pause,
                     TDateTime tillBeforeRounding);
  std::string CopyRow(const std::string& times_nr, const platform::db::Params& overrides);
  // The live row for a setter or split, locked; "timestamp not found: %s" when there is none or the caller
  // may not see it.
  platform::db::Query LockRow(const std::string& times_nr);
  // One column of the record; `check` runs once the record is locked and found to be the caller's to change.
  void SetField(const std::string& times_nr, std::string_view column, platform::db::Value value,
                TOVFieldPosition position = {}, const std::function<void()>& check = {});
};
