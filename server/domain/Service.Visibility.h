// What a written record may name in the tables of other entities: a client, a project, a task or a time record
// only when some list of the caller shows it (any visibility mode his rights allow), asked of that entity's own
// service, so that each entity's visibility is decided in one place. Anything else is refused as a missing
// record, with the answer the time records give for its kind. Unset keys (empty or the marker) pass; a key of
// another kind of record names none of them and is refused as a missing one.
//
// The entity services call these with their own data module and the request's context, inside their own
// transaction where they have one; the entity base itself needs none of them.
#pragma once

#include <string>

namespace platform::web {
class WebContext;
}
class TdmMain;

// EServiceMissing "Project is not assigned to user".
void OVRequireVisibleProject(TdmMain* dm, platform::web::WebContext* context, const std::string& project_nr);
// EServiceMissing "task not found: <key>".
void OVRequireVisibleTask(TdmMain* dm, platform::web::WebContext* context, const std::string& todo_nr);
// EServiceMissing "Client not found".
void OVRequireVisibleClient(TdmMain* dm, platform::web::WebContext* context, const std::string& client_nr);
// EServiceMissing "Timestamp not found".
void OVRequireVisibleTimeRecord(TdmMain* dm, platform::web::WebContext* context, const std::string& times_nr);
