/*
 * Builds the project-state catalogue description once, in function statics, and hands it to the
 * catalogue base class through TProjectstatesService's constructor.
 */
#include "server/domain/Service.Projectstates.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& ProjectstatesCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVProjectstate>};
  // The list leaves out deleted and inactive states, ids below 100 and the key put in for '%s';
  // edit, add and delete all need the single edit right, and reads are not checked.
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
