// SqliteStatement: a borrowed prepared statement of a SqliteDatabase, reset and unbound when it goes out of scope.
#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3_stmt;

namespace os::registry {

// The statement itself stays cached in its database; this object only guarantees that whoever borrowed it
// leaves it reset, so the next user starts from a clean state. A bind failure is remembered and returned by
// the next Step, which keeps call sites to one error check per statement.
class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1, as SQLite numbers them. Text and blobs are copied by SQLite.
    void Bind(int index, std::int64_t value);
    void BindText(int index, std::string_view text);
    void BindBlob(int index, std::string_view bytes);

    // SQLITE_ROW, SQLITE_DONE or the error code (including a remembered bind failure).
    int Step();

    // Columns are numbered from 0. Views stay valid until the next Step or the end of this object.
    std::int64_t Int(int column) const;
    std::string_view Text(int column) const;
    std::string_view Blob(int column) const;

private:
    void Release();

    sqlite3_stmt* m_statement = nullptr;
    int m_bindError = 0;
};

} // namespace os::registry
