/*
 * Maps each registry file to one shared hive for the whole process; a predefined key first picks
 * its file in the host root's registry folder.
 */
#include "os/registry/HiveCache.h"

#include "os/kernel/HostRoot.h"

#include <sys/stat.h>

#include <cerrno>

namespace os::registry {

HiveCache& HiveCache::Instance()
{
    // Never destroyed: handles may outlive static destruction on other threads.
    static auto* cache = new HiveCache;
    return *cache;
}

LSTATUS HiveCache::ForPredefinedKey(HKEY predefined, std::shared_ptr<Hive>& hive)
{
    const char* file = nullptr;
    if (predefined == HKEY_LOCAL_MACHINE)
        file = "HKLM.db";
    else if (predefined == HKEY_CURRENT_USER)
        file = "HKCU.db";
    else
        return ERROR_INVALID_HANDLE;
    return ForFile(os::kernel::HostRoot::RegistryFolder() / file, hive);
}

LSTATUS HiveCache::ForFile(const std::filesystem::path& file, std::shared_ptr<Hive>& hive)
{
    struct stat info {};
    // A file stat cannot see fails before the cache is consulted.
    if (stat(file.c_str(), &info) != 0)
        return ERROR_CANTOPEN;
    // Held through Hive::Open, so simultaneous callers for one file share one connection.
    std::lock_guard lock(m_mutex);
    auto it = m_hives.find(file.string());
    // A stale entry for a replaced file is overwritten below; handles already holding its hive
    // keep it alive.
    if (it != m_hives.end() && it->second.device == info.st_dev && it->second.inode == info.st_ino) {
        hive = it->second.hive;
        return ERROR_SUCCESS;
    }
    std::shared_ptr<Hive> opened;
    if (LSTATUS status = Hive::Open(file, opened); status != ERROR_SUCCESS)
        return status;
    m_hives[file.string()] = Entry{info.st_dev, info.st_ino, opened};
    hive = std::move(opened);
    return ERROR_SUCCESS;
}

} // namespace os::registry
