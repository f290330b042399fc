#include "server/domain/BusinessObject.Usersettings.h"

#include "server/core/OVFuncs.h"

const char* const kOVDefaultUsersettings =
    R"({"language":"de","timeformat":0,"timeformatdecimals":2,"forcecomment":0,"timebar":null,)"
    R"("showclientnumbers":true,"showprojectnumbers":true,"showtasknumbers":true,"useclients":true,)"
    R"("usesubprojects":true,"usetasks":true,"uselocations":false,"usepricegroups":false,"useactivities":false,)"
    R"("usedocuments":false,"useprojectitems":false,"usequickstart":true,"usegps":false,"usecharts":true,)"
    R"("showhelpbuttons":true,"showprintbuttons":true,"iseasymode":true,"dashboardShowClients":true,)"
    R"("dashboardShowProjects":true,"dashboardShowTasks":true,"dashboardShowTimestamp":true,)"
    R"("dashboardShowTimestamps":true,"dashboardShowActiveProjects":true,"dashboardShowOpenTasks":true,)"
    R"("dashboardShowHoursToday":true,"dashboardShowHoursWeek":true,"dashboardShowHoursMonth":true,)"
    R"("showtimebarbutton_recentprojects":true,"showtimebarbutton_pause":true,"showtimebarbutton_stop":true,)"
    R"("showtimebarbutton_stopstart":false,"showtimebarbutton_favorites":true,)"
    R"("showtimebarbutton_addtimestamp":false,"showtimebarbutton_editcomment":false,)"
    R"("showtimebarbutton_editlocation":false,"showtimebarbutton_editactivity":false,)"
    R"("showtimebarbutton_editpricegroup":false})";

const TOVPropertyList& TOVUsersetting::Properties() const {
  using S = TOVUsersetting;
  static const TOVPropertyList list = OVDescribe<S>({
      {"USERSETTING_NR", &S::USERSETTING_NR},
      {"USER_NR", &S::USER_NR},
      {"SETTINGSTYPE", "TYPE", &S::SETTINGSTYPE},
      {"SETTINGS", &S::SETTINGS},
      {"LastChange", "LASTCHANGE", &S::LastChange},
  });
  return list;
}

void TOVUsersetting::CheckUpdate() {
  USER_NR = OVGetUserNr(Context);
  LastChange = OVNow();
}
