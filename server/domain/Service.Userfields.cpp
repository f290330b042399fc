#include "server/domain/Service.Userfields.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& UserfieldsCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVUserfield>};
  static const TOVCatalogueInfo info{
      {"updUserfields",
       "userfields",
       "USERFIELD_NR",
       &statements,
       "Userfield not found",
       {.edit = Userright::UserfieldsEdit,
        .add = Userright::UserfieldsEdit,
        .del = Userright::UserfieldsEdit,
        .addBySingleRight = true,
        .deleteBySingleRight = true,
        .readsUnchecked = true}},
      "dsUserfields",
      "SELECT * FROM userfields WHERE storniert is null and userfield_nr <> '%s' ORDER BY tablename"};
  return info;
}

TUserfieldsService::TUserfieldsService(TdmMain* AdmMain) : TOVCatalogueService(AdmMain, UserfieldsCatalogue()) {}

std::unique_ptr<TOVUserfield> TUserfieldsService::GetByNR(const std::string& tablename) {
  CheckListRights();
  platform::db::Query row = OVDBOpenSql(GetConnection(), Context(),
                                        "SELECT * FROM userfields WHERE tablename = :tablename and storniert is null",
                                        {{"tablename", tablename}});
  auto userfield = std::make_unique<TOVUserfield>();
  if (!row.eof()) OVRowToObject(row, *userfield);
  return userfield;
}

void TUserfieldsService::UpdateByTablename(const std::string& tablename, TOVUserfield& AUserfield) {
  const std::unique_ptr<TOVUserfield> stored = GetByNR(tablename);
  if (stored->userfield_nr.empty()) throw EServiceMissing(std::string(Entity().notFound));
  AUserfield.userfield_nr = stored->userfield_nr;
  Update(AUserfield);
}
