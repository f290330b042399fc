#include "server/domain/Service.Taskstates.h"

#include "server/core/OVUserrights.h"

namespace {

TOVUpdateObject TaskstatesStatements() {
  return OVMakeUpdateObject("taskstates", "taskstate_nr",
                            {{"taskstate_nr"},
                             {"taskstatename"},
                             {"taskstate_id"},
                             {"comment"},
                             {"active"},
                             {"icon"},
                             {"orderpos"},
                             {"date_created"},
                             {"creator_nr"},
                             {"lastchange"},
                             {"lastchangeby_nr"}});
}

}  // namespace

const TOVCatalogueInfo& TaskstatesCatalogue() {
  static const TOVCatalogueInfo info{{"updTaskstates",
                                      "taskstates",
                                      "TASKSTATE_NR",
                                      "Taskstate not found",
                                      {.edit = Userright::TaskstatesEdit,
                                       .add = Userright::TaskstatesEdit,
                                       .del = Userright::TaskstatesEdit,
                                       .addBySingleRight = true,
                                       .editBySingleRight = true,
                                       .deleteBySingleRight = true,
                                       .readsUnchecked = true}},
                                     "dsTaskstates",
                                     "SELECT * FROM taskstates WHERE storniert is null and active = 1 and taskstate_nr "
                                     "<> '%s' and taskstate_id >= 100  ORDER BY orderpos, taskstate_id",
                                     &TaskstatesStatements};
  return info;
}

TTaskstatesService::TTaskstatesService(TdmMain* AdmMain) : TOVCatalogueService(AdmMain, TaskstatesCatalogue()) {}
