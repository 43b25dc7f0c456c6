/*
 * Stores a registry hive's keys and values in three SQLite tables and turns each operation into
 * one or more prepared statements, run inside the transaction the caller holds. Keys form a tree
 * through their parent numbers, with kRootKey as the root. Names are matched and ordered by their
 * folded form, while the name as given is kept for display. ReadKey and ReadValue turn a row into
 * an optional record that stays empty when no rows are left, and every SQLite failure becomes a
 * Win32 code through Fail. Each change to a key's values or subkeys refreshes its last-write time
 * through Touch.
 */
#include "os/registry/HiveTransaction.h"

#include "os/kernel/Text.h"

#include <sqlite3.h>

#include <chrono>

namespace os::registry {

namespace {

using os::kernel::Utf8ToWide;
using os::kernel::WideToUtf8;


// Seconds between 1601-01-01 and 1970-01-01, the two epochs of FILETIME and the system clock.
constexpr std::uint64_t kEpochDifferenceSeconds = 11644473600ull;

} // namespace

// Returns the current time as FILETIME ticks of 100 nanoseconds counted from 1601: nanoseconds
// since the Unix epoch divided by 100, plus the epoch gap in ticks. At the Unix epoch itself this
// gives 11644473600 × 10,000,000 = 116444736000000000.
std::uint64_t HiveTransaction::Now()
{
    auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnixEpoch).count() / 100;
    return static_cast<std::uint64_t>(ticks) + kEpochDifferenceSeconds * 10'000'000ull;
}

// Steps the statement once. A row must hold id, parent, name, admin and written in that order,
// which is the order every key query here selects. SQLITE_DONE means no row and is not an error,
// so `key` stays empty and the caller must test it.
LSTATUS HiveTransaction::ReadKey(SqliteStatement& statement, std::optional<KeyRecord>& key)
{
    key.reset();
    int rc = statement.Step();
    if (rc == SQLITE_DONE)
        return ERROR_SUCCESS;
    if (rc != SQLITE_ROW)
        return Fail(rc);
    // Names come back from UTF-8 text; any nonzero admin column reads as marked.
    key = KeyRecord{statement.Int(0), statement.Int(1), Utf8ToWide(statement.Text(2)), statement.Int(3) != 0,
                    static_cast<std::uint64_t>(statement.Int(4))};
    return ERROR_SUCCESS;
}

// Works the same way as ReadKey, for the name, type and data columns of vals. The data blob is
// copied as stored bytes and is not decoded.
LSTATUS HiveTransaction::ReadValue(SqliteStatement& statement, std::optional<ValueRecord>& value)
{
    value.reset();
    int rc = statement.Step();
    if (rc == SQLITE_DONE)
        return ERROR_SUCCESS;
    if (rc != SQLITE_ROW)
        return Fail(rc);
    value = ValueRecord{Utf8ToWide(statement.Text(0)), static_cast<DWORD>(statement.Int(1)),
                        std::string(statement.Blob(2))};
    return ERROR_SUCCESS;
}

