// Display names of one client, project, task or user by key, for clients that show a record they only know
// by its key. A malformed key, a missing record or one outside the caller's security level all answer the
// same object with empty texts and zero numbers, so that keys cannot be probed.
#pragma once

#include <string>

#include "platform/web/WebError.h"
#include "server/core/Service.Base.h"

class TNameLookupsService : public TServiceBase {
 public:
  explicit TNameLookupsService(TdmMain* AdmMain = nullptr) : TServiceBase(AdmMain) {}

  // {"client_nr","clientname","clientid"}
  platform::web::Json Clientname(const std::string& client_nr);
  // {"project_nr","client_nr","parent_project_nr","projectname","projectnumber","clientname",
  //  "mainprojectname","mainprojectnumber","clientid","timeaccount","state","addtimestampmode","projectstate"}
  platform::web::Json Projectname(const std::string& project_nr);
  // {"todo_nr","project_nr","subject","tasknumber","client_nr","parent_project_nr","clientname","clientid",
  //  "mainprojectname","mainprojectnumber","projectname","projectnumber"}
  platform::web::Json Taskname(const std::string& todo_nr);
  // {"user_nr","firstname","lastname","loginname","persnr","title","nickname"}
  platform::web::Json Username(const std::string& user_nr);

  // The names a printed list's header shows for the keys the list is narrowed to: the client's name, the
  // project's full name and the user's full name, each empty for an unset key or a record outside the
  // caller's lists (a print holds nothing its list would not show).
  struct THeaderNames {
    std::string client, project, user;
  };
  THeaderNames HeaderNames(const std::string& client_nr, const std::string& project_nr, const std::string& user_nr);

 private:
  // Whether the caller sees the record of a key (the entity's list visibility).
  using TVisibility = bool (*)(TdmMain*, platform::web::WebContext*, const std::string&);
  // The first row of the statement narrowed to the key (bound); an empty query for a malformed key or a
  // record the caller does not see.
  platform::db::Query OpenByKey(std::string sql, const std::string& keyColumn, const std::string& key,
                                TVisibility visible = nullptr);
};
