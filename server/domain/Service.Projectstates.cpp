#include "server/domain/Service.Projectstates.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& ProjectstatesCatalogue() {
  static const TOVEntityStatements statements{.columns = {{"projectstate_nr"},
                                                          {"projectstatename"},
                                                          {"projectstate_id"},
                                                          {"comment"},
                                                          {"active"},
                                                          {"icon"},
                                                          {"orderpos"},
                                                          {"date_created"},
                                                          {"creator_nr"},
                                                          {"lastchange"},
                                                          {"lastchangeby_nr"}}};
  static const TOVCatalogueInfo info{
      {"updProjectstates",
       "projectstates",
       "PROJECTSTATE_NR",
       &statements,
       "Projectstate not found",
       {.edit = Userright::ProjectstatesEdit,
        .add = Userright::ProjectstatesEdit,
        .del = Userright::ProjectstatesEdit,
        .readsUnchecked = true}},
      "dsProjectstates",
      "SELECT * FROM projectstates WHERE storniert is null and active = 1 and PROJECTSTATE_NR <> '%s' and "
      "projectstate_id >= 100  ORDER BY orderpos, projectstate_id"};
  return info;
}

TProjectstatesService::TProjectstatesService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, ProjectstatesCatalogue()) {}
