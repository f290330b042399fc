// TJSONRPCController: the service's JSON-RPC 2.0 API at POST "/api/jsonrpc". One controller object per
// request; its public API methods are called by name with positional parameters (the method table in
// Controller.JSONRPC.Methods.cpp declares all of them once: name, parameter types, answer kind, body).
//
// The methods convert their parameters, call the services of server/domain on the controller's own data
// module (made on first use) and convert the answers. Failures are exceptions whose message the client
// receives as the JSON-RPC error (code 0).
//
// The method groups live in one source file each: Controller.JSONRPC.Timestamps.cpp (live time recording),
// Controller.JSONRPC.TimeReads.cpp (time-record reads, overview, setters), Controller.JSONRPC.Tasks.cpp (task
// and project-item values), Controller.JSONRPC.Projects.cpp (clients and projects), Controller.JSONRPC.PickLists.cpp
// (recent items, favourites, searches), Controller.JSONRPC.QuickAdd.cpp (quick add, look-up by number),
// Controller.JSONRPC.Lookups.cpp (start-page numbers, password change, name look-ups) and
// Controller.JSONRPC.Documents.cpp (document transfer).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/OVController.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Times.h"
#include "server/domain/Service.Tasks.h"
#include "server/jsonrpc/JSONRPC.Engine.h"

namespace platform::db {
class Connection;
class Query;
}  // namespace platform::db

class TTimeRecordingService;
struct TOVCountDateRange;

class TJSONRPCController : public TOVController {
 public:
  // The one action: reads the request body, dispatches, writes the answer (204 without body for a
  // notification). A request without a logged user is refused with 401.
  void HandleRequest();

  // ---- Live time recording ----
  std::unique_ptr<TOVTimestamp> TimestampStart(const std::string& sStarttime, const std::string& sTimezone,
                                               const std::string& user_nr, const std::string& project_nr,
                                               const std::string& todo_nr, const std::string& comment,
                                               const std::string& activity_nr, const std::string& pricegroup_nr,
                                               const std::string& location, double locationLat, double locationLong);
  std::unique_ptr<TOVTimestamp> TimestampStop(const std::string& sStoptime, const std::string& user_nr,
                                              const std::string& comment);
  std::unique_ptr<TOVTimestamp> TimestampPause(const std::string& sPausedTime, const std::string& user_nr);
  std::unique_ptr<TOVTimestamp> TimestampSplit(const std::string& times_nr, const std::string& sSplitTime);

  // ---- Time-record reads, overview, setters ----
  std::unique_ptr<TOVTimestamp> TimestampSetComment(const std::string& times_nr, const std::string& comment);
  std::unique_ptr<TOVTimestamp> TimestampSetLocation(const std::string& times_nr, const std::string& location,
                                                     double lat, double lng);
  std::unique_ptr<TOVTimestamp> TimestampSetActivity(const std::string& times_nr, const std::string& activity_nr);
  std::unique_ptr<TOVTimestamp> TimestampSetPricegroup(const std::string& times_nr, const std::string& pricegroup_nr);
  std::unique_ptr<TOVTimestamp> TimestampSetTimestampState(const std::string& times_nr, int timestampstate);
  std::unique_ptr<TOVTimestamp> GetActiveTimestamp(const std::string& user_nr);
  std::unique_ptr<TOVTimestamp> GetTimestamp(const std::string& times_nr);
  TRpcTable GetActiveTimestamps(int iVisibility, const std::string& username, bool activetimestamponly, int count);

  // ---- User statistics ----
  TRpcJson GetUserTotals(const std::string& user_nr);
  int GetUserClientCount();
  int GetUserProjectCount();
  int GetUserTaskCount();
  int GetUserTotalminutesToday();
  int GetUserTotalminutesThisWeek();
  int GetUserTotalminutesThisMonth();

  std::string UserSetPasswordCurrentUser(const std::string& password_new, const std::string& password_old);

  // ---- Name look-ups ----
  TRpcJson GetClientname(const std::string& client_nr);
  TRpcJson GetProjectname(const std::string& project_nr);
  TRpcJson GetTaskname(const std::string& todo_nr);
  TRpcJson GetUsername(const std::string& user_nr);

  // ---- Project values ----
  std::string ProjectGetProjectnumber(const std::string& project_nr);
  int ProjectGetForceCommentMode(const std::string& project_nr);
  int ProjectGetTimeaccount(const std::string& project_nr);
  int ProjectGetFavorite(const std::string& project_nr);

