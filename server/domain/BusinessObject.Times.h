// A time record: one stretch of work of one user on one project (table `times`), with the display values
// of its project, client, user, task, activity and price group that the lists join in.
#pragma once

#include <string>
#include <string_view>

#include "server/core/BusinessObject.Base.h"

// The most minutes a record's minute columns hold (32-bit integer columns).
inline constexpr long long kOVMaxRecordMinutes = 2147483647LL;
// Refuses (naming the field) a date outside the range the databases store.
void OVCheckStorableDate(std::string_view field, TDateTime value);

class TOVTimestamp : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string TIMES_NR;
  std::string project_nr;
  std::string todo_nr;
  std::string user_nr;
  TDateTime itemdate;
  TDateTime fromtime;
  TDateTime tilltime;  // zero while the record runs
  TDateTime pausedsince;
  int MinutesNeeded = 0;
  int MinutesPause = 0;
  bool ManualEntry = false;
  int State = 0;  // billing state: 0 to bill, 1 not to bill, 2 billed
  std::string TimezoneName;
  int fulltimestampmode = 0;
  TDateTime tilltimebeforerounding;
  std::string Comment;
  std::string Location;
  double location_lat = 0;  // stored in gps_latitude_start
  double location_lng = 0;  // stored in gps_longitude_start
  std::string Activity_Nr;
  std::string pricegroup_nr;
  std::string Bookingarchive_Nr;
  // Display values (joined, never written).
  std::string client_nr;
  std::string Parent_Project_Nr;
  std::string clientname;
  int clientid = 0;
  std::string mainprojectname;
  std::string mainprojectnumber;
  std::string projectname;
  std::string projectnumber;
  std::string Taskname;
  int Tasknumber = 0;
  std::string lastname;
  std::string firstname;
  std::string persnr;
  std::string activityname;
  std::string activityshortcut;
  int activitycolor = 0;
  std::string pricegroupname;
  bool isteamproject = false;
  int projectstate = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields, the record's day, decoded texts, marker and session defaults, the minutes; refuses a record
  // without project, user or start, an end before the start, and a record of a booking archive.
  void CheckUpdate() override;
  // Refuses a record of a booking archive.
  void CheckDelete() override;
};
