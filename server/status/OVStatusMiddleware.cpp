#include "server/status/OVStatusMiddleware.h"

#include "server/status/OVCloudStatus.h"

void TStatusMiddleware::OnAfterControllerAction(platform::web::WebContext& context, const std::string& actionName,
                                                bool handled) {
  (void)actionName;
  (void)handled;
  std::shared_ptr<TOVCloudStatus> status = OVCloudStatus();
  if (!status) return;
  const auto& request = context.request();
  const auto& response = context.response();
  // The characters of the answer's text as the controller made it: the same whether or not it goes compressed.
  std::size_t sent = response.filePath.empty() ? response.textSize() : 0;
  status->CountCommand(request.path.size() + request.body.size(), sent);
  status->MMFWriteStatus();
}
