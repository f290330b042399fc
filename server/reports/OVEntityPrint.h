// The printed lists of clients, projects, tasks and project items: the columns of each list's "columns" keys
// (or its default ones) in the placement of the list prints, and the header of its filter.
#pragma once

#include <memory>
#include <string>

#include "platform/report/RowSet.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Projectitems.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/reports/OVListPrint.h"

class TNameLookupsService;

// The columns the task print shows when the request names none.
inline constexpr const char* kOVDefaultTaskColumns = "date_created,subject,projectname,username";

// Each builds and writes the list's PDF and returns its file name; a failure is the answer's error
// (OVBuildListPDF). The header names the client, project and user of the filter as the caller's lists show them.
std::string OVBuildClientsPDF(TNameLookupsService& lookups, const TClientsServiceFilterParams& filter,
                              std::shared_ptr<const platform::report::RowSet> rows);
std::string OVBuildProjectsPDF(TNameLookupsService& lookups, const TProjectsServiceFilterParams& filter,
                               std::shared_ptr<const platform::report::RowSet> rows);
std::string OVBuildTasksPDF(TNameLookupsService& lookups, const TTasksServiceFilterParams& filter,
                            std::shared_ptr<const platform::report::RowSet> rows);
std::string OVBuildProjectitemsPDF(TNameLookupsService& lookups, const TProjectItemsServiceFilterParams& filter,
                                   std::shared_ptr<const platform::report::RowSet> rows);
