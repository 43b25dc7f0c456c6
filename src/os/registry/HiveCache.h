// HiveCache: the hives this process has open, by file, so that all handles into one hive share one connection.
#pragma once

#include "os/registry/Hive.h"
#include "os/registry/Registry.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace os::registry {

// One cache per process. An entry is reused only while its file is still the same file (device and inode): a
// host root removed and made again at the same place gets a fresh connection instead of one to a deleted file.
// A hive that fails to open is not remembered, so a repaired file is picked up by the next call.
class HiveCache {
public:
    static HiveCache& Instance();

    // The hive of a predefined key in the current host root; ERROR_INVALID_HANDLE for keys without one.
    LSTATUS ForPredefinedKey(HKEY predefined, std::shared_ptr<Hive>& hive);
    LSTATUS ForFile(const std::filesystem::path& file, std::shared_ptr<Hive>& hive);

private:
    struct Entry {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        std::shared_ptr<Hive> hive;
    };

    HiveCache() = default;

    std::mutex m_mutex;
    std::map<std::string, Entry> m_hives;
};

} // namespace os::registry
