/*
 * Describes project types once, in function statics, for the catalogue base class, and adds a read
 * that returns the whole list as an open query together with its row count.
 */
#include "server/domain/Service.Projecttypes.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& ProjecttypesCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVProjecttype>};
  // Unlike project states, adding and deleting each need their own right; the list holds every
  // type not deleted, sorted by name.
  static const TOVCatalogueInfo info{{"updProjecttypes",
                                      "projecttypes",
                                      "PROJECTTYPE_NR",
                                      &statements,
                                      "Projecttype not found",
                                      {.edit = Userright::ProjecttypesEdit,
                                       .add = Userright::ProjecttypesAdd,
                                       .del = Userright::ProjecttypesDelete,
                                       .readsUnchecked = true}},
                                     "dsProjecttypes",
                                     "SELECT * FROM projecttypes WHERE storniert is null ORDER BY typename"};
  return info;
}

TProjecttypesService::TProjecttypesService(TdmMain* AdmMain) : TOVCatalogueService(AdmMain, ProjecttypesCatalogue()) {}

// Checks the list rights before any query, counts the rows of the same list statement and then
// opens that statement without parameters and with a default Paging.
platform::db::Query TProjecttypesService::GetAllAsDataset(std::int64_t& totalcount) {
  CheckListRights();
  const std::string sql = OVCatalogueListSQL(Catalogue());
  totalcount = GetRecordCount(sql);
  return OpenList(sql, {}, platform::db::Paging{});
}
