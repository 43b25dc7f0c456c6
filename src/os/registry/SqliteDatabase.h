// SqliteDatabase: an owned SQLite connection with a cache of prepared statements, and the mapping of SQLite
// result codes to Win32 registry error codes.
#pragma once

#include "os/Win32Types.h"
#include "os/registry/SqliteStatement.h"

#include <filesystem>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace os::registry {

enum class OpenDisposition { ExistingOnly, CreateIfMissing };
enum class Access { Reading, Writing };

// Not thread-safe: the owner serialises every use of a connection (a hive holds its lock around it).
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Returns SQLITE_OK or the SQLite error code of the failed open.
    static int Open(const std::filesystem::path& file, OpenDisposition disposition, SqliteDatabase& database);

    // Borrows the cached statement for `sql`, preparing it on first use. The cache is keyed by the address of
    // the text, so `sql` must be a string literal (or otherwise live as long as the connection).
    int Prepare(const char* sql, SqliteStatement& statement);
    // Runs a statement that returns no rows (or whose rows are ignored).
    int Exec(const char* sql);

    // The raw connection, for the calls that read its state (last row id, rows changed).
    sqlite3* Handle() const { return m_db; }

    // The extended error code of the connection's last failure, for error mapping.
    int ExtendedError() const;

private:
    void Close();

    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

// The Win32 code for a failed SQLite call: a file that is not a database or lacks the hive's tables is a bad
// database, damaged pages are a corrupt registry, a file that cannot be opened is ERROR_CANTOPEN, a lock that
// stays busy past the time-out cannot be read or written.
DWORD Win32ErrorFromSqlite(int rc, Access access);

} // namespace os::registry
