// The account the service runs under and the files it writes, for both ways of installing it: the service
// program's INSTALL and the configuration program's install button.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TOVServiceAccount {
  std::string user;            // empty: root
  bool systemAccount = false;  // the dedicated system account, made at install when missing
};

// From the account name the install stores ([ServiceLogin] Username, compared without case): the built-in
// service accounts "NT AUTHORITY\LocalService" (also an empty name) and "NT AUTHORITY\NetworkService" run as
// the dedicated unprivileged system account, the names of root (OVIsRootAccountName) as root, any other name as
// that user (".\\" in front, this machine, left out).
TOVServiceAccount OVServiceAccountFor(std::string_view storedAccount);

// Whether a stored account name means root, compared without case: "NT AUTHORITY\System", which the install
// dialog writes for "Lokales Systemkonto", its short forms "System" and "LocalSystem" (also with ".\\" in front),
// and "root".
bool OVIsRootAccountName(std::string_view storedAccount);

// The account a service of this ini runs under when the settings name one: [ServiceLogin] Username read as
// OVServiceAccountFor reads it, when the ini has that key or names a [general] StateFolder (which only the install
// writes, when it hands the service's files to that account). Empty: none named, or root.
std::string OVServiceRunAccount(const std::string& iniFile);

// The SQLite database file the ini names ([database] DriverID=SQLITE; a relative Database is beside the ini,
// "ov.sqlite" when missing); empty for the other databases.
std::filesystem::path OVSQLiteDatabaseFile(const std::string& iniFile);

// Where the service of an ini writes: [general] StateFolder (its token secret, its report files), else the ini's
// folder; [general] LogFolder (its log files), else "logs" beside the ini.
std::filesystem::path OVServiceStateFolder(const std::string& iniFile);
std::filesystem::path OVServiceLogFolder(const std::string& iniFile);

// Makes the service's log folder (OVServiceLogFolder) when it is missing, with the folders above it. Made by root
// for a service whose settings name an account (OVServiceRunAccount), it becomes that account's (0750), as the
// install leaves it; a folder that cannot be handed over is removed again. Whether the folder is there now.
bool OVMakeServiceLogFolder(const std::string& iniFile);

// The token secret file of an ini: "<ini name>.jwtsecret" in the service's state folder.
std::filesystem::path OVTokenSecretFile(const std::string& iniFile);

// The folders an install makes for what a service of that name writes: /var/lib/<name> and /var/log/<name>
// ($OV_STATE_ROOT and $OV_LOG_ROOT instead of /var/lib and /var/log, for tests).
struct TOVServiceFolders {
  std::filesystem::path state, logs;
};
TOVServiceFolders OVInstallFolders(const std::string& serviceName);

// The folders a service of that name installed for an account writes: its state and log folders, and the folder
// of a SQLite database the ini names outside the program folder (one inside moves to the state folder).
std::vector<std::filesystem::path> OVServiceWritableFolders(const std::string& iniFile, const std::string& serviceName);

// What the service writes and so hands to its account: its state folder (when it is not the program folder)
// with the token secret, the log folder, and the SQLite database with its journals.
std::vector<std::filesystem::path> OVServiceWrittenPaths(const std::string& iniFile);

// A file the service only reads; a secret one must never be readable by others.
struct TOVServiceReadFile {
  std::filesystem::path path;
  bool secret = false;
};
// The files named in [SSL] (certificate, root certificate, private key), found as the service finds them: a name
// without a folder lies beside the ini, a relative path is taken from the ini's folder (the service's working
// folder). Also while TLS is off, so that switching it on later needs no new install.
std::vector<TOVServiceReadFile> OVServiceReadFiles(const std::string& iniFile);

// The SQLite database an install for `account` moves into the state folder (OVHandOverServiceFiles): the one the
// ini names inside the program folder, for an account other than root (empty: root). Empty when it moves none.
std::filesystem::path OVDatabaseAnInstallMoves(const std::string& iniFile, const std::string& account);

