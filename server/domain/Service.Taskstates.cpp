/*
 * Describes task states as a catalogue for the generic catalogue service, which does all listing
 * and writing from this description. The description holds the shared property statements, the
 * rights (the one edit right for add, edit and delete, each checked on its own), the not-found
 * message and the list statement.
 */
#include "server/domain/Service.Taskstates.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& TaskstatesCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVTaskstate>};
  // Reads skip the rights check. The list drops deleted and inactive rows, ids below 100 and the
  // one key put in for the %s placeholder. It orders by position, then by id.
  static const TOVCatalogueInfo info{{"updTaskstates",
                                      "taskstates",
                                      "TASKSTATE_NR",
                                      &statements,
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
                                     "<> '%s' and taskstate_id >= 100  ORDER BY orderpos, taskstate_id"};
  return info;
}

TTaskstatesService::TTaskstatesService(TdmMain* AdmMain) : TOVCatalogueService(AdmMain, TaskstatesCatalogue()) {}
