#include "server/domain/BusinessObject.Projects.h"

#include <stdexcept>

#include "platform/base/Text.h"
#include "platform/db/Params.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"

const TOVPropertyList& TOVProject::Properties() const {
  using P = TOVProject;
  static const TOVPropertyList list = OVDescribe<P>({
      {"PROJECT_NR", &P::PROJECT_NR},
      {"Client_Nr", "CLIENT_NR", &P::Client_Nr},
      {"Parent_Project_Nr", "PARENT_PROJECT_NR", &P::Parent_Project_Nr},
      {"Projectname", "PROJECTNAME", &P::Projectname},
      {"Projectnumber", "PROJECTNUMBER", &P::Projectnumber},
      {"Comment", "COMMENT", &P::Comment},
      {"ProjectType_Nr", "PROJECTTYPE_NR", &P::ProjectType_Nr},
      {"SubprojectOrder", "SUBPROJECTORDER", &P::SubprojectOrder},
      {"MinutesNeeded", "MINUTESNEEDED", &P::MinutesNeeded},
      {"MinutesEstimated", "MINUTESESTIMATED", &P::MinutesEstimated},
      {"State", "STATE", &P::State},
      {"Progress", "PROGRESS", &P::Progress},
      {"Priority", "PRIORITY", &P::Priority},
      {"TimeAccount", "TIMEACCOUNT", &P::TimeAccount},
      {"AccountMode", "ACCOUNTMODE", &P::AccountMode},
      {"teamproject", &P::teamproject},
      {"roundmode", &P::roundmode},
      {"getpricefrom", &P::getpricefrom},
      {"userdefined1", "USERDEFINED1", &P::userdefined1},
      {"userdefined2", "USERDEFINED2", &P::userdefined2},
      {"userdefined3", "USERDEFINED3", &P::userdefined3},
      {"userdefined4", "USERDEFINED4", &P::userdefined4},
      {"userdefined5", "USERDEFINED5", &P::userdefined5},
      {"userdefined6", "USERDEFINED6", &P::userdefined6},
      {"userdefined7", "USERDEFINED7", &P::userdefined7},
      {"userdefined8", "USERDEFINED8", &P::userdefined8},
      {"userdefined9", "USERDEFINED9", &P::userdefined9},
      {"userdefined10", "USERDEFINED10", &P::userdefined10},
      {"securitylevel", &P::securitylevel},
      {"color", &P::color},
      {"startdate", &P::startdate},
      {"enddate", &P::enddate},
      {"datestarted", &P::datestarted},
      {"datefinished", &P::datefinished},
      {"flatrateprice", &P::flatrateprice},
      {"priceperbillingunit", &P::priceperbillingunit},
      {"billingunit", &P::billingunit},
      {"fulltimestampmode", &P::fulltimestampmode},
      {"fulltimestampthreshold", &P::fulltimestampthreshold},
      {"escalationstate", &P::escalationstate},
      {"addtimestampmode", &P::addtimestampmode},
      {"escalationstate_comment", &P::escalationstate_comment},
      {"addtimestamptext", &P::addtimestamptext},
      {"created_workgroup_nr", &P::created_workgroup_nr},
      {"maincontact_nr", &P::maincontact_nr},
      {"user_nr", &P::user_nr},
      {"secondincharge_nr", &P::secondincharge_nr},
      {"pricetable_id_nr", &P::pricetable_id_nr},
      {"clientname", &P::clientname},
      {"mainprojectname", &P::mainprojectname},
      {"mainprojectnumber", &P::mainprojectnumber},
      {"clientid", &P::clientid},
  });
  return list;
}

bool TOVProject::IsMainProject() const {
  return OVIsGuidSet(PROJECT_NR) && platform::equalsNoCase(PROJECT_NR, Parent_Project_Nr);
}

void TOVProject::CheckInsert() {
  if (OVIsGuidEmpty(user_nr)) user_nr = OVGetUserNr(Context);
  if (OVIsGuidEmpty(secondincharge_nr)) secondincharge_nr = OVEmptyGuid(1);
  if (OVIsGuidSet(Parent_Project_Nr) && !platform::equalsNoCase(Parent_Project_Nr, PROJECT_NR) &&
      SubprojectOrder == 0) {
    CreateDatamod();
    SubprojectOrder = OVGetNextSubprojectOrder(DM->Connection(), Parent_Project_Nr);
  }
  CheckUpdate();
}

void TOVProject::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  Comment = OVDecodeURLText(Comment);
  if (OVIsGuidEmpty(Client_Nr)) {
    if (OVIsGuidSet(Parent_Project_Nr) && !platform::equalsNoCase(Parent_Project_Nr, PROJECT_NR)) {
      CreateDatamod();
      Client_Nr = OVDBOpenSqlGetFieldValue(DM->Connection(), Context,
                                           "select client_nr from projects where project_nr = :PARENT", std::string(),
                                           {}, {{"PARENT", Parent_Project_Nr}});
    } else {
      Client_Nr = OVEmptyGuid(1);
    }
  }
  if (OVIsGuidEmpty(Parent_Project_Nr)) Parent_Project_Nr = PROJECT_NR;
  for (std::string* reference : {&created_workgroup_nr, &ProjectType_Nr})
    if (OVIsGuidEmpty(*reference)) *reference = OVEmptyGuid(1);
  if (OVIsGuidEmpty(user_nr)) throw EServiceInvalidValue("Incharge must not be empty");
  for (std::string* reference : {&secondincharge_nr, &maincontact_nr, &pricetable_id_nr})
    if (OVIsGuidEmpty(*reference)) *reference = OVEmptyGuid(1);
  if (Projectname.empty()) throw EServiceInvalidValue("Projectname must not be empty");
}
