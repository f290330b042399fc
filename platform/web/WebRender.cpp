/*
 * Fills a WebResponse with a finished answer. Each Render function sets the status and content
 * type, puts the body in one of body, sharedBody or filePath while clearing the other two, and
 * marks the response answered. Status and error objects are built as JSON and go through
 * RenderJson. ContentTypeForPath picks a file's type from its extension.
 */
#include "platform/web/WebRender.h"
#include "platform/base/Text.h"

namespace platform::web {

void RenderJson(WebResponse& response, const Json& value, int status) {
  response.status = status;
  response.contentType = kJsonContentType;
  // Replace rather than throw on invalid UTF-8 coming from stored data: one bad byte must not lose
  // the whole answer.
  response.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Clearing sharedBody and filePath stops an earlier render of the same response from lingering
  // beside this body.
  response.sharedBody.reset();
  response.filePath.clear();
  response.answered = true;
}

void RenderJsonText(WebResponse& response, std::string body, int status) {
  response.status = status;
  response.contentType = kJsonContentType;
  // The string is moved in, so the caller's text is not copied.
  response.body = std::move(body);
  response.sharedBody.reset();
  response.filePath.clear();
  response.answered = true;
}

void RenderStatus(WebResponse& response, int status, const std::string& message) {
  RenderJson(response, StatusObject(status, message), status);
}

void RenderError(WebResponse& response, int status, const std::string& message, std::optional<int> appErrorCode) {
  RenderJson(response, ErrorObject(status, message, appErrorCode), status);
}

void RenderFile(WebResponse& response, const std::string& path, const std::string& contentType,
                std::function<void()> afterSend) {
  response.status = 200;
  response.contentType = contentType;
  response.body.clear();
  response.sharedBody.reset();
  response.filePath = path;
  // afterSend is replaced even when null, which drops a callback from an earlier RenderFile on
  // this response.
  response.afterSend = std::move(afterSend);
  response.answered = true;
}

void RenderText(WebResponse& response, const std::string& text, const std::string& contentType, int status) {
  response.status = status;
  response.contentType = contentType;
  // Unlike RenderJsonText, the text is copied here.
  response.body = text;
  response.sharedBody.reset();
  response.filePath.clear();
  response.answered = true;
}

namespace {}  // namespace

std::string ContentTypeForPath(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "application/javascript; charset=utf-8"},
      {".mjs", "application/javascript; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".pdf", "application/pdf"},
      {".csv", "text/csv"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
  };
  // The extension of the file name: from its last dot, when that dot is not its first character.
  std::string_view name(path);
  // For "assets/app.min.JS" the name becomes "app.min.JS", and its last dot gives ".JS", which
  // matches ".js" because case is ignored.
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  auto dot = name.rfind('.');
  // A hidden file such as ".htaccess" gets no extension and so falls through to octet-stream. A
  // name ending in "." yields "." and matches nothing.
  if (dot != std::string_view::npos && dot > 0) {
    std::string_view extension = name.substr(dot);
    for (const auto& [ext, type] : kTypes) {
      if (platform::equalsNoCase(extension, ext)) return type;
    }
  }
  // This is also reached for names without a dot, such as "README".
  return "application/octet-stream";
}

}  // namespace platform::web
