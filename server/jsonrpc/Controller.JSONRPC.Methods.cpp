// The one method table of the JSON-RPC API, in the declaration order the clients know: name, parameter
// types in order, answer kind, body; a name not in the table answers "Method not found". A method group is
// built by declaring its member functions in Controller.JSONRPC.h, defining them in a source file of its own
// and naming them here.
#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

using C = TJSONRPCController;
// One-letter aliases keep each table row short; each is a plain TRpcParamType constant, so
// changing one here changes the declared type in every row that uses it.
constexpr TRpcParamType S = TRpcParamType::String;
// Used by the state, priority, progress and account-mode setters, among others.
constexpr TRpcParamType I = TRpcParamType::Integer;
// For example the favourite flag of ProjectSetFavorite and the two flags of SearchProjects.
constexpr TRpcParamType B = TRpcParamType::Boolean;
// Single takes F because S already stands for String; ProjectitemSetQuantity is its only row.
constexpr TRpcParamType F = TRpcParamType::Single;
// Extended appears only as the last two parameters of TimestampStart and TimestampSetLocation.
constexpr TRpcParamType X = TRpcParamType::Extended;
// Object rows take one structured argument instead of scalars: TaskGetChartTotals,
// ProjectGetTaskCount and ProjectGetTimestampCount.
constexpr TRpcParamType O = TRpcParamType::Object;
// The answer kind says how the body's result is sent back; Text rows return strings, such as the
// JsonText built by DocumentSetDocumentfolder.
constexpr TRpcAnswerKind Text = TRpcAnswerKind::Text;
// Int rows return a plain int; the start-page counts and minute totals arrive already clamped to
// the 32-bit range.
constexpr TRpcAnswerKind Int = TRpcAnswerKind::Integer;
// Used by the search, recent, favourite-list, active-timestamp and chart-total methods.
constexpr TRpcAnswerKind Table = TRpcAnswerKind::Table;
// Used by the timestamp methods, GetUserTotals and the four name look-ups.
constexpr TRpcAnswerKind Object = TRpcAnswerKind::Object;

}  // namespace