// Safe to run on a database that already holds a hive: every statement uses IF NOT EXISTS or
// INSERT OR IGNORE. A second run therefore changes nothing, and an existing format row or root key
// is kept as it is.
LSTATUS HiveTransaction::BuildSchema(const char* format)
{
    static constexpr const char* kSchema[] = {
        "CREATE TABLE IF NOT EXISTS hive (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
        // AUTOINCREMENT: the number of a deleted key is never given to a new one (handles keep numbers).
        "CREATE TABLE IF NOT EXISTS keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, "
        "name TEXT NOT NULL, fold TEXT NOT NULL, admin INTEGER NOT NULL DEFAULT 0, written INTEGER NOT NULL)",
        "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys (parent, fold)",
        // The row number of a value is its place in enumeration.
        "CREATE TABLE IF NOT EXISTS vals (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, "
        "name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL)",
        "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_key ON vals (key, fold)",
    };
    // Stops at the first statement that fails and returns its code; what already ran stays inside
    // the caller's transaction.
    for (const char* sql : kSchema) {
        if (int rc = m_db.Exec(sql); rc != SQLITE_OK)
            return Fail(rc);
    }
    {
        SqliteStatement statement;
        if (int rc = m_db.Prepare("INSERT OR IGNORE INTO hive (name, value) VALUES ('format', ?1)", statement))
            return Fail(rc);
        statement.BindText(1, format);
        if (int rc = statement.Step(); rc != SQLITE_DONE)
            return Fail(rc);
    }
    SqliteStatement statement;
    // The root takes the fixed number kRootKey with parent 0. No key has number 0, since the root
    // is 1 and AUTOINCREMENT only hands out later numbers, so the root is never anyone's child.
    if (int rc = m_db.Prepare("INSERT OR IGNORE INTO keys (id, parent, name, fold, admin, written) "
                              "VALUES (?1, 0, '', '', 0, ?2)",
                              statement))
        return Fail(rc);
    statement.Bind(1, kRootKey);
    // The root's last-write time starts at the moment the hive is built.
    statement.Bind(2, static_cast<std::int64_t>(Now()));
    if (int rc = statement.Step(); rc != SQLITE_DONE)
        return Fail(rc);
    return ERROR_SUCCESS;
}

// Accepts a hive only when its 'format' row exists and equals `format` exactly, and the root key
// row is present.
LSTATUS HiveTransaction::CheckFormat(const char* format)
{
    SqliteStatement statement;
    // A database without the hive's tables fails to prepare this (SQLITE_ERROR, a bad database).
    if (int rc = m_db.Prepare("SELECT value FROM hive WHERE name = 'format'", statement))
        return Fail(rc);
    int rc = statement.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return Fail(rc);
    // A missing format row (SQLITE_DONE) and a different format both give ERROR_BADDB.
    if (rc == SQLITE_DONE || statement.Text(0) != format)
        return ERROR_BADDB;
    std::optional<KeyRecord> root;
    if (LSTATUS status = FindKey(kRootKey, root); status != ERROR_SUCCESS)
        return status;
    return root ? ERROR_SUCCESS : ERROR_BADDB;
}

// Looks the key up by number alone, so it finds a key wherever it sits in the tree. Callers use
// this to confirm that a handle's key still exists.
LSTATUS HiveTransaction::FindKey(std::int64_t id, std::optional<KeyRecord>& key)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("SELECT id, parent, name, admin, written FROM keys WHERE id = ?1", statement))
        return Fail(rc);
    statement.Bind(1, id);
    return ReadKey(statement, key);
}

// Matches on the folded name through the unique (parent, fold) index. "Run" and "RUN" under the
// same parent therefore find the same key, and at most one row can match.
LSTATUS HiveTransaction::FindChild(std::int64_t parent, std::wstring_view name, std::optional<KeyRecord>& child)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("SELECT id, parent, name, admin, written FROM keys WHERE parent = ?1 AND fold = ?2",
                              statement))
        return Fail(rc);
    statement.Bind(1, parent);
    statement.BindText(2, KeyPath::Fold(name));
    return ReadKey(statement, child);
}

// `key` starts as a copy of `from`, so an empty path returns `from` itself. Each step looks up the
// next component under the key found so far, and the first missing one leaves `key` empty while
// still returning success. Example: for the path A\B, where A exists and B does not, `key` ends up
// empty rather than holding A.
LSTATUS HiveTransaction::Walk(const KeyRecord& from, const KeyPath& path, std::optional<KeyRecord>& key)
{
    key = from;
    for (const auto& component : path.Components()) {
        std::int64_t parent = key->id;
        // The same optional is both read and written here, so each step replaces the current key
        // with its child.
        if (LSTATUS status = FindChild(parent, component, key); status != ERROR_SUCCESS)
            return status;
        if (!key)
            return ERROR_SUCCESS;
    }
    return ERROR_SUCCESS;
}

