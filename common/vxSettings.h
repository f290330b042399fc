// Typed settings: single values addressed by section and key, in ini files and in the per-user "registry".
//
// Every read names a default; the default's type code decides the stored form, and a missing file, section or
// key yields the default. Stored forms in ini files (by path or the program ini):
//   integers (2, 3, 16..20)  decimal integer (32-bit; 64-bit for varInt64); a text that is no integer reads as
//                            the default
//   floats (4, 5)            text with "." whatever the locale; a present but malformed text throws EConvertError
//   currency (6)             unsupported: a read gives the default, a write stores nothing
//   date-time (7)            "yyyy-mm-dd hh:nn:ss"; a present but malformed text throws EConvertError
//   Boolean (11)             "1"/"0"; any non-zero integer reads as true, a non-number as the default
//   strings (8, 256, 258)    the text
//   anything else            unsupported
// Writes throw EIniFileError on I/O errors and on values with CR or LF.
#pragma once

#include "common/vxIniFile.h"
#include "common/vxVariant.h"

#include <string>
#include <string_view>
#include <vector>

// ---- ini documents and files ----
TVariant ReadIniValue(const TMemIniFile& ini, std::string_view section, std::string_view key, const TVariant& fallback);
// Returns false (and stores nothing) for an unsupported type.
bool WriteIniValue(TMemIniFile& ini, std::string_view section, std::string_view key, const TVariant& value);

// Reads the file under the caller's name; when that does not exist, under the name with a lower-cased file-name part
// (where WriteIniFileValue writes). An unreadable file yields the default like a missing one.
TVariant ReadIniFileValue(const std::string& fileName, std::string_view section, std::string_view key,
                          const TVariant& fallback);
// Creates the folder (all levels), then updates the file whose file-name part is lower-cased; only that key's line
// changes. The file is replaced atomically.
void WriteIniFileValue(const std::string& fileName, std::string_view section, std::string_view key,
                       const TVariant& value);
// The path with its file-name part lower-cased; the folders keep their case.
std::string LowerCaseFileNamePart(const std::string& path);

// ---- the program's own ini (desktop program settings) ----
// "<module folder>/<module name lower-cased>.ini" when it exists and its folder is writable, else
// "<local app data>/<module name without extension>/<module name>.ini". With `createFolder` the fallback folder is
// created (failures ignored).
std::string GetIniFileName(bool createFolder);
// The ini beside the program with a lower-cased file name, whether or not it exists (the service's settings file).
std::string GetModuleIniFileName();
TVariant ReadProgramIniValue(std::string_view section, std::string_view key, const TVariant& fallback);

// $XDG_DATA_HOME or ~/.local/share, without trailing separator; empty when neither can be named.
std::string GetLocalAppDataFolder();
// $XDG_CONFIG_HOME or ~/.config, without trailing separator; empty when neither can be named.
std::string GetUserConfigFolder();
// True when no file can be created in the folder (it is missing, or the process may not write it).
bool IsFolderNotWritable(const std::string& folder);
// Floats written with "," or "." and surrounding blanks; the default when the text is no number.
double StrToFloatAnySep(std::string_view text, double fallback);

// ---- the per-user "registry" ----
// A typed settings file per program under $XDG_CONFIG_HOME/<program>/registry.ini. Each value is stored with its
// registry type: "dword:<n>", "sz:<text>", "binary:<hex bytes>", "multi_sz:<hex of NUL-separated UTF-8>".
// A key path is a section, the value name a key. Reading a value stored with another type than the default asks
// for throws ERegistryException.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A registry root: the file that holds the keys. The current user's root is the per-program file above.
struct TRegistryRoot {
  std::string FileName;  // empty: no store (reads give defaults, writes fail)
};
TRegistryRoot CurrentUserRoot();
// The file of the current user's registry for `program` (module name without extension when empty).
std::string GetUserRegistryFileName(std::string_view program = {});

// "/" counts as "\"; the value name follows the last "\", the key path is what precedes it.
void SplitRegistryPath(std::string_view path, std::string& keyPath, std::string& valueName);
TVariant ReadRegistryValue(const TRegistryRoot& root, std::string_view path, const TVariant& fallback);
// False when the store can be neither read nor written; true otherwise (also for an unsupported type).
bool WriteRegistryValue(const TRegistryRoot& root, std::string_view path, const TVariant& value);
// The strings of a multi-string value in stored order; empty when the key or value is missing.
std::vector<std::string> ReadRegistryMultiSz(const TRegistryRoot& root, std::string_view keyPath,
                                             std::string_view valueName);
bool WriteRegistryMultiSz(const TRegistryRoot& root, std::string_view keyPath, std::string_view valueName,
                          const std::vector<std::string>& strings);

// "Software\<program>\<section>\<key>" in the current user's registry.
TVariant ReadRegUserParam(std::string_view section, std::string_view key, const TVariant& fallback);
void WriteRegUserParam(std::string_view section, std::string_view key, const TVariant& value);
