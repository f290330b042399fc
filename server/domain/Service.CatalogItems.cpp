/*
 * Describes the catalogue-item entity and implements its service on TOVEntityService. The list
 * filters on search, category and unit, each as a bound parameter. Add and Update run a fixed
 * sequence: rights, adoption into the service, the object's own check, key forms, lookup keys, and
 * then the write. Delete and Update refuse the system row whose key is the empty GUID and report
 * it as not found.
 */
#include "server/domain/Service.CatalogItems.h"

#include <cctype>

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"
#include "server/domain/Entities.Keys.h"
#include "server/domain/Service.ItemCategories.h"
#include "server/domain/Service.Itemunits.h"
#include "platform/base/Text.h"

const TOVEntityInfo& CatalogItemsEntity() {
  // Neither the creation audit nor the creating workgroup is the request's to change; the deletion mark is
  // cleared by the update itself (updateRevives).
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVCatalogItem>,
                                              .insertOnly = {"catalogitem_nr", "date_created", "creator_nr"}};
  // The fourth right slot repeats the edit right, so deleting needs edit; the trailing false is a
  // flag with no name in the code.
  static const TOVEntityInfo info{"updCatalogItems",
                                  "catalogitems",
                                  "CATALOGITEM_NR",
                                  &statements,
                                  "Catalogitem not found",
                                  {Userright::CatalogitemsView, Userright::CatalogitemsEdit, Userright::CatalogitemsAdd,
                                   Userright::CatalogitemsEdit, false},
                                  /*listKey=*/{},
                                  /*updateRevives=*/true};
  return info;
}

TCatalogItemsService::TCatalogItemsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, CatalogItemsEntity()) {}

std::vector<std::unique_ptr<TOVCatalogItem>> TCatalogItemsService::GetAll(
    const TOVPagingParams& paging, const std::string& search, const TCatalogItemsServiceFilterParams& filter) {
  CheckListRights();
  // An empty key after OVFilterKey means that filter is not applied.
  const std::string categoryNr = OVFilterKey(filter.itemcategory_nr);
  const std::string unitNr = OVFilterKey(filter.itemunit_nr);
  platform::db::Params params;
  std::string sql =
      "SELECT ci.* FROM catalogitems ci WHERE storniert is null and active = 1 and catalogitem_nr <> :emptyguid"
      "   ORDER BY itemname";
  if (!search.empty()) {
    std::string condition = OVSQLTextSearch({"ci.itemname"}, "search");
    // A whole-number search also matches the article number as text with the same pattern; for
    // example "42" can hit the name or the number.
    if (platform::isWholeNumber(search)) condition += " or { fn CONVERT( ci.itemnumber , CHAR ) } like :search";
    sql = OVSQLAddWhere(sql, condition);
    params.set("search", OVSQLSearchPattern(search));
  }
  if (!categoryNr.empty()) {
    sql = OVSQLAddWhere(sql, "ci.itemcategory_nr = :itemcategory_nr");
    params.set("itemcategory_nr", categoryNr);
  }
  if (!unitNr.empty()) {
    sql = OVSQLAddWhere(sql, "ci.itemunit_nr = :itemunit_nr");
    params.set("itemunit_nr", unitNr);
  }
  // The built-in item-name order is replaced only when the sort field resolves to a list
  // expression; otherwise it stays.
  if (!OVListSortExpression(sql, paging.SortField).empty())
    sql = OVSQLSetOrderBy(sql, OVSortClause(sql, paging.SortField, paging.SortDirection, "itemname"));
  return OVQueryToObjects<TOVCatalogItem>(OpenPagedList(sql, params, paging));
}

std::unique_ptr<TOVCatalogItem> TCatalogItemsService::GetByNR(const std::string& CATALOGITEM_NR) {
  CheckListRights();
  return ReadObject<TOVCatalogItem>(
      "dsCatalogItems",
      "SELECT * FROM catalogitems WHERE CATALOGITEM_NR = :CATALOGITEM_NR and storniert is null"
      " and catalogitem_nr <> :emptyguid",
      {{"CATALOGITEM_NR", CATALOGITEM_NR}});
}

void TCatalogItemsService::Delete(TOVCatalogItem& ACatalogitem) {
  CheckDeleteRights();
  AdoptObject(ACatalogitem);
  // The system row is refused before deleting. A delete that touches any count but exactly one row
  // is also reported as not found.
  if (platform::equalsNoCase(ACatalogitem.catalogitem_nr, kOVEmptyGuid) || DeleteObject(ACatalogitem) != 1)
    throw EServiceMissing(std::string(Entity().notFound));
}

void TCatalogItemsService::Add(TOVCatalogItem& ACatalogitem) {
  CheckAddRights();
  AdoptObject(ACatalogitem);
  ACatalogitem.CheckInsert();
  RequireKeyForms(ACatalogitem, TOVWrittenRecord::New);
  // A new article has no key of its own yet, so it passes an empty `kept`.
  RequireLookupKeys(ACatalogitem, {});
  InsertObject(ACatalogitem, ACatalogitem.catalogitem_nr);
}

void TCatalogItemsService::Update(TOVCatalogItem& ACatalogitem) {
  CheckEditRights();
  AdoptObject(ACatalogitem);
  // The system row cannot be changed, even by a caller with edit rights.
  if (platform::equalsNoCase(ACatalogitem.catalogitem_nr, kOVEmptyGuid))
    throw EServiceMissing(std::string(Entity().notFound));
  ACatalogitem.CheckUpdate();
  RequireKeyForms(ACatalogitem, TOVWrittenRecord::Changed);
  RequireLookupKeys(ACatalogitem, ACatalogitem.catalogitem_nr);
  ModifyObject(ACatalogitem, ACatalogitem.catalogitem_nr);
}

void TCatalogItemsService::RequireLookupKeys(const TOVCatalogItem& ACatalogitem, const std::string& kept) {
  // Both lookups get the same `kept` key, so a unit or category the article already names passes
  // even when it is no longer live.
  RequireLookupKey(ItemunitsCatalogue().entity, "itemunit_nr", ACatalogitem.itemunit_nr, kept);
  RequireLookupKey(ItemCategoriesCatalogue().entity, "itemcategory_nr", ACatalogitem.itemcategory_nr, kept);
}