// Built once, on the first call, as a function-local static, whose initialisation C++ runs exactly
// once even under concurrent first calls; the table is const afterwards, so every request reads
// the same rows.
const std::vector<TRpcMethod<C>>& TJSONRPCController::Methods() {
  // Each row's type list must match its member function's parameters in count and order:
  // DocumentAddFile takes seven strings and its row lists seven S, while
  // ProjectGetNextProjectNumber takes none and lists {}. GetUserTotals still declares {S} even
  // though its body ignores the key, so clients must send it. The name in each row is the wire
  // name clients call, so renaming a row breaks them, and moving rows changes the declaration
  // order they rely on.
  static const std::vector<TRpcMethod<C>> table = {
      {"TimestampStart", {S, S, S, S, S, S, S, S, S, X, X}, Object, RpcBody(&C::TimestampStart)},
      {"TimestampStop", {S, S, S}, Object, RpcBody(&C::TimestampStop)},
      {"TimestampPause", {S, S}, Object, RpcBody(&C::TimestampPause)},
      {"TimestampSetComment", {S, S}, Object, RpcBody(&C::TimestampSetComment)},
      {"TimestampSetLocation", {S, S, X, X}, Object, RpcBody(&C::TimestampSetLocation)},
      {"TimestampSetActivity", {S, S}, Object, RpcBody(&C::TimestampSetActivity)},
      {"TimestampSetPricegroup", {S, S}, Object, RpcBody(&C::TimestampSetPricegroup)},
      {"TimestampSetTimestampState", {S, I}, Object, RpcBody(&C::TimestampSetTimestampState)},
      {"TimestampSplit", {S, S}, Object, RpcBody(&C::TimestampSplit)},
      {"TaskSetSubject", {S, S}, Text, RpcBody(&C::TaskSetSubject)},
      {"TaskSetRead", {S}, Text, RpcBody(&C::TaskSetRead)},
      {"TaskSetUnread", {S}, Text, RpcBody(&C::TaskSetUnread)},
      {"TaskSetUser", {S, S}, Text, RpcBody(&C::TaskSetUser)},
      {"TaskSetTaskState", {S, I}, Text, RpcBody(&C::TaskSetTaskState)},
      {"TaskSetTodoCategory", {S, S}, Text, RpcBody(&C::TaskSetTodoCategory)},
      {"TaskGetContent", {S}, Text, RpcBody(&C::TaskGetContent)},
      {"TaskSetPriority", {S, I}, Text, RpcBody(&C::TaskSetPriority)},
      {"TaskGetMinutesNeeded", {S}, Text, RpcBody(&C::TaskGetMinutesNeeded)},
      {"TaskRecalcMinutesNeeded", {S}, Text, RpcBody(&C::TaskRecalcMinutesNeeded)},
      {"TaskGetChartTotals", {O}, Table, RpcBody(&C::TaskGetChartTotals)},
      {"ClientGetContactCount", {S}, Text, RpcBody(&C::ClientGetContactCount)},
      {"ClientGetMinutesNeeded", {S}, Text, RpcBody(&C::ClientGetMinutesNeeded)},
      {"ProjectGetForceCommentMode", {S}, Int, RpcBody(&C::ProjectGetForceCommentMode)},
      {"ProjectGetTimeaccount", {S}, Int, RpcBody(&C::ProjectGetTimeaccount)},
      {"ProjectSetProjectState", {S, I}, Text, RpcBody(&C::ProjectSetProjectState)},
      {"ProjectSetAccountMode", {S, I}, Text, RpcBody(&C::ProjectSetAccountMode)},
      {"ProjectSetProjectname", {S, S}, Text, RpcBody(&C::ProjectSetProjectname)},
      {"ProjectSetProjectType", {S, S}, Text, RpcBody(&C::ProjectSetProjectType)},
      {"ProjectSetFavorite", {S, B}, Text, RpcBody(&C::ProjectSetFavorite)},
      {"ProjectGetFavorite", {S}, Int, RpcBody(&C::ProjectGetFavorite)},
      {"ProjectSetProgress", {S, I}, Text, RpcBody(&C::ProjectSetProgress)},
      {"ProjectAssignUser", {S, S, B}, Text, RpcBody(&C::ProjectAssignUser)},
      {"ProjectUnassignUser", {S, S}, Text, RpcBody(&C::ProjectUnassignUser)},
      {"ProjectGetProjectnumber", {S}, Text, RpcBody(&C::ProjectGetProjectnumber)},
      {"ProjectGetNextProjectNumber", {}, Text, RpcBody(&C::ProjectGetNextProjectNumber)},
      {"ProjectGetMinutesNeeded", {S}, Text, RpcBody(&C::ProjectGetMinutesNeeded)},
      {"ProjectRecalcMinutesNeeded", {S}, Text, RpcBody(&C::ProjectRecalcMinutesNeeded)},
      {"ProjectGetTaskCount", {O}, Text, RpcBody(&C::ProjectGetTaskCount)},
      {"ProjectGetTimestampCount", {O}, Text, RpcBody(&C::ProjectGetTimestampCount)},
      {"ProjectGetDocumentCount", {S, S, S}, Text, RpcBody(&C::ProjectGetDocumentCount)},
      {"ProjectGetNoteCount", {S, S, S}, Text, RpcBody(&C::ProjectGetNoteCount)},
      {"ProjectGetSubProjectCount", {S, S, B}, Text, RpcBody(&C::ProjectGetSubProjectCount)},
      {"ProjectGetUserCount", {S}, Text, RpcBody(&C::ProjectGetUserCount)},
      {"ProjectGetProjectitemCount", {S, S}, Text, RpcBody(&C::ProjectGetProjectitemCount)},
      {"GetClientByClientID", {S}, Text, RpcBody(&C::GetClientByClientID)},
      {"GetProjectByProjectnumber", {S}, Text, RpcBody(&C::GetProjectByProjectnumber)},
      {"GetTaskByTasknumber", {S}, Text, RpcBody(&C::GetTaskByTasknumber)},
      {"ProjectitemSetQuantity", {S, F}, Text, RpcBody(&C::ProjectitemSetQuantity)},
      {"ProjectitemSetItemunit", {S, S}, Text, RpcBody(&C::ProjectitemSetItemunit)},
      {"ProjectitemSetItemcategory", {S, S}, Text, RpcBody(&C::ProjectitemSetItemcategory)},
      {"UserSetPasswordCurrentUser", {S, S}, Text, RpcBody(&C::UserSetPasswordCurrentUser)},
      {"DocumentGetContent", {S}, Text, RpcBody(&C::DocumentGetContent)},
      {"DocumentAddFile", {S, S, S, S, S, S, S}, Text, RpcBody(&C::DocumentAddFile)},
      {"DocumentSetDocumentfolder", {S, S}, Text, RpcBody(&C::DocumentSetDocumentfolder)},
      {"UserClearFavorites", {}, Text, RpcBody(&C::UserClearFavorites)},
      {"GetUserTotals", {S}, Object, RpcBody(&C::GetUserTotals)},
      {"GetActiveTimestamp", {S}, Object, RpcBody(&C::GetActiveTimestamp)},
      {"GetTimestamp", {S}, Object, RpcBody(&C::GetTimestamp)},
      {"GetActiveTimestamps", {I, S, B, I}, Table, RpcBody(&C::GetActiveTimestamps)},
      {"GetUserClientCount", {}, Int, RpcBody(&C::GetUserClientCount)},
      {"GetUserProjectCount", {}, Int, RpcBody(&C::GetUserProjectCount)},
      {"GetUserTaskCount", {}, Int, RpcBody(&C::GetUserTaskCount)},
      {"GetRecentClients", {S, I}, Table, RpcBody(&C::GetRecentClients)},
      {"GetRecentProjects", {S, I}, Table, RpcBody(&C::GetRecentProjects)},
      {"GetRecentTasks", {S, I}, Table, RpcBody(&C::GetRecentTasks)},
      {"GetFavoriteProjects", {S, I}, Table, RpcBody(&C::GetFavoriteProjects)},
      {"GetFavoriteProjectsCount", {S}, Text, RpcBody(&C::GetFavoriteProjectsCount)},
      {"SearchClients", {S, I}, Table, RpcBody(&C::SearchClients)},
      {"SearchProjects", {S, S, S, B, B, I}, Table, RpcBody(&C::SearchProjects)},
      {"SearchTasks", {S, S, B, I}, Table, RpcBody(&C::SearchTasks)},
      {"SearchUser", {S, I}, Table, RpcBody(&C::SearchUser)},
      {"SearchLocation", {S, I}, Table, RpcBody(&C::SearchLocation)},
      {"AddClient", {S, S}, Text, RpcBody(&C::AddClient)},
      {"AddProject", {S, S, S, S, S}, Text, RpcBody(&C::AddProject)},
      {"AddTask", {S, S, S}, Text, RpcBody(&C::AddTask)},
      {"AddNote", {S, S, S, S}, Text, RpcBody(&C::AddNote)},
      {"GetUserTotalminutesThisMonth", {}, Int, RpcBody(&C::GetUserTotalminutesThisMonth)},
      {"GetUserTotalminutesThisWeek", {}, Int, RpcBody(&C::GetUserTotalminutesThisWeek)},
      {"GetUserTotalminutesToday", {}, Int, RpcBody(&C::GetUserTotalminutesToday)},
      {"GetClientname", {S}, Object, RpcBody(&C::GetClientname)},
      {"GetProjectname", {S}, Object, RpcBody(&C::GetProjectname)},
      {"GetTaskname", {S}, Object, RpcBody(&C::GetTaskname)},
      {"GetUsername", {S}, Object, RpcBody(&C::GetUsername)},
  };
  // Returns the same static vector on every call; the reference stays valid for the life of the
  // process.
  return table;
}
