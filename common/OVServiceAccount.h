// The account the service runs under and the files it writes, for both ways of installing it: the service
// program's INSTALL and the configuration program's install button.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct TOVServiceAccount {
  std::string user;            // empty: root
  bool systemAccount = false;  // the dedicated system account, made at install when missing
};

// From the account name the install stores ([ServiceLogin] Username, compared without case): the built-in
// service accounts "NT AUTHORITY\LocalService" (also an empty name) and "NT AUTHORITY\NetworkService" run as
// the dedicated unprivileged system account, "NT AUTHORITY\System" as root, any other name as that user.
TOVServiceAccount OVServiceAccountFor(std::string_view storedAccount);

// The SQLite database file the ini names ([database] DriverID=SQLITE; a relative Database is beside the ini,
// "ov.sqlite" when missing); empty for the other databases.
std::filesystem::path OVSQLiteDatabaseFile(const std::string& iniFile);

// The token secret file beside an ini ("<ini name>.jwtsecret").
std::filesystem::path OVTokenSecretFile(const std::string& iniFile);

// What the service writes and so hands to its account: the ini, the token secret, the "logs" folder beside the
// ini, and the SQLite database with its journals.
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

// Everything an install gives the service's account (empty: root, which needs nothing): the logs folder is made,
// what the service writes becomes the account's (platform::os::HandOverToAccount) and the files it reads become
// readable to it (platform::os::GrantReadToAccount). Throws platform::os::ServiceError (or the file system's
// error) naming what failed.
void OVHandOverServiceFiles(const std::string& iniFile, const std::string& account);
// Only the files the service reads: run before each start, as a new certificate may have come meanwhile.
void OVGrantServiceReadFiles(const std::string& iniFile, const std::string& account);
