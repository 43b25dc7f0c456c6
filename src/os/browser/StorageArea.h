// StorageArea: the items of one `localStorage`: text keys and values within a quota, kept in memory only or
// in a file that every page of the process given that file shares.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/Win32Types.h"

namespace os::browser {

// Any thread: pages on several UI threads may share one area, and every member takes the area's lock. Keys
// and values are kept as the bytes script gave; they never name a file.
class StorageArea {
public:
    // What one area may hold: each item counts its key and value bytes and this much more for itself.
    static constexpr std::size_t kQuotaBytes = 5u << 20;
    static constexpr std::size_t kItemBytes = 64;

    // An area in memory only.
    StorageArea() = default;
    // An area kept in `file`, read from it now (a missing file is an empty area; a damaged one gives the
    // items before the damage) and written by Flush.
    explicit StorageArea(std::filesystem::path file);
    // Writes what is not yet written.
    ~StorageArea();
    StorageArea(const StorageArea&) = delete;
    StorageArea& operator=(const StorageArea&) = delete;

    // The one area of the process kept in `file`: read the first time it is asked for, then shared by every
    // caller until the process ends.
    static std::shared_ptr<StorageArea> Shared(const std::filesystem::path& file);
    // The file below `storageFolder` that keeps the area of the pages of `pageFolder`: its name is made from
    // the folder's last part and a hash of its whole path, so any folder gives a name of its own there.
    static std::filesystem::path FileFor(const std::filesystem::path& storageFolder, const std::filesystem::path& pageFolder);

    std::optional<std::string> Get(const std::string& key) const;
    // False, with nothing changed, when the area would hold more than its quota.
    bool Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    void Clear();
    std::size_t Length() const;
    // The key at `index` in the area's order (the keys sorted bytewise); nothing past the end.
    std::optional<std::string> Key(std::size_t index) const;
    std::vector<std::string> Keys() const;
    // The bytes counted against the quota.
    std::size_t UsedBytes() const;

    // Writes the area to its file when it changed since the last write: the whole file is replaced at once,
    // so a reader finds the old content or the new, never a mix. ERROR_SUCCESS, also for an area in memory;
    // otherwise the Win32 code of the failed write (the changes stay to be written next time).
    DWORD Flush();
    const std::filesystem::path& File() const { return m_file; }

private:
    static std::size_t Cost(const std::string& key, const std::string& value);
    void Read();
    std::string Serialize() const;
    void Changed();

    const std::filesystem::path m_file; // empty: memory only
    mutable std::mutex m_lock;          // guards everything below
    std::map<std::string, std::string> m_items;
    std::size_t m_bytes = 0;
    bool m_unwritten = false;
    // The keys in order, made when Key asks after a change.
    mutable std::vector<const std::string*> m_order;
    mutable bool m_orderStale = true;
    // Held across a whole write, so that writes reach the file in the order their contents were taken.
    std::mutex m_writeLock;
};

} // namespace os::browser
