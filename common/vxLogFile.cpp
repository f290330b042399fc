#include "common/vxLogFile.h"

#include "common/vxFiles.h"
#include "common/vxSettings.h"

#include <cerrno>
#include <cstdio>

std::string GetLogfileName(int kind, std::string_view subfolder) { return GetLogfileName(kind, subfolder, NowLocal()); }

std::string GetLogfileName(int kind, std::string_view subfolder, TDateTimeDays at) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(at, y, mo, d, h, mi, s, ms);
  char suffix[32] = "";
  if (kind == 1)
    std::snprintf(suffix, sizeof suffix, " %04d-%02d-%02d", y, mo, d);
  else if (kind == 2)
    std::snprintf(suffix, sizeof suffix, " %04d-%02d", y, mo);
  else if (kind == 3)
    std::snprintf(suffix, sizeof suffix, " %04d", y);
  std::string fileName = ModuleName() + suffix + ".log";

  std::string folder = ReadRegUserParam("Configuration", "Logfilepath", ModuleFolder()).AsString();
  if (!subfolder.empty()) folder = AddBackslash(folder) + AddBackslash(subfolder);
  ForceDirectories(folder);
  if (IsFolderNotWritable(folder)) {
    std::string appData = GetLocalAppDataFolder();
    if (!appData.empty()) {
      ForceDirectories(appData);
      folder = appData;
    }
  }
  return AddBackslash(folder) + fileName;
}

int AppendToLogfile(std::string_view line, int kind, std::string_view subfolder) {
  try {
    return AppendLineToFile(GetLogfileName(kind, subfolder), line);
  } catch (...) {
    return EIO;  // a registry or naming failure must never take the caller down
  }
}
