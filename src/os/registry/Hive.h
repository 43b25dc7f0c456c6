// Hive: one registry hive file (SQLite) and the transactions through which its keys and values are read and
// written.
#pragma once

#include "os/registry/HiveTransaction.h"
#include "os/registry/Registry.h"
#include "os/registry/SqliteDatabase.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace os::registry {

// A hive is shared by every handle of the process that points into it and may be used from any thread: one
// lock serialises the uses of its single connection. Other processes open their own connections to the same
// file; SQLite's write-ahead journal, a busy time-out and one transaction per call keep their writes apart.
// Each commit is synced to disk before it returns.
class Hive {
public:
    using Work = std::function<LSTATUS(HiveTransaction&)>;

    // Opens an existing hive file. ERROR_CANTOPEN when it is missing or cannot be opened, ERROR_BADDB when it
    // is not a hive.
    static LSTATUS Open(const std::filesystem::path& file, std::shared_ptr<Hive>& hive);
    // Opens a hive file, creating an empty hive (its root key only) when the file does not exist yet.
    static LSTATUS Create(const std::filesystem::path& file, std::shared_ptr<Hive>& hive);

    // Runs `work` in one transaction: a read transaction sees one consistent state of the hive; a write
    // transaction holds the hive's write lock and commits only when `work` returns ERROR_SUCCESS.
    LSTATUS Read(const Work& work);
    LSTATUS Write(const Work& work);

    // Moves what the write-ahead journal holds into the hive file (every commit is durable without this).
    LSTATUS Flush();

    // Setup of a hive, as an installer does it: the key path (below the root) is created as needed, and
    // neither the caller's rights nor administrator marks are checked. Data is taken as RegSetValueExW takes it.
    LSTATUS CreateKey(LPCWSTR keyPath);
    LSTATUS SetValue(LPCWSTR keyPath, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size);
    // Marks an existing key and every key below it for administrators; keys created below it later inherit the
    // mark (see Registry.h). ERROR_FILE_NOT_FOUND when the key does not exist.
    LSTATUS MarkForAdministrators(LPCWSTR keyPath);

    const std::filesystem::path& File() const { return m_file; }

private:
    Hive(std::filesystem::path file, SqliteDatabase database) : m_file(std::move(file)), m_db(std::move(database)) {}
    static LSTATUS Connect(const std::filesystem::path& file, OpenDisposition disposition, std::shared_ptr<Hive>& hive);
    LSTATUS Run(Access access, const Work& work);
    LSTATUS Configure();
    LSTATUS BuildSchema();
    LSTATUS CheckFormat();
    static LSTATUS CreatePath(HiveTransaction& transaction, const KeyPath& path, KeyRecord& key);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    SqliteDatabase m_db;
};

} // namespace os::registry
