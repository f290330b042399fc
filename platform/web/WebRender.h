// Writing answers into a WebResponse: JSON values, objects and lists through nlohmann's to_json,
// database rows, status and error objects, and files streamed from disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/web/WebContext.h"
#include "platform/web/WebError.h"

namespace platform::web {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

// Sets status, JSON content type and the serialised body; marks the response answered.
void RenderJson(WebResponse& response, const Json& value, int status = 200);

// The same for a body that is JSON text already; the text is taken over, not copied.
void RenderJsonText(WebResponse& response, std::string body, int status = 200);

// Any type with `void to_json(Json&, const T&)` found by argument-dependent lookup.
template <class T>
void RenderObject(WebResponse& response, const T& object, int status = 200) {
  Json value = object;
  RenderJson(response, value, status);
}

// A JSON array, one element per item, in the list's order.
template <class T>
void RenderList(WebResponse& response, const std::vector<T>& items, int status = 200) {
  Json array = Json::array();
  for (const auto& item : items) array.push_back(Json(item));
  RenderJson(response, array, status);
}

// Rows of a query as an array of objects whose keys are the column names in lower case.
// rows[i][j] is the value of columns[j]; a row shorter than the column list leaves the rest null.
Json RowsToJson(const std::vector<std::string>& columns, const std::vector<std::vector<Json>>& rows);

// Rows with their metadata: {"data": [...rows...], "meta": {...}}.
Json DataSetHolder(Json rows, Json meta);

void RenderStatus(WebResponse& response, int status, const std::string& message);
void RenderError(WebResponse& response, int status, const std::string& message,
                 std::optional<int> appErrorCode = std::nullopt);

// Streams the file as the body (read in chunks by the server, never whole into memory).
// afterSend runs once the answer has been sent or has failed, e.g. to delete a temporary file.
void RenderFile(WebResponse& response, const std::string& path, const std::string& contentType,
                std::function<void()> afterSend = nullptr);

// Plain text or HTML.
void RenderText(WebResponse& response, const std::string& text, const std::string& contentType, int status = 200);

// Content type for a file name by its extension ("text/html", "application/javascript", ...);
// "application/octet-stream" when unknown.
std::string ContentTypeForPath(const std::string& path);

}  // namespace platform::web
