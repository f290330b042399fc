#include "server/rest/Controller.Users.h"

#include "server/core/OVFuncs.h"
#include "server/rest/Controller.ListFilters.h"

void TUsersController::GetUsers() {
  const TOVPagingParams paging = GetPagingParams();
  const TUsersServiceFilterParams filter = OVReadFilter(OVUsersFilter(), TOVQueryReader(Context()));
  // The users list has no print.
  if (filter.output != opmJson) return RenderNothing();
  RenderListJson(OVQueryRowsJsonText(Service<TUsersService>().GetAll(paging, filter)));
  WriteHints(paging.PageNumber);
}

void TUsersController::GetByKey() {
  const std::string& key = PathParam("user_nr");
  std::unique_ptr<TOVUser> user;
  try {
    user = Read(key == "current" ? OVGetUserNr(&Context()) : RecordKey());
  } catch (const EServiceException& e) {
    // A user that is missing or hidden answers 500, as the users resource always has.
    throw platform::web::WebException(e.what(), 500);
  }
  Render(OVUserToJson(*user, Context().serializers()));
}

void TUsersController::ReadUser(TOVUser& user, std::string* password) {
  OVReadBody(Context(), [&](const nlohmann::ordered_json& body) {
    OVUserFromJson(user, body, Context().serializers());
    // Decoded as the login decodes what it checks.
    if (password) *password = OVDecodeURLText(OVInitialPasswordFromJson(body));
  });
  Adopt(user);
}

void TUsersController::Create() {
  TOVUser user;
  std::string password;
  ReadUser(user, &password);
  ResourceService().Add(user, password);
  Context().response().setHeader("Location", std::string(TUsersResource::texts.classPath) + "/" + user.USER_NR);
  RenderStatus(201, TUsersResource::texts.created);
}

void TUsersController::UpdateByKey() {
  TOVUser user;
  ReadUser(user, nullptr);
  ChangeByKey([&] {
    user.USER_NR = ChangedRecordKey(user.USER_NR);
    ResourceService().Update(user);
  });
  RenderStatus(200, TUsersResource::texts.updated);
}

void TUsersController::GetUsersByName() { RenderObjects(Service<TUsersService>().GetByName(PathParam("username"))); }
