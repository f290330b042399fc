#include "server/rest/Controller.Catalogues.h"

void TProjecttypesController::GetProjecttypesWithMetadata() {
  std::int64_t count = 0;
  const platform::db::Query query = Service<TProjecttypesService>().GetAllAsDataset(count);
  // {"data": rows, "meta": {"page": "1", "count": "n"}}
  std::string body = "{\"data\":";
  platform::web::JsonText out(body);
  OVWriteQueryRowsJson(query, out);
  out.raw(",\"meta\":{\"page\":\"1\",\"count\":");
  out.string(std::to_string(count));
  out.raw("}}");
  RenderJsonText(std::move(body));
}

void TUserfieldsController::GetByKey() { RenderJsonText(OVObjectJsonText(*Read(PathParam("tablename")))); }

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
  Service<TUserfieldsService>().UpdateByTablename(PathParam("tablename"), object);
  RenderStatus(200, "Userfield Updated");
}

void TUserfieldsController::DeleteByKey() {
  auto& service = Service<TUserfieldsService>();
  service.InTransaction([&] { service.Delete(*Existing()); });
  RenderNothing();
}
