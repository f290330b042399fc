#include "common/vxSettings.h"

#include "common/vxFiles.h"
#include "common/vxString.h"
#include "platform/base/Text.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir) return result->pw_dir;
  return {};
}

std::string XdgFolder(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value && *value == '/') return RemoveBackslash(value);
  std::string home = HomeFolder();
  return home.empty() ? std::string() : RemoveBackslash(home) + "/" + underHome;
}

// ---- typed values in the registry file ----

std::string HexEncode(std::string_view bytes) { return platform::hexLower(bytes); }

bool HexDecode(std::string_view text, std::string& bytes) {
  if (text.size() % 2) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = text[i + k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    bytes += static_cast<char>(v);
  }
  return true;
}

std::string DoubleBytes(double value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The stored registry type and data of a value line ("dword:1" -> "dword", "1").
void SplitTyped(const std::string& stored, std::string& type, std::string& data) {
  std::size_t colon = stored.find(':');
  type = colon == std::string::npos ? stored : stored.substr(0, colon);
  data = colon == std::string::npos ? std::string() : stored.substr(colon + 1);
}

[[noreturn]] void WrongType(std::string_view path, const std::string& stored, const char* wanted) {
  throw ERegistryException("Invalid data type for \"" + std::string(path) + "\": stored " +
                           stored.substr(0, stored.find(':')) + ", expected " + wanted);
}

bool LoadStore(const TRegistryRoot& root, TMemIniFile& store) {
  if (root.FileName.empty()) return false;
  // Run as root, a store another user may write is neither read (its values would place windows, answer questions)
  // nor written (SaveToFile refuses it).
  if (!AcceptSettingsFileAsRoot(root.FileName)) return false;
  try {
    store.LoadFromFile(root.FileName);
    return true;
  } catch (const EIniFileError&) {
    return false;
  }
}

std::string NormalizeKeyPath(std::string_view keyPath) {
  std::string path = ReplaceExact(keyPath, "/", "\\");
  while (!path.empty() && path.front() == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

// ---- ini documents and files ----

TVariant ReadIniValue(const TMemIniFile& ini, std::string_view section, std::string_view key,
                      const TVariant& fallback) {
  const int type = fallback.VarType();
  if (!ini.ValueExists(section, key)) return fallback;
  std::string text = ini.ReadString(section, key, "");
  if (IsIntegerVarType(type)) {
    std::int64_t v = 0;
    if (type == varInt64) return TryStrToInt64(text, v) ? TVariant::OfInteger(varInt64, v) : fallback;
    int v32 = 0;
    return TryStrToInt(text, v32) ? TVariant::OfInteger(static_cast<TVarType>(type), v32) : fallback;
  }
  if (type == varBoolean) {
    int v = 0;
    return TryStrToInt(text, v) ? TVariant(v != 0) : fallback;
  }
  if (IsFloatVarType(type)) {
    double v = 0;
    if (!TryIniTextToFloat(text, v))
      throw EConvertError("\"" + text + "\" is not a valid floating point value ([" + std::string(section) + "] " +
                          std::string(key) + ")");
    return TVariant::OfFloat(static_cast<TVarType>(type), v);
  }
  if (type == varDate) {
    TDateTimeDays v = 0;
    if (!TryIniTextToDateTime(text, v))
      throw EConvertError("\"" + text + "\" is not a valid date and time ([" + std::string(section) + "] " +
                          std::string(key) + ")");
    return TVariant::OfDate(v);
  }
  if (IsStringVarType(type)) return TVariant::OfString(static_cast<TVarType>(type), text);
  return fallback;
}

bool WriteIniValue(TMemIniFile& ini, std::string_view section, std::string_view key, const TVariant& value) {
  const int type = value.VarType();
  if (IsIntegerVarType(type)) {
    std::int64_t v = value.AsInt64();
    // The integer path of ini files is 32-bit, as the original class wrote it; only varInt64 keeps 64 bits.
    if (type != varInt64) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    ini.WriteString(section, key, std::to_string(v));
  } else if (type == varBoolean) {
    ini.WriteString(section, key, value.AsBoolean() ? "1" : "0");
  } else if (IsFloatVarType(type)) {
    ini.WriteString(section, key, FloatToIniText(value.AsDouble()));
  } else if (type == varDate) {
    ini.WriteString(section, key, DateTimeToIniText(value.AsDateTime()));
  } else if (IsStringVarType(type)) {
    ini.WriteString(section, key, value.AsString());
  } else {
    return false;
  }
  return true;
}

std::string LowerCaseFileNamePart(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) + AnsiLowerCase(std::string_view(path).substr(start));
}

TVariant ReadIniFileValue(const std::string& fileName, std::string_view section, std::string_view key,
                          const TVariant& fallback) {
  TMemIniFile ini;
  try {
    if (!ini.LoadFromFile(fileName)) {
      std::string lower = LowerCaseFileNamePart(fileName);
      if (lower == fileName || !ini.LoadFromFile(lower)) return fallback;
    }
  } catch (const EIniFileError&) {
    return fallback;
  }
  return ReadIniValue(ini, section, key, fallback);
}

void WriteIniFileValue(const std::string& fileName, std::string_view section, std::string_view key,
                       const TVariant& value) {
  std::string path = LowerCaseFileNamePart(fileName);
  fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  TMemIniFile ini;
  ini.LoadFromFile(path);
  if (WriteIniValue(ini, section, key, value)) ini.SaveToFile(path);
}

// ---- the program's own ini ----

std::string GetModuleIniFileName() { return ModuleFolder() + AnsiLowerCase(ModuleName()) + ".ini"; }

std::string GetIniFileName(bool createFolder) {
  std::string besideProgram = GetModuleIniFileName();
  std::error_code ec;
  if (fs::is_regular_file(besideProgram, ec) && !IsFolderNotWritable(ModuleFolder())) return besideProgram;
  std::string appData = GetLocalAppDataFolder();
  std::string folder = (appData.empty() ? std::string(".") : appData) + "/" + ModuleName();
  if (createFolder) ForceDirectories(folder);
  std::string programFile = fs::path(ModuleFileName()).filename().string();
  std::string stem = fs::path(programFile).stem().string();
  return folder + "/" + (stem.empty() ? programFile : stem) + ".ini";
}

TVariant ReadProgramIniValue(std::string_view section, std::string_view key, const TVariant& fallback) {
  const std::string file = GetIniFileName(false);
  // Run as root, a file another user may write is not acted on (its addresses are opened, its values used).
  if (!AcceptSettingsFileAsRoot(file)) return fallback;
  return ReadIniFileValue(file, section, key, fallback);
}

std::string GetLocalAppDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string GetUserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

bool IsFolderNotWritable(const std::string& folder) {
  if (folder.empty()) return true;
  // Asking the kernel writes nothing: a probe file with a fixed name in a shared folder could be a planted link,
  // and the log writer asks on every line. access() honours modes, ACLs and read-only mounts.
  std::error_code ec;
  return !fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0;
}

double StrToFloatAnySep(std::string_view text, double fallback) {
  std::string t = ReplaceExact(Trim(text), ",", ".");
  double v = 0;
  return TryIniTextToFloat(t, v) ? v : fallback;
}

// ---- the per-user registry ----

std::string GetUserRegistryFileName(std::string_view program) {
  std::string config = GetUserConfigFolder();
  if (config.empty()) return {};
  std::string name = program.empty() ? ModuleName() : std::string(program);
  return config + "/" + name + "/registry.ini";
}

TRegistryRoot CurrentUserRoot() { return TRegistryRoot{GetUserRegistryFileName()}; }

void SplitRegistryPath(std::string_view path, std::string& keyPath, std::string& valueName) {
  std::string p = ReplaceExact(path, "/", "\\");
  std::size_t last = p.find_last_of('\\');
  if (last == std::string::npos) {
    keyPath.clear();
    valueName = p;
  } else {
    keyPath = p.substr(0, last);
    valueName = p.substr(last + 1);
  }
}

TVariant ReadRegistryValue(const TRegistryRoot& root, std::string_view path, const TVariant& fallback) {
  std::string keyPath, valueName;
  SplitRegistryPath(path, keyPath, valueName);
  TMemIniFile store;
  if (!LoadStore(root, store)) return fallback;
  keyPath = NormalizeKeyPath(keyPath);
  if (!store.ValueExists(keyPath, valueName)) return fallback;
  std::string stored = store.ReadString(keyPath, valueName, ""), type, data;
  SplitTyped(stored, type, data);
  const int wanted = fallback.VarType();
  if (IsIntegerVarType(wanted) || wanted == varBoolean) {
    if (type != "dword") WrongType(path, stored, "dword");
    std::int64_t v = 0;
    if (!TryStrToInt64(data, v)) WrongType(path, stored, "dword");
    // REG_DWORD holds 32 bits; the value comes back in the type the caller asked for.
    std::int32_t v32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return wanted == varBoolean ? TVariant(v32 != 0) : TVariant::OfInteger(static_cast<TVarType>(wanted), v32);
  }
  if (IsFloatVarType(wanted) || wanted == varCurrency || wanted == varDate) {
    std::string bytes;
    if (type != "binary" || !HexDecode(data, bytes) || bytes.size() != sizeof(double))
      WrongType(path, stored, "binary");
    double v = 0;
    std::memcpy(&v, bytes.data(), sizeof v);
    return wanted == varDate ? TVariant::OfDate(v) : TVariant::OfFloat(static_cast<TVarType>(wanted), v);
  }
  if (wanted == varString || wanted == varUString) {
    if (type != "sz") WrongType(path, stored, "sz");
    return TVariant::OfString(static_cast<TVarType>(wanted), data);
  }
  return fallback;
}

bool WriteRegistryValue(const TRegistryRoot& root, std::string_view path, const TVariant& value) {
  if (root.FileName.empty()) return false;
  std::string keyPath, valueName;
  SplitRegistryPath(path, keyPath, valueName);
  keyPath = NormalizeKeyPath(keyPath);
  if (keyPath.empty() || valueName.empty()) return false;
  const int type = value.VarType();
  std::string stored;
  if (IsIntegerVarType(type) || type == varBoolean)
    stored = "dword:" + std::to_string(static_cast<std::uint32_t>(value.AsInt64()));
  else if (IsFloatVarType(type) || type == varCurrency || type == varDate)
    stored = "binary:" + HexEncode(DoubleBytes(value.AsDouble()));
  else if (type == varString || type == varUString)
    stored = "sz:" + value.AsString();
  try {
    ForceDirectories(fs::path(root.FileName).parent_path().string());
    TMemIniFile store;
    store.LoadFromFile(root.FileName);
    if (stored.empty()) return true;  // unsupported type: nothing written, as the registry class did
    store.WriteString(keyPath, valueName, stored);
    store.SaveToFile(root.FileName);
    return true;
  } catch (const EIniFileError&) {
    return false;
  }
}

std::vector<std::string> ReadRegistryMultiSz(const TRegistryRoot& root, std::string_view keyPath,
                                             std::string_view valueName) {
  std::vector<std::string> strings;
  TMemIniFile store;
  std::string section = NormalizeKeyPath(keyPath);
  if (!LoadStore(root, store) || !store.ValueExists(section, valueName)) return strings;
  std::string stored = store.ReadString(section, valueName, ""), type, data, bytes;
  SplitTyped(stored, type, data);
  if (type != "multi_sz" || !HexDecode(data, bytes))
    throw ERegistryException("Stringlist expected/ String Liste erwartet...");
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) end = bytes.size();
    if (end == pos) break;  // the empty string ends the list
    strings.push_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  return strings;
}

bool WriteRegistryMultiSz(const TRegistryRoot& root, std::string_view keyPath, std::string_view valueName,
                          const std::vector<std::string>& strings) {
  if (root.FileName.empty()) return false;
  std::string bytes;
  for (const std::string& s : strings) {
    if (s.empty() || s.find('\0') != std::string::npos) continue;  // an empty string would end the list
    bytes += s;
    bytes += '\0';
  }
  try {
    ForceDirectories(fs::path(root.FileName).parent_path().string());
    TMemIniFile store;
    store.LoadFromFile(root.FileName);
    store.WriteString(NormalizeKeyPath(keyPath), valueName, "multi_sz:" + HexEncode(bytes));
    store.SaveToFile(root.FileName);
    return true;
  } catch (const EIniFileError&) {
    return false;
  }
}

TVariant ReadRegUserParam(std::string_view section, std::string_view key, const TVariant& fallback) {
  return ReadRegistryValue(
      CurrentUserRoot(), "Software\\" + ModuleName() + "\\" + std::string(section) + "\\" + std::string(key), fallback);
}

void WriteRegUserParam(std::string_view section, std::string_view key, const TVariant& value) {
  WriteRegistryValue(CurrentUserRoot(),
                     "Software\\" + ModuleName() + "\\" + std::string(section) + "\\" + std::string(key), value);
}
