// The service's file log: one line per call, written to the daily file "<program> yyyy-mm-dd.log" in the
// subfolder "logs" of the program folder, when logging is switched on ([general] `uselogger`).
#pragma once

#include <string>
#include <string_view>

// The process-wide log switch (off until the start-up reads the settings).
void OVSetLogging(bool enabled);
bool OVIsLogging();
// Whether the day's file could not be opened at the last try (the lines are lost until a try succeeds, on the
// next line): the status record then tells that the log is off.
bool OVIsFileLogOff();

// The folder of the daily files (default: "logs" beside the program) and the name before the date
// (default: the program's file name without extension). For the service's start-up and for tests.
void OVSetLogFolder(std::string folder);
void OVSetLogProgramName(std::string name);
// Lines go to standard error instead of the daily file. For a command run as root: a day's file it made would be
// root's, and the service, which runs under an account of its own, could add no line to it for the rest of the day.
void OVSetLogToStandardError(bool enabled);
// How many daily files are kept, the day's own included: whenever a day's file is opened, the files of the same
// program name from the days before those are deleted. 0 (the default): every file is kept.
void OVSetLogDays(int days);

// Writes "yyyy-mm-dd hh:nn:ss: " + the masked text as one line. Lines of concurrent callers never mix and
// none is lost: each is appended with a single write under a lock. Files are created readable by the owner
// only, since they hold statement texts and connection details, and never through a link. Errors are swallowed (the
// line is lost); a day's file that cannot be opened is reported once (OVReportFileLogOff).
void OVLog(std::string_view text);

// The service's two file logs: the day's file of OVLog and the rotating framework log.
enum class TOVFileLog { Day, Framework };

// Says once per process and log, on standard error, that this log is off and why (`reason`, e.g. the file that cannot
// be opened and the system's error): "the file log is off: " for the day's file, "the framework log is off: " for
// the framework log. Later calls for the same log say nothing. The service goes on without the file.
void OVReportFileLogOff(TOVFileLog log, const std::string& reason);

// Hides password values: after every "password=" and every "pwd=" (without regard to case) each character up
// to the next ";", carriage return or line feed, or the end, becomes "*" (one per character).
std::string OVMaskPasswords(std::string_view text);
