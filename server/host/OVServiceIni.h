// Settings access of the service: the program file, its ini file beside it, and typed reads that open
// the file for each read (so a changed value is seen by the next read; the service reads at start).
#pragma once

#include <string>
#include <string_view>

#include "common/vxVariant.h"

// The running program's full path, symbolic links resolved ("/opt/ovcloud/OVCloudService").
std::string OVGetModuleFileName();
// The long form of a path: canonical where it exists, else unchanged.
std::string OVGetLongPathName(const std::string& path);
// The ini beside the program: the extension replaced by ".ini", only the file-name part lower-cased
// (folders keep their case on a case-sensitive file system).
std::string OVGetIniFilename();
std::string OVIniFilenameFor(const std::string& programFile);

// A missing file, section or key yields the default; the default's type decides how the value is read.
TVariant OVReadIniFileValue(const std::string& fileName, std::string_view section, std::string_view key,
                            const TVariant& fallback);
