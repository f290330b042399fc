/*
 * Builds a catalogue's list statement, with its first %s set to the empty GUID, and its statement
 * reading one live row by key.
 */
#include "server/domain/Service.Catalogue.h"

std::string OVCatalogueListSQL(const TOVCatalogueInfo& info) {
  std::string sql(info.listSQL);
  // Only the first marker is replaced; a list text without a marker is returned as it is.
  const std::size_t marker = sql.find("%s");
  if (marker != std::string::npos) sql.replace(marker, 2, kOVEmptyGuid);
  return sql;
}

std::string OVCatalogueByKeySQL(const TOVCatalogueInfo& info) {
  const std::string key(info.entity.keyColumn);
  return "SELECT * FROM " + std::string(info.entity.table) + " WHERE " + key + " = :" + key + " and storniert is null";
}
