#include "server/domain/Service.Visibility.h"

#include "server/core/OVErrors.h"
#include "server/core/OVFuncs.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/Service.Times.h"

void OVRequireVisibleProject(TdmMain* dm, platform::web::WebContext* context, const std::string& project_nr) {
  if (OVIsGuidSet(project_nr) && !OVIsVisibleTo<TProjectsService>(dm, context, project_nr))
    throw EServiceMissing("Project is not assigned to user");
}

void OVRequireVisibleTask(TdmMain* dm, platform::web::WebContext* context, const std::string& todo_nr) {
  if (OVIsGuidSet(todo_nr) && !OVIsVisibleTo<TTasksService>(dm, context, todo_nr))
    throw EServiceMissing("task not found: " + todo_nr);
}

void OVRequireVisibleClient(TdmMain* dm, platform::web::WebContext* context, const std::string& client_nr) {
  if (OVIsGuidSet(client_nr) && !OVIsVisibleTo<TClientsService>(dm, context, client_nr))
    throw EServiceMissing("Client not found");
}

void OVRequireVisibleTimeRecord(TdmMain* dm, platform::web::WebContext* context, const std::string& times_nr) {
  if (OVIsGuidSet(times_nr) && !OVIsVisibleTo<TTimesService>(dm, context, times_nr))
    throw EServiceMissing("Timestamp not found");
}
