// A SQLite database as the files it lies in (the database, its write-ahead log "-wal", the log's index "-shm"
// and a rollback journal "-journal"): whether some connection has it open, and a move to another place that
// takes it whole. A database that a connection uses must never be copied or moved file by file: what the
// connection writes afterwards goes into the old files, and a live write-ahead log copied apart from its
// database can leave the copy inconsistent.
#pragma once

#include <filesystem>
#include <string>

namespace platform::db {

// The names SQLite gives the files beside a database, after the database's own name.
inline constexpr const char* kSqliteCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// Whether a connection of any process, this one's included, has the database `file` open. SQLite's own locks
// tell: a connection in WAL mode holds a read lock on a byte of the "-shm" file and on the shared range of the
// database file for as long as it is open; one in rollback mode locks the database file while it reads or
// writes. An idle connection in rollback mode holds no lock and is not seen; the service's connections are
// all in WAL mode. False when the file is missing. Throws DbError, naming the file, when it cannot be checked.
bool SqliteDatabaseInUse(const std::filesystem::path& file);

// Why the account of this process cannot write the database `file` or make its journals in its folder, in the
// words of a failed start ("The SQLite database "…" is not writable by the account "…": Permission denied"); empty
// when it can.
std::string SqliteWriteProblem(const std::filesystem::path& file);

// Moves the database `from` to `to` (a name that must not exist yet) whole, within one file system or across
// two: it takes the database for itself (no other connection may have it open, and none can open it until the
// move is done), copies it with everything its journals hold into `to` (VACUUM INTO), checks the copy (its
// integrity and the row count of every table) and makes it durable, gives it the rights of the old file, and
// only then removes the old database with its journals. The copy is in WAL mode, as the service keeps it.
// Throws DbError when the database is in use, when `to` exists, or when a step fails; the old database is then
// left as it was and no copy remains.
void MoveSqliteDatabase(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform::db