// Something that keeps an install from going ahead, found before it changes anything.
struct TOVInstallObstacle {
  enum class Kind {
    ServiceRunning,  // a service of that name runs (name; number: its process id, 0 when unknown)
    PortInUse,       // a program listens on the port the service would listen on (number: the port)
    DatabaseInUse,   // another program has the database open that the install would move (path)
    NoAccount,       // the account does not exist, and the install cannot make it (name)
    TargetTaken,     // a file of the name of one the install would move lies in the state folder already (path; from)
    Unreadable,      // a file the install would move cannot be read (path; number: errno, or 0 with detail)
    NotWritable,     // a file or folder the install writes cannot be written (path; number: errno)
  };
  Kind kind;
  std::string name;
  std::filesystem::path path, from;
  int number = 0;
  std::string detail;
};

// Everything an install of the service `serviceName` for `account` needs, checked before it changes anything (the
// settings file, the database, the token secret, the state and log folders, the account, and the folders in
// `registrationFolders` where the caller registers the service): no service of that name running (its status
// lock, OVRunningServiceProcess), nothing listening on its port, the database it would move open in no other
// program, the account there or one the install may make, no file of the same name in the state folder where it
// would move one (an earlier install's leftovers are never overwritten), what it moves readable and where it
// writes writable. Empty when the install may go ahead.
std::vector<TOVInstallObstacle> OVInstallObstacles(const std::string& iniFile, const TOVServiceAccount& account,
                                                   const std::string& serviceName,
                                                   const std::vector<std::filesystem::path>& registrationFolders = {});
// The obstacle as the service program says it (English), with what to do about it.
std::string OVInstallObstacleText(const TOVInstallObstacle& obstacle);
// Throws platform::os::ServiceError with the texts of every obstacle, one a line, when there is one.
void OVRefuseInstallObstacles(const std::vector<TOVInstallObstacle>& obstacles);

class TOVInstallSteps;

// What takes a file back to what it holds now (its text, owner, group and mode), for TOVInstallSteps; a file
// missing now is removed.
std::function<void()> OVFileRestorer(const std::filesystem::path& file);

// Everything an install gives the service's account (empty: root, which needs nothing), so that nothing the account
// can write is read and acted on by a program run as root, each a step of `steps` that is undone when a later
// one fails:
// - the state and log folders of OVInstallFolders are made and named in the ini ([general] StateFolder, LogFolder);
//   a SQLite database in the program folder moves into the state folder whole (platform::db::MoveSqliteDatabase;
//   the ini then names it there), and so does a token secret kept beside the ini;
// - `prepare` runs (the service program makes its token secret there);
// - what the service writes becomes the account's (platform::os::HandOverToAccount);
// - the program folder is closed to the account (platform::os::CloseFolderToAccount): the ini stays root's,
//   readable to the account's group (0640), and the files the service reads become readable to it
//   (platform::os::GrantReadToAccount).
// Run after OVInstallObstacles found none. Throws platform::os::ServiceError naming the step that failed.
void OVHandOverServiceFiles(TOVInstallSteps& steps, const std::string& iniFile, const std::string& account,
                            const std::string& serviceName, const std::function<void()>& prepare = {});

// The whole install for both programs: refused (OVRefuseInstallObstacles) before anything changes while
// OVInstallObstacles finds an obstacle; then the dedicated system account is made when missing,
// OVHandOverServiceFiles runs, and `registerService` writes the registration (unit or supervisor definition),
// which `unregisterService` takes back. Each is a step of `steps` (the caller's steps before stay undoable too);
// when one fails, all done before are undone and platform::os::ServiceError names the step. The caller ends with
// steps.Keep() once it has nothing more to do.
void OVInstallService(TOVInstallSteps& steps, const std::string& iniFile, const TOVServiceAccount& account,
                      const std::string& serviceName, const std::vector<std::filesystem::path>& registrationFolders,
                      const std::function<void()>& prepare, const std::function<void()>& registerService,
                      std::function<void()> unregisterService);

// Only the files the service reads: run before each start, as a new certificate may have come meanwhile.
void OVGrantServiceReadFiles(const std::string& iniFile, const std::string& account);
