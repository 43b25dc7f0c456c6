/*
 * Wraps a prepared statement borrowed from SqliteDatabase's cache. Binds record only their first
 * failure, and Step returns that failure instead of running the statement. Release resets the
 * statement and clears its bindings so the next borrower starts fresh. Column readers return views
 * into SQLite's memory.
 */
#include "os/registry/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace os::registry {

SqliteStatement::~SqliteStatement()
{
    Release();
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)), m_bindError(std::exchange(other.m_bindError, 0))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        Release();
        m_statement = std::exchange(other.m_statement, nullptr);
        m_bindError = std::exchange(other.m_bindError, 0);
    }
    return *this;
}

void SqliteStatement::Release()
{
    if (!m_statement)
        return;
    // The statement is only reset, never finalized, because the owning connection finalizes it on
    // close.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_statement = nullptr;
}

void SqliteStatement::Bind(int index, std::int64_t value)
{
    int rc = sqlite3_bind_int64(m_statement, index, value);
    // Keeping only the first failure stops a later successful bind from hiding an earlier one.
    if (rc != SQLITE_OK && m_bindError == 0)
        m_bindError = rc;
}

void SqliteStatement::BindText(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end once the call
    // returns.
    int rc = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK && m_bindError == 0)
        m_bindError = rc;
}

void SqliteStatement::BindBlob(int index, std::string_view bytes)
{
    // A zero-length blob must still be a blob, not NULL: a null data pointer would bind NULL.
    static const char kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    int rc = sqlite3_bind_blob64(m_statement, index, data, bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK && m_bindError == 0)
        m_bindError = rc;
}

int SqliteStatement::Step()
{
    // A failed bind means the statement would run with wrong or missing parameters, so the bind
    // error is returned instead.
    if (m_bindError != 0)
        return m_bindError;
    return sqlite3_step(m_statement);
}

std::int64_t SqliteStatement::Int(int column) const
{
    // A NULL column reads as 0.
    return sqlite3_column_int64(m_statement, column);
}

std::string_view SqliteStatement::Text(int column) const
{
    // A null pointer means a NULL column, which gives an empty view. The returned view stays valid
    // only until the next Step or reset.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!text)
        return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column))};
}

std::string_view SqliteStatement::Blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    if (!data)
        return {};
    return {data, static_cast<size_t>(sqlite3_column_bytes(m_statement, column))};
}

} // namespace os::registry