// Inserts without an id so that SQLite assigns the next number. The unique index makes a second
// child with the same folded name fail with a constraint error, which Fail turns into a Win32
// code. The returned record is built from the bound values rather than read back, and the parent's
// write time is refreshed last.
LSTATUS HiveTransaction::AddChild(const KeyRecord& parent, std::wstring_view name, KeyRecord& child)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("INSERT INTO keys (parent, name, fold, admin, written) VALUES (?1, ?2, ?3, ?4, ?5)",
                              statement))
        return Fail(rc);
    std::uint64_t now = Now();
    statement.Bind(1, parent.id);
    statement.BindText(2, WideToUtf8(name));
    statement.BindText(3, KeyPath::Fold(name));
    statement.Bind(4, parent.administratorsOnly ? 1 : 0);
    statement.Bind(5, static_cast<std::int64_t>(now));
    if (int rc = statement.Step(); rc != SQLITE_DONE)
        return Fail(rc);
    // sqlite3_last_insert_rowid gives the number this connection's insert just assigned.
    child = KeyRecord{sqlite3_last_insert_rowid(m_db.Handle()), parent.id, std::wstring(name),
                      parent.administratorsOnly, now};
    return Touch(parent.id);
}

// Children are enumerated in folded-name order, so index 0 is the first name under the case
// folding. An index past the last child yields no row and leaves `child` empty. Indexes shift when
// keys are added or removed between calls.
LSTATUS HiveTransaction::ChildAt(std::int64_t parent, DWORD index, std::optional<KeyRecord>& child)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("SELECT id, parent, name, admin, written FROM keys WHERE parent = ?1 "
                              "ORDER BY fold LIMIT 1 OFFSET ?2",
                              statement))
        return Fail(rc);
    statement.Bind(1, parent);
    statement.Bind(2, index);
    return ReadKey(statement, child);
}

// The aggregate always returns exactly one row, even for a key without children: count 0 and,
// through coalesce, a longest name of 0 rather than NULL. That is why any step result other than a
// row is treated as a failure.
LSTATUS HiveTransaction::CountChildren(std::int64_t parent, DWORD& count, DWORD& longestName)
{
    SqliteStatement statement;
    // length() of a text counts characters, the unit name lengths are reported in.
    if (int rc = m_db.Prepare("SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1",
                              statement))
        return Fail(rc);
    statement.Bind(1, parent);
    if (int rc = statement.Step(); rc != SQLITE_ROW)
        return Fail(rc);
    count = static_cast<DWORD>(statement.Int(0));
    longestName = static_cast<DWORD>(statement.Int(1));
    return ERROR_SUCCESS;
}

// Deletes the key's values first, then its own row, then refreshes the parent's time. It does not
// look at subkeys, so callers must first check that there are none, as RegDeleteKeyW does with
// CountChildren; otherwise child rows would keep a parent number that no key has.
LSTATUS HiveTransaction::RemoveKey(const KeyRecord& key)
{
    {
        SqliteStatement statement;
        if (int rc = m_db.Prepare("DELETE FROM vals WHERE key = ?1", statement))
            return Fail(rc);
        statement.Bind(1, key.id);
        if (int rc = statement.Step(); rc != SQLITE_DONE)
            return Fail(rc);
    }
    {
        SqliteStatement statement;
        if (int rc = m_db.Prepare("DELETE FROM keys WHERE id = ?1", statement))
            return Fail(rc);
        statement.Bind(1, key.id);
        if (int rc = statement.Step(); rc != SQLITE_DONE)
            return Fail(rc);
    }
    return Touch(key.parent);
}

