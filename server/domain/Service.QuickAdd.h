// Quick adds from the clients' input fields (a client or a task from one name) and the look-ups of a
// record's key by its number. Look-ups answer the empty text for a record the caller may not see, exactly
// as for one that does not exist; deleted records are found as well, so that a number once used stays taken.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/core/Service.Base.h"

class TQuickAddService : public TServiceBase {
 public:
  explicit TQuickAddService(TdmMain* AdmMain = nullptr) : TServiceBase(AdmMain) {}

  std::string ClientByClientId(const std::string& clientid);
  std::string ProjectByProjectnumber(const std::string& projectnumber);
  std::string TaskByTasknumber(const std::string& tasknumber);

  // A new active client with the next client number; the new key. In multi-workgroup mode the workgroup
  // must be one the caller belongs to (empty: the caller's main workgroup); otherwise it is always the
  // caller's main workgroup.
  std::string AddClient(const std::string& clientname, std::string created_workgroup_nr);
  // A new team project with time account, the caller assigned to it; the new key. Without parent it is a
  // main project (its own parent); under a subproject it lands under that subproject's main project, and a
  // main project that gets its first subproject stops recording time itself. Without client it takes the
  // parent's (or the empty marker without parent). A parent or client given must name a live record the
  // caller sees. The workgroup as for AddClient.
  std::string AddProject(const std::string& projectname, std::string client_nr, std::string parent_project_nr,
                         const std::string& projectnumber, std::string created_workgroup_nr);
  // A new task (already read, priority 3) with the next task number on a live project; the new key.
  // An empty user means the caller.
  std::string AddTask(const std::string& subject, std::string project_nr, const std::string& user_nr);
  // A new note on a client, project or task; a missing project is taken from the task, a missing client
  // from the project. Every key given must name a live record the caller can see.
  std::string AddNote(const std::string& subject, std::string client_nr, std::string project_nr, std::string todo_nr);

 private:
  // A look-up of a record's key by its number: `sql` selects the key of the rows with the number (any
  // deletion mark), `alias` names the record's table in it, `securityAlias` the table whose security
  // level applies; `seeAllRight` is the right to see every record of the kind.
  struct TNumberLookup {
    std::string sql;
    std::string_view alias;
    std::string_view securityAlias;
    std::string_view seeAllRight;
  };
  // The first live record with the number that the caller sees (`visible`: the entity's list visibility),
  // else a deleted one with it, found as well: a number once used stays taken.
  std::string KeyByNumber(const TNumberLookup& lookup, const platform::db::Params& params,
                          const std::function<bool(const std::string&)>& visible);
  // The first key the statement finds that names a record the caller sees (the entity's list visibility).
  std::string FirstKey(const std::string& sql, const platform::db::Params& params,
                       const std::function<bool(const std::string&)>& visible);
  // The workgroup a new client or project is created in.
  std::string CreatedWorkgroup(const std::string& created_workgroup_nr);
};

// "Parameter "X" is missing or empty."
std::string QuickAddMissingText(std::string_view name);
