// HiveTransaction: the reads and writes of keys and values that one transaction on a hive is made of.
#pragma once

#include "os/registry/KeyPath.h"
#include "os/registry/Registry.h"
#include "os/registry/SqliteDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::registry {

struct KeyRecord {
    std::int64_t id = 0;
    std::int64_t parent = 0;
    std::wstring name;               // as created
    bool administratorsOnly = false;
    std::uint64_t lastWrite = 0;     // FILETIME ticks
};

struct ValueRecord {
    std::wstring name;               // as first set
    DWORD type = REG_NONE;
    std::string data;                // stored bytes (UTF-16LE for text types)
};

// Made only by Hive::Read and Hive::Write, which hold the hive's lock and an open SQLite transaction for the
// object's whole life; every failure is a Win32 code and leaves the transaction to be rolled back. Keys are
// identified by numbers that are never reused, so a number kept in a handle cannot come to name another key.
class HiveTransaction {
public:
    static constexpr std::int64_t kRootKey = 1;

    HiveTransaction(SqliteDatabase& database, Access access) : m_db(database), m_access(access) {}
    HiveTransaction(const HiveTransaction&) = delete;
    HiveTransaction& operator=(const HiveTransaction&) = delete;

    // Creates the tables of an empty hive, with its root key and `format`, unless they exist.
    LSTATUS BuildSchema(const char* format);
    // ERROR_BADDB unless the hive carries `format` and its root key.
    LSTATUS CheckFormat(const char* format);

    // An absent key is not an error: `key` stays empty.
    LSTATUS FindKey(std::int64_t id, std::optional<KeyRecord>& key);
    LSTATUS FindChild(std::int64_t parent, std::wstring_view name, std::optional<KeyRecord>& child);
    // Follows `path` down from `from`; a missing step leaves `key` empty.
    LSTATUS Walk(const KeyRecord& from, const KeyPath& path, std::optional<KeyRecord>& key);
    // The new key inherits the parent's administrator mark.
    LSTATUS AddChild(const KeyRecord& parent, std::wstring_view name, KeyRecord& child);
    LSTATUS ChildAt(std::int64_t parent, DWORD index, std::optional<KeyRecord>& child);
    LSTATUS CountChildren(std::int64_t parent, DWORD& count, DWORD& longestName);
    // Removes a key without subkeys and its values.
    LSTATUS RemoveKey(const KeyRecord& key);
    LSTATUS MarkSubtree(std::int64_t key, bool administratorsOnly);

    LSTATUS FindValue(std::int64_t key, std::wstring_view name, std::optional<ValueRecord>& value);
    LSTATUS ValueAt(std::int64_t key, DWORD index, std::optional<ValueRecord>& value);
    LSTATUS Values(std::int64_t key, std::vector<ValueRecord>& values);
    LSTATUS PutValue(std::int64_t key, std::wstring_view name, DWORD type, std::string_view data);
    LSTATUS RemoveValue(std::int64_t key, std::wstring_view name, bool& removed);

    static std::uint64_t Now();

private:
    LSTATUS Fail(int rc) const { return static_cast<LSTATUS>(Win32ErrorFromSqlite(rc, m_access)); }
    LSTATUS Touch(std::int64_t key);
    LSTATUS ReadKey(SqliteStatement& statement, std::optional<KeyRecord>& key);
    LSTATUS ReadValue(SqliteStatement& statement, std::optional<ValueRecord>& value);

    SqliteDatabase& m_db;
    Access m_access;
};

} // namespace os::registry