// The recursive query starts from `key` itself and repeatedly adds every key whose parent is
// already in the set, so one UPDATE gives the whole subtree, the key included, the new mark.
// Example: marking 5, whose children are 7 and 9, where 9 has the child 12, updates 5, 7, 9 and
// 12.
LSTATUS HiveTransaction::MarkSubtree(std::int64_t key, bool administratorsOnly)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL "
                              "SELECT keys.id FROM keys JOIN subtree ON keys.parent = subtree.id) "
                              "UPDATE keys SET admin = ?2 WHERE id IN subtree",
                              statement))
        return Fail(rc);
    statement.Bind(1, key);
    statement.Bind(2, administratorsOnly ? 1 : 0);
    if (int rc = statement.Step(); rc != SQLITE_DONE)
        return Fail(rc);
    return ERROR_SUCCESS;
}

// Uses the same folded match as FindChild, here against the (key, fold) index.
LSTATUS HiveTransaction::FindValue(std::int64_t key, std::wstring_view name, std::optional<ValueRecord>& value)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2", statement))
        return Fail(rc);
    statement.Bind(1, key);
    statement.BindText(2, KeyPath::Fold(name));
    return ReadValue(statement, value);
}

// Values are enumerated by row number, which is the order in which they were first set, because
// PutValue's upsert keeps a value's row. An index past the end leaves `value` empty.
LSTATUS HiveTransaction::ValueAt(std::int64_t key, DWORD index, std::optional<ValueRecord>& value)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
                              statement))
        return Fail(rc);
    statement.Bind(1, key);
    statement.Bind(2, index);
    return ReadValue(statement, value);
}

// Reads every value of the key in enumeration order and stops at the first empty read. After an
// error, `values` holds only the values read so far.
LSTATUS HiveTransaction::Values(std::int64_t key, std::vector<ValueRecord>& values)
{
    values.clear();
    SqliteStatement statement;
    if (int rc = m_db.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id", statement))
        return Fail(rc);
    statement.Bind(1, key);
    while (true) {
        std::optional<ValueRecord> value;
        if (LSTATUS status = ReadValue(statement, value); status != ERROR_SUCCESS)
            return status;
        if (!value)
            return ERROR_SUCCESS;
        values.push_back(std::move(*value));
    }
}

// Inserts a new value or, when the folded name already exists under the key, replaces only its
// type and data, then refreshes the key's time. Example: setting "Path" while "PATH" exists keeps
// the name PATH.
LSTATUS HiveTransaction::PutValue(std::int64_t key, std::wstring_view name, DWORD type, std::string_view data)
{
    SqliteStatement statement;
    // The upsert keeps the row (and so the value's place in enumeration and the case of its first name).
    if (int rc = m_db.Prepare("INSERT INTO vals (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                              "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
                              statement))
        return Fail(rc);
    statement.Bind(1, key);
    statement.BindText(2, WideToUtf8(name));
    statement.BindText(3, KeyPath::Fold(name));
    statement.Bind(4, type);
    statement.BindBlob(5, data);
    if (int rc = statement.Step(); rc != SQLITE_DONE)
        return Fail(rc);
    return Touch(key);
}

LSTATUS HiveTransaction::RemoveValue(std::int64_t key, std::wstring_view name, bool& removed)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2", statement))
        return Fail(rc);
    statement.Bind(1, key);
    statement.BindText(2, KeyPath::Fold(name));
    if (int rc = statement.Step(); rc != SQLITE_DONE)
        return Fail(rc);
    // sqlite3_changes tells whether the DELETE matched a row. Only then is the key's time
    // refreshed, and `removed` lets the caller report that the value was missing.
    removed = sqlite3_changes(m_db.Handle()) > 0;
    return removed ? Touch(key) : ERROR_SUCCESS;
}

// Sets the key's written column to Now(). An unknown number updates nothing and still succeeds.
LSTATUS HiveTransaction::Touch(std::int64_t key)
{
    SqliteStatement statement;
    if (int rc = m_db.Prepare("UPDATE keys SET written = ?2 WHERE id = ?1", statement))
        return Fail(rc);
    statement.Bind(1, key);
    statement.Bind(2, static_cast<std::int64_t>(Now()));
    if (int rc = statement.Step(); rc != SQLITE_DONE)
        return Fail(rc);
    return ERROR_SUCCESS;
}

} // namespace os::registry
