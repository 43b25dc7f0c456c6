/*
 * Owns one SQLite connection and caches every statement prepared on it, keyed by the address of
 * its SQL text. Prepare lends a cached statement to a SqliteStatement, which resets it when
 * released. The statement is finalized only when the connection closes. Exec builds on Prepare.
 * Win32ErrorFromSqlite turns the codes these calls return into registry errors.
 */
#include "os/registry/SqliteDatabase.h"

#include "os/kernel/LastError.h"

#include <sqlite3.h>

#include <utility>

namespace os::registry {

SqliteDatabase::~SqliteDatabase()
{
    Close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_statements(std::move(other.m_statements))
{
    // Clearing the moved-from map means its destructor cannot finalize statements that now belong
    // to this connection.
    other.m_statements.clear();
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        // Finalizes this object's own statements and connection before it takes the other's.
        Close();
        m_db = std::exchange(other.m_db, nullptr);
        m_statements = std::move(other.m_statements);
        other.m_statements.clear();
    }
    return *this;
}

void SqliteDatabase::Close()
{
    // Every cached statement must be finalized before the connection it was prepared on is closed.
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

int SqliteDatabase::Open(const std::filesystem::path& file, OpenDisposition disposition, SqliteDatabase& database)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (disposition == OpenDisposition::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    // NOMUTEX leaves locking to the caller. Without CREATE, a missing file fails with
    // SQLITE_CANTOPEN.
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite hands back a connection object even when the open fails; it must still be closed.
        sqlite3_close_v2(db);
        return rc;
    }
    // Extended codes are switched on so that ExtendedError and step results carry detail;
    // Win32ErrorFromSqlite masks them back to the primary code.
    sqlite3_extended_result_codes(db, 1);
    // The target is replaced only after a successful open, so a failed open leaves it as it was.
    database.Close();
    database.m_db = db;
    return SQLITE_OK;
}

int SqliteDatabase::Prepare(const char* sql, SqliteStatement& statement)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt* prepared = nullptr;
        // On failure `prepared` is normally null, and finalizing null does nothing. Nothing is
        // cached, so the next call tries again.
        int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(prepared);
            return rc;
        }
        it = m_statements.emplace(sql, prepared).first;
    }
    // The statement is borrowed, not owned: the cache keeps it until Close.
    statement = SqliteStatement(it->second);
    return SQLITE_OK;
}

int SqliteDatabase::Exec(const char* sql)
{
    SqliteStatement statement;
    if (int rc = Prepare(sql, statement); rc != SQLITE_OK)
        return rc;
    int rc;
    // Rows are drained and discarded. The borrowed statement is reset when it goes out of scope,
    // so it can be reused.
    while ((rc = statement.Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int SqliteDatabase::ExtendedError() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE;
}

DWORD Win32ErrorFromSqlite(int rc, Access access)
{
    // The low byte is the primary code. For example, SQLITE_IOERR_READ (266) & 0xFF gives 10,
    // which is SQLITE_IOERR and maps to ERROR_REGISTRY_IO_FAILED.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return ERROR_SUCCESS;
    case SQLITE_NOTADB:
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_FORMAT:
        return ERROR_BADDB;
    case SQLITE_CORRUPT:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_CANTOPEN;
    case SQLITE_READONLY:
        return ERROR_ACCESS_DENIED;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PROTOCOL:
        return ERROR_REGISTRY_IO_FAILED;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return ERROR_INVALID_PARAMETER;
    // A busy or locked database, and any code not listed here, map by direction: ERROR_CANTWRITE
    // for writes, ERROR_CANTREAD for reads.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    default:
        return access == Access::Writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

} // namespace os::registry