  // ---- Client and project setters, counters, minute totals, number, assignment ----
  std::string ProjectSetProjectState(const std::string& project_nr, int projectstate);
  std::string ProjectSetAccountMode(const std::string& project_nr, int accountmode);
  std::string ProjectSetProjectname(const std::string& project_nr, const std::string& projectname);
  std::string ProjectSetProjectType(const std::string& project_nr, const std::string& projecttype_nr);
  std::string ProjectSetFavorite(const std::string& project_nr, bool favorite);
  std::string ProjectSetProgress(const std::string& project_nr, int progress);
  std::string ClientGetContactCount(const std::string& client_nr);
  std::string ProjectGetSubProjectCount(const std::string& client_nr, const std::string& project_nr,
                                        bool teamprojectsonly);
  std::string ProjectGetUserCount(const std::string& project_nr);
  std::string ProjectGetDocumentCount(const std::string& client_nr, const std::string& project_nr,
                                      const std::string& todo_nr);
  std::string ProjectGetNoteCount(const std::string& client_nr, const std::string& project_nr,
                                  const std::string& todo_nr);
  std::string ProjectGetProjectitemCount(const std::string& client_nr, const std::string& project_nr);
  std::string ProjectGetTaskCount(const TRpcJson& aparamsObj);
  std::string ProjectGetTimestampCount(const TRpcJson& aparamsObj);
  std::string ClientGetMinutesNeeded(const std::string& client_nr);
  std::string ProjectGetMinutesNeeded(const std::string& project_nr);
  std::string TaskGetMinutesNeeded(const std::string& todo_nr);
  std::string ProjectRecalcMinutesNeeded(const std::string& project_nr);
  std::string TaskRecalcMinutesNeeded(const std::string& todo_nr);
  std::string ProjectGetNextProjectNumber();
  std::string ProjectAssignUser(const std::string& project_nr, const std::string& user_nr, bool assignsubprojects);
  std::string ProjectUnassignUser(const std::string& project_nr, const std::string& user_nr);

  // ---- Quick add and look-up by number ----
  std::string GetClientByClientID(const std::string& clientid);
  std::string GetProjectByProjectnumber(const std::string& projectnumber);
  std::string GetTaskByTasknumber(const std::string& tasknumber);
  std::string AddClient(const std::string& clientname, const std::string& created_workgroup_nr);
  std::string AddProject(const std::string& projectname, const std::string& client_nr,
                         const std::string& parent_project_nr, const std::string& projectnumber,
                         const std::string& created_workgroup_nr);
  std::string AddTask(const std::string& subject, const std::string& project_nr, const std::string& user_nr);
  std::string AddNote(const std::string& subject, const std::string& client_nr, const std::string& project_nr,
                      const std::string& todo_nr);

  // ---- Tasks and project items ----
  std::string TaskSetSubject(const std::string& todo_nr, const std::string& subject);
  std::string TaskSetRead(const std::string& todo_nr);
  std::string TaskSetUnread(const std::string& todo_nr);
  std::string TaskSetUser(const std::string& todo_nr, const std::string& user_nr);
  std::string TaskSetTaskState(const std::string& todo_nr, int taskstate);
  std::string TaskSetTodoCategory(const std::string& todo_nr, const std::string& todocategory_nr);
  std::string TaskGetContent(const std::string& todo_nr);
  std::string TaskSetPriority(const std::string& todo_nr, int priority);
  TRpcTable TaskGetChartTotals(const TRpcJson& aparamsObj);
  std::string ProjectitemSetQuantity(const std::string& projectitem_nr, float quantity);
  std::string ProjectitemSetItemunit(const std::string& projectitem_nr, const std::string& itemunit_nr);
  std::string ProjectitemSetItemcategory(const std::string& projectitem_nr, const std::string& itemcategory_nr);

  // ---- Recent items, favourites and searches ----
  TRpcTable GetRecentClients(const std::string& user_nr, int numberOfClients);
  TRpcTable GetRecentProjects(const std::string& user_nr, int numberOfProjects);
  TRpcTable GetRecentTasks(const std::string& user_nr, int numberOfTasks);
  TRpcTable GetFavoriteProjects(const std::string& user_nr, int numberOfProjects);
  std::string GetFavoriteProjectsCount(const std::string& user_nr);
  std::string UserClearFavorites();
  TRpcTable SearchClients(const std::string& name, int numberOfClients);
  TRpcTable SearchProjects(const std::string& name, const std::string& client_nr, const std::string& parent_project_nr,
                           bool mainprojectsonly, bool canstartonly, int numberOfProjects);
  TRpcTable SearchTasks(const std::string& subject, const std::string& project_nr, bool canstartonly,
                        int numberOfTasks);
  TRpcTable SearchUser(const std::string& name, int numberOfUsers);
  TRpcTable SearchLocation(const std::string& location, int numberOfLocations);

  // ---- Document transfer ----
  // Written straight into the answer (TRpcWrittenText): a document's file is never held twice.
  TRpcWrittenText DocumentGetContent(const std::string& document_nr);
  std::string DocumentAddFile(const std::string& client_nr, const std::string& project_nr, const std::string& todo_nr,
                              const std::string& title, const std::string& filename,
                              const std::string& documentfolder_nr, const std::string& content);
  std::string DocumentSetDocumentfolder(const std::string& document_nr, const std::string& documentfolder_nr);

  // The method table (all API methods in declaration order).
  static const std::vector<TRpcMethod<TJSONRPCController>>& Methods();

 protected:
  // ---- Conventions every method shares ----
  std::string Me();
  // Empty: the logged user; then "missing" / "not valid".
  std::string UserOrMe(const std::string& user_nr);
  [[noreturn]] static void ParameterMissing(std::string_view name);
  // The date range of the filtered counts from the query string.
  TOVCountDateRange CountDateRange() const;
  // A text answer that is a JSON object, written by the JSON library (quotes and controls escaped).
  static std::string JsonText(const TRpcJson& object);

  // ---- Shared steps of the time recording ----
  // The record by key without the caller's visibility filter (the answer of the writing methods, which
  // checked the caller's rights on the record already); a zero object when there is no live row.
  std::unique_ptr<TOVTimestamp> ReadTimestamp(const std::string& times_nr, bool applyVisibility);
};

// The registration of the controller at "/api/jsonrpc" for the web module.
platform::web::ControllerRegistration JSONRPCControllerRegistration();
