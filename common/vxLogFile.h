// The programs' own log files: named by kind and date, in the folder the per-user settings name.
//
// Kept apart from common/vxFiles.h because the folder comes from the settings, which themselves use the file
// helpers.
#pragma once

#include "common/vxVariant.h"

#include <string>
#include <string_view>

// Log file kinds: 0 "<program>.log", 1 "<program> yyyy-mm-dd.log", 2 "<program> yyyy-mm.log", 3 "<program> yyyy.log".
// The folder is the per-user setting Configuration/Logfilepath (default: the program folder) plus `subfolder`; it is
// created, and when it is not writable the local application-data folder (without subfolder) is used instead.
std::string GetLogfileName(int kind, std::string_view subfolder);
std::string GetLogfileName(int kind, std::string_view subfolder, TDateTimeDays at);
// Appends the line and a line break (AppendLineToFile of common/vxFiles.h); returns 0 or the errno of the failure.
// Never throws, takes no lock.
int AppendToLogfile(std::string_view line, int kind, std::string_view subfolder);
