// TWebSiteController: the website pages "/" and "/login" (both send the browser to "/index.html") and
// the fixed page "/_status". The web module registers it when usehtmlstatus is on.
#pragma once

#include "platform/web/WebController.h"

class TWebSiteController : public platform::web::WebController {
 public:
  static platform::web::ControllerRegistration Registration();

  void OnBeforeAction(platform::web::WebContext& context, const std::string& actionName, bool& handled) override;
  void Index();
  void Login();
  void Status();

  // The body of "/_status".
  static const std::string& StatusPage();
};
