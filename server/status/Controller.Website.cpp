#include "server/status/Controller.Website.h"

namespace web = platform::web;

namespace {

void Redirect(web::WebResponse& response, const std::string& location) {
  response.status = 302;
  response.setHeader("Location", location);
  response.body.clear();
  response.answered = true;
}

}  // namespace

web::ControllerRegistration TWebSiteController::Registration() {
  return web::RegisterController<TWebSiteController>(
      "Controller.Website.TWebSiteController", "/",
      {
          {web::kGet, "", "Index", web::Action(&TWebSiteController::Index)},
          {web::kGet, "/login", "Login", web::Action(&TWebSiteController::Login)},
          {web::kGet, "/_status", "Status", web::Action(&TWebSiteController::Status)},
      });
}

void TWebSiteController::OnBeforeAction(web::WebContext& context, const std::string& actionName, bool& handled) {
  WebController::OnBeforeAction(context, actionName, handled);
  SetContentType("text/html");
}

void TWebSiteController::Index() { Redirect(Context().response(), "/index.html"); }

void TWebSiteController::Login() { Redirect(Context().response(), "/index.html"); }

const std::string& TWebSiteController::StatusPage() {
  static const std::string page =
      "\r\n"
      "<h1>OVCloudserver Status</h1> \r\n"
      "<p>\r\n"
      "1) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
      "2) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
      "3) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
      "4) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
      "</p>\r\n";
  return page;
}

void TWebSiteController::Status() {
  auto& response = Context().response();
  response.status = 200;
  response.body = StatusPage();
  response.answered = true;
}
