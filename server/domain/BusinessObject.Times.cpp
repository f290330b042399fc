#include "server/domain/BusinessObject.Times.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVTimeFuncs.h"

const TOVPropertyList& TOVTimestamp::Properties() const {
  using T = TOVTimestamp;
  static const TOVPropertyList list = OVDescribe<T>({
      {"TIMES_NR", &T::TIMES_NR},
      {"project_nr", "PROJECT_NR", &T::project_nr},
      {"todo_nr", "TODO_NR", &T::todo_nr},
      {"user_nr", "USER_NR", &T::user_nr},
      {"itemdate", "ITEMDATE", &T::itemdate},
      {"fromtime", "FROMTIME", &T::fromtime},
      {"tilltime", "TILLTIME", &T::tilltime},
      {"pausedsince", "PAUSEDSINCE", &T::pausedsince},
      {"MinutesNeeded", "MINUTESNEEDED", &T::MinutesNeeded},
      {"MinutesPause", "MINUTESPAUSE", &T::MinutesPause},
      {"ManualEntry", "MANUALENTRY", &T::ManualEntry},
      {"State", "STATE", &T::State},
      {"TimezoneName", "TIMEZONENAME", &T::TimezoneName},
      {"fulltimestampmode", &T::fulltimestampmode},
      {"tilltimebeforerounding", &T::tilltimebeforerounding},
      {"Comment", "COMMENT", &T::Comment},
      {"Location", "LOCATION", &T::Location},
      {"location_lat", &T::location_lat},
      {"location_lng", &T::location_lng},
      {"Activity_Nr", "ACTIVITY_NR", &T::Activity_Nr},
      {"pricegroup_nr", &T::pricegroup_nr},
      {"Bookingarchive_Nr", &T::Bookingarchive_Nr},
      {"client_nr", "CLIENT_NR", &T::client_nr},
      {"Parent_Project_Nr", &T::Parent_Project_Nr},
      {"clientname", &T::clientname},
      {"clientid", &T::clientid},
      {"mainprojectname", &T::mainprojectname},
      {"mainprojectnumber", &T::mainprojectnumber},
      {"projectname", &T::projectname},
      {"projectnumber", &T::projectnumber},
      {"Taskname", &T::Taskname},
      {"Tasknumber", &T::Tasknumber},
      {"lastname", &T::lastname},
      {"firstname", &T::firstname},
      {"persnr", &T::persnr},
      {"activityname", "ACTIVITYNAME", &T::activityname},
      {"activityshortcut", "ACTIVITYSHORTCUT", &T::activityshortcut},
      {"activitycolor", "ACTIVITYCOLOR", &T::activitycolor},
      {"pricegroupname", "PRICEGROUPNAME", &T::pricegroupname},
      {"isteamproject", &T::isteamproject},
      {"projectstate", &T::projectstate},
  });
  return list;
}

void OVCheckStorableDate(std::string_view field, TDateTime value) {
  // The range every supported database stores in its date-time columns.
  static const TDateTime first = TDateTime::fromParts(1753, 1, 1);
  static const TDateTime last = TDateTime::fromParts(9999, 12, 31, 23, 59, 59);
  if (value < first || value > last)
    throw EServiceInvalidValue(std::string(field) + " has to be between 1753-01-01 and 9999-12-31");
}

void TOVTimestamp::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  itemdate = fromtime.date();
  Comment = OVDecodeURLText(Comment);
  Location = OVDecodeURLText(Location);
  for (std::string* reference : {&pricegroup_nr, &Activity_Nr, &todo_nr})
    if (OVIsGuidEmpty(*reference)) *reference = OVEmptyGuid(1);
  if (OVIsGuidEmpty(user_nr)) user_nr = OVGetUserNr(Context);
  if (OVIsGuidEmpty(project_nr)) throw EServiceInvalidValue("PROJECT_NR must not be empty");
  if (OVIsGuidEmpty(user_nr)) throw EServiceInvalidValue("USER_NR must not be empty");
  // The billing states: 0 to bill, 1 not to bill, 2 billed.
  if (State < 0 || State > 2) throw EServiceInvalidValue("STATE has to be 0, 1 or 2, not " + std::to_string(State));
  if (fromtime.isZero()) throw EServiceInvalidValue("FROMTIME must not be empty");
  OVCheckStorableDate("FROMTIME", fromtime);
  if (!tilltime.isZero()) OVCheckStorableDate("TILLTIME", tilltime);
  if (!tilltime.isZero() && tilltime < fromtime) throw EServiceInvalidValue("TILLTIME has to be greater than FROMTIME");
  // The minutes are counted in 64 bits and must fit the minute columns (and the totals they are added to).
  if (tilltime.isZero()) {
    if (MinutesPause < 0) throw EServiceInvalidValue("MINUTESPAUSE must not be negative");
    MinutesNeeded = -MinutesPause;
  } else {
    const long long span = OVMinutesBetween(0, fromtime, tilltime);
    if (MinutesPause < 0 || MinutesPause > span)
      throw EServiceInvalidValue("MINUTESPAUSE has to be between 0 and the record's " + std::to_string(span) +
                                 " minutes");
    const long long minutes = span - MinutesPause;
    if (minutes > kOVMaxRecordMinutes)
      throw EServiceInvalidValue("MINUTESNEEDED of " + std::to_string(minutes) + " exceeds the " +
                                 std::to_string(kOVMaxRecordMinutes) + " minutes a record may hold");
    MinutesNeeded = static_cast<int>(minutes);
  }
  OVCheckBookingArchive(Bookingarchive_Nr);
}

void TOVTimestamp::CheckDelete() { OVCheckBookingArchive(Bookingarchive_Nr); }
