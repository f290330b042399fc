#include "server/rest/Controller.Catalogues.h"

void TProjecttypesController::GetProjecttypesWithMetadata() {
  std::int64_t count = 0;
  const platform::db::Query query = GetProjecttypesService().GetAllAsDataset(count);
  Render(platform::web::DataSetHolder(OVQueryRowsToJson(query),
                                      platform::web::Json{{"page", "1"}, {"count", std::to_string(count)}}));
}

void TUserfieldsController::GetByKey() { Render(OVObjectToJson(*Read(PathParam("tablename")))); }

std::unique_ptr<TOVUserfield> TUserfieldsController::Existing() {
  std::unique_ptr<TOVUserfield> existing = Read(PathParam("tablename"));
  if (existing->userfield_nr.empty()) throw platform::web::WebException("Userfield not found", 404);
  return existing;
}

void TUserfieldsController::UpdateByKey() {
  Existing();
  TOVUserfield object;
  OVReadBody(Context(), object);
  Adopt(object);
  GetUserfieldsService().UpdateByTablename(PathParam("tablename"), object);
  RenderStatus(200, "Userfield Updated");
}

void TUserfieldsController::DeleteByKey() {
  auto& service = GetUserfieldsService();
  service.StartTransaction();
  try {
    std::unique_ptr<TOVUserfield> existing = Existing();
    service.Delete(*existing);
    service.Commit();
  } catch (...) {
    service.Rollback();
    throw;
  }
  RenderNothing();
}
