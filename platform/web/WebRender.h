// Writing answers into a WebResponse: JSON values, status and error objects, text, and files streamed from disk.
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
