#include "server/host/OVServiceIni.h"

#include <filesystem>

#include "common/vxSettings.h"

namespace fs = std::filesystem;

std::string OVGetLongPathName(const std::string& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical.string();
}

std::string OVGetModuleFileName() { return OVGetLongPathName("/proc/self/exe"); }

std::string OVIniFilenameFor(const std::string& programFile) {
  return LowerCaseFileNamePart(fs::path(programFile).replace_extension(".ini").string());
}

std::string OVGetIniFilename() { return OVIniFilenameFor(OVGetModuleFileName()); }

TVariant OVReadIniFileValue(const std::string& fileName, std::string_view section, std::string_view key,
                            const TVariant& fallback) {
  return ReadIniFileValue(fileName, section, key, fallback);
}
