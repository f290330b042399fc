/*
 * Provides the price-group entity description and the service methods that the shared
 * TOVEntityService base runs with it. List and read check the list rights, run their own SELECT
 * and turn the rows into objects. Add and Update go straight to the base with the key field.
 * Delete checks the rights, then, inside one transaction, counts live references from time
 * records, project assignments and users, and removes the row only when there are none.
 */
#include "server/domain/Service.Pricegroups.h"

#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"

namespace {

// Everything that refers to a price group and would lose it.
constexpr std::string_view kPricegroupUses =
    "select pricegroup_nr from times where storniert is null and pricegroup_nr = :pricegroup_nr"
    " union all select pricegroup_nr from userprojects where storniert is null and pricegroup_nr = :pricegroup_nr"
    " union all select pricegroup_nr from users where storniert is null and pricegroup_nr = :pricegroup_nr";

}  // namespace

const TOVEntityInfo& PricegroupsEntity() {
  // Price groups are removed, not marked.
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVPricegroup>,
                                              .deleted = TOVDeletedRows::Removed};
  static const TOVEntityInfo info{
      "updPricegroups",
      "pricegroups",
      "PRICEGROUP_NR",
      &statements,
      "Pricegroup not found",
      {Userright::Pricegroups, Userright::PricegroupsEdit, Userright::PricegroupsAdd, Userright::PricegroupsDelete},
      /*listKey=*/{},
      /*updateRevives=*/true};
  return info;
}

TPricegroupsService::TPricegroupsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, PricegroupsEntity()) {}

std::vector<std::unique_ptr<TOVPricegroup>> TPricegroupsService::GetAll(const TOVPagingParams& paging,
                                                                        const std::string& search) {
  CheckListRights();
  // The `:emptyguid` condition keeps the system row out of the list. Only active, live groups
  // appear, with three columns each.
  std::string sql =
      "SELECT pg.pricegroup_nr, pg.pricegroupid, pricegroupname  FROM pricegroups pg "
      " WHERE pg.storniert is null and pg.active = 1 and pg.pricegroup_nr <> :emptyguid";
  platform::db::Params params;
  if (!search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"pg.pricegroupname"}, "search"));
    params.set("search", OVSQLSearchPattern(search));
  }
  sql = OVSetPlainSortOrder(sql, paging.SortField, paging.SortDirection);
  return OVQueryToObjects<TOVPricegroup>(OpenPagedList(sql, params, paging));
}

std::unique_ptr<TOVPricegroup> TPricegroupsService::GetByNR(const std::string& pricegroup_nr) {
  CheckListRights();
  return ReadObject<TOVPricegroup>("dsPricegroups",
                                   "SELECT pg.*  FROM pricegroups pg WHERE pg.storniert is null "
                                   " and pg.PRICEGROUP_NR = :PRICEGROUP_NR ",
                                   {{"PRICEGROUP_NR", pricegroup_nr}});
}

void TPricegroupsService::Delete(TOVPricegroup& APricegroup) {
  CheckDeleteRights();
  // The check and the removal run in one transaction, so a failed check, which throws, removes
  // nothing.
  InTransaction([&] {
    if (GetRecordCount(kPricegroupUses, {{"pricegroup_nr", APricegroup.pricegroup_nr}}) > 0)
      throw EServiceRefused(std::string(kPricegroupInUse));
    DeleteObjectChecked(APricegroup);
  });
}

void TPricegroupsService::Add(TOVPricegroup& APricegroup) { AddObject(APricegroup, APricegroup.pricegroup_nr); }

void TPricegroupsService::Update(TOVPricegroup& APricegroup) { UpdateObject(APricegroup, APricegroup.pricegroup_nr); }
