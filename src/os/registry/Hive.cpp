#include "os/registry/Hive.h"

#include "os/registry/ValueCodec.h"

#include <sqlite3.h>

#include <string>

namespace os::registry {

namespace {

// Written into every hive, so that a SQLite file of some other kind is told apart from a hive.
constexpr const char* kFormat = "paneHost registry hive 1";

} // namespace

LSTATUS Hive::Open(const std::filesystem::path& file, std::shared_ptr<Hive>& hive)
{
    return Connect(file, OpenDisposition::ExistingOnly, hive);
}

LSTATUS Hive::Create(const std::filesystem::path& file, std::shared_ptr<Hive>& hive)
{
    return Connect(file, OpenDisposition::CreateIfMissing, hive);
}

LSTATUS Hive::Connect(const std::filesystem::path& file, OpenDisposition disposition, std::shared_ptr<Hive>& hive)
{
    SqliteDatabase database;
    if (int rc = SqliteDatabase::Open(file, disposition, database); rc != SQLITE_OK)
        return static_cast<LSTATUS>(Win32ErrorFromSqlite(rc, Access::Reading));
    std::shared_ptr<Hive> opened(new Hive(file, std::move(database)));
    if (LSTATUS status = opened->Configure(); status != ERROR_SUCCESS)
        return status;
    if (disposition == OpenDisposition::CreateIfMissing) {
        if (LSTATUS status = opened->BuildSchema(); status != ERROR_SUCCESS)
            return status;
    }
    if (LSTATUS status = opened->CheckFormat(); status != ERROR_SUCCESS)
        return status;
    hive = std::move(opened);
    return ERROR_SUCCESS;
}

LSTATUS Hive::Configure()
{
    std::lock_guard lock(m_mutex);
    // The busy time-out (how long to wait for another process's transaction before giving up) comes first:
    // switching the journal mode may have to wait. journal_mode is the first statement that reads the file,
    // so a file that is not a database fails here.
    for (const char* pragma : {"PRAGMA busy_timeout = 10000", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
        if (int rc = m_db.Exec(pragma); rc != SQLITE_OK)
            return static_cast<LSTATUS>(Win32ErrorFromSqlite(rc, Access::Reading));
    }
    return ERROR_SUCCESS;
}

LSTATUS Hive::BuildSchema()
{
    return Run(Access::Writing, [](HiveTransaction& transaction) -> LSTATUS {
        return transaction.BuildSchema(kFormat);
    });
}

LSTATUS Hive::CheckFormat()
{
    return Run(Access::Reading, [](HiveTransaction& transaction) -> LSTATUS {
        return transaction.CheckFormat(kFormat);
    });
}

LSTATUS Hive::Read(const Work& work)
{
    return Run(Access::Reading, work);
}

LSTATUS Hive::Write(const Work& work)
{
    return Run(Access::Writing, work);
}

LSTATUS Hive::Run(Access access, const Work& work)
{
    std::lock_guard lock(m_mutex);
    // A writer takes the write lock at the start, so two writers never both read and then both try to
    // upgrade (which SQLite would resolve by failing one of them instead of letting it wait).
    int rc = m_db.Exec(access == Access::Writing ? "BEGIN IMMEDIATE" : "BEGIN");
    if (rc != SQLITE_OK)
        return static_cast<LSTATUS>(Win32ErrorFromSqlite(rc, access));
    HiveTransaction transaction(m_db, access);
    LSTATUS status = work(transaction);
    if (status != ERROR_SUCCESS) {
        (void)m_db.Exec("ROLLBACK"); // Nothing more can be done when even the rollback fails.
        return status;
    }
    if (rc = m_db.Exec("COMMIT"); rc != SQLITE_OK) {
        (void)m_db.Exec("ROLLBACK");
        return static_cast<LSTATUS>(Win32ErrorFromSqlite(rc, access));
    }
    return ERROR_SUCCESS;
}

LSTATUS Hive::Flush()
{
    std::lock_guard lock(m_mutex);
    // A passive checkpoint copies what it can without waiting for readers of other processes.
    if (int rc = m_db.Exec("PRAGMA wal_checkpoint(PASSIVE)"); rc != SQLITE_OK)
        return static_cast<LSTATUS>(Win32ErrorFromSqlite(rc, Access::Writing));
    return ERROR_SUCCESS;
}

LSTATUS Hive::SetValue(LPCWSTR keyPath, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size)
{
    KeyPath path;
    if (LSTATUS status = KeyPath::Parse(keyPath, path); status != ERROR_SUCCESS)
        return status;
    std::wstring name = valueName ? valueName : L"";
    if (LSTATUS status = KeyPath::CheckValueName(name); status != ERROR_SUCCESS)
        return status;
    std::string stored;
    if (LSTATUS status = ValueCodec::Encode(type, data, size, stored); status != ERROR_SUCCESS)
        return status;
    return Write([&](HiveTransaction& transaction) -> LSTATUS {
        KeyRecord key;
        if (LSTATUS status = CreatePath(transaction, path, key); status != ERROR_SUCCESS)
            return status;
        return transaction.PutValue(key.id, name, type, stored);
    });
}

LSTATUS Hive::CreateKey(LPCWSTR keyPath)
{
    KeyPath path;
    if (LSTATUS status = KeyPath::Parse(keyPath, path); status != ERROR_SUCCESS)
        return status;
    return Write([&](HiveTransaction& transaction) -> LSTATUS {
        KeyRecord key;
        return CreatePath(transaction, path, key);
    });
}

LSTATUS Hive::CreatePath(HiveTransaction& transaction, const KeyPath& path, KeyRecord& key)
{
    std::optional<KeyRecord> current;
    if (LSTATUS status = transaction.FindKey(HiveTransaction::kRootKey, current); status != ERROR_SUCCESS)
        return status;
    if (!current)
        return ERROR_BADDB;
    for (const auto& component : path.Components()) {
        std::optional<KeyRecord> child;
        if (LSTATUS status = transaction.FindChild(current->id, component, child); status != ERROR_SUCCESS)
            return status;
        if (!child) {
            child.emplace();
            if (LSTATUS status = transaction.AddChild(*current, component, *child); status != ERROR_SUCCESS)
                return status;
        }
        current = std::move(child);
    }
    key = std::move(*current);
    return ERROR_SUCCESS;
}

LSTATUS Hive::MarkForAdministrators(LPCWSTR keyPath)
{
    KeyPath path;
    if (LSTATUS status = KeyPath::Parse(keyPath, path); status != ERROR_SUCCESS)
        return status;
    return Write([&](HiveTransaction& transaction) -> LSTATUS {
        std::optional<KeyRecord> root;
        if (LSTATUS status = transaction.FindKey(HiveTransaction::kRootKey, root); status != ERROR_SUCCESS)
            return status;
        if (!root)
            return ERROR_BADDB;
        std::optional<KeyRecord> key;
        if (LSTATUS status = transaction.Walk(*root, path, key); status != ERROR_SUCCESS)
            return status;
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        return transaction.MarkSubtree(key->id, true);
    });
}

} // namespace os::registry
