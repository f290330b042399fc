// The session's file answers: the file body written over the connection, or for HEAD its header alone. Only the
// units that instantiate a session kind's file answers include this; they reach the rest of the session only
// through what its own unit compiles (the session kind's constructor, Close and GracefulClose, written_).
#pragma once

#include "platform/web/HttpSession.h"

namespace platform::web {

template <class Derived>
bool Session<Derived>::SendFile(WebResponse& answer, std::unique_ptr<PendingAnswer>& pending) {
  http::file_body::value_type file;
  beast::error_code ec;
  file.open(answer.filePath.c_str(), beast::file_mode::scan, ec);
  if (ec) {
    RenderError(answer, 404, "File not found");
    return false;
  }
  if (isHead_) {
    // The file's length with no body: written, it is the header alone.
    auto response = std::make_shared<http::response<http::empty_body>>();
    SetFields(*response, answer);
    response->content_length(file.size());
    Send(std::move(response), std::move(pending));
  } else {
    auto response = std::make_shared<http::response<http::file_body>>();
    SetFields(*response, answer);
    response->body() = std::move(file);
    response->prepare_payload();
    Send(std::move(response), std::move(pending));
  }
  return true;
}

template <class Derived>
template <class Response>
void Session<Derived>::Send(std::shared_ptr<Response> response, std::unique_ptr<PendingAnswer> pending) {
  pending_ = std::move(pending);
  pending_->response = response;
  bool close = response->need_eof();
  SetDeadline(server_.options_.writeTimeout);
  http::async_write(Self().Stream(), *response,
                    [self = Self().shared_from_this(), close](beast::error_code ec, std::size_t n) {
                      ((*self).*(self->written_))(close, ec, n);
                    });
}

}  // namespace platform::web
