// What the system information answers: the database's system row, the server's levels, version and time,
// the update check's findings and the switches and options of the system configuration.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVSystem : public TOVDescribedObject {
 public:
  std::string SYSTEM_NR;
  std::string DATABASE_NR;
  std::string DATABASENAME;
  std::string DATABASETYPE;
  int PATCHLEVELDB = 0;
  int PATCHLEVELSERVER = 0;
  int WORKGROUPMODE = 0;
  std::string PRICETABLE_ID_NR;
  int CURRENTUSERCOUNT = 0;
  int RESTAPILEVEL = 0;
  std::string VERSION;
  std::string VERSIONDATE;
  std::string VERSIONAVAILABLE;
  std::string VERSIONDATEAVAILABLE;
  bool UPDATEAVAILABLE = false;
  bool ISDEMODB = false;
  int DBLANGUAGEID = 0;
  float TIMEZONEBIAS = 0;
  std::string TIMEZONENAME;
  TDateTime CURRENTSERVERTIME;
  bool ModuleActiveCLIENTS = false;
  bool ModuleActiveTASKS = false;
  bool ModuleActiveHISTORY = false;
  bool ModuleActiveNOTES = false;
  bool ModuleActiveDMS = false;
  bool ModuleActiveINVOICE = false;
  bool ModuleActivePROJECTITEMS = false;
  bool ModuleActiveREMINDERS = false;
  bool ModuleActivePRICEGROUPS = false;
  bool ModuleActiveWORKGROUPS = false;
  bool ModuleActiveBOOKINGARCHIVE = false;
  bool projectssetprojectnumbertomp = false;
  bool projectsdeleteaskforcode = false;
  bool projectsautoincnumber = false;
  bool manualentryrangeactive = false;
  int manualentryrange = 0;
  bool edittimesrangeactive = false;
  int edittimesrange = 0;
  float vatpercentage = 0;
  int DMSMaxSize = 0;
  std::string DMSIncludeFiles;
  std::string DMSExcludeFiles;
  int PasswordMinimumLength = 0;
  int PasswordComplexity = 0;

  const TOVPropertyList& Properties() const override;
};
