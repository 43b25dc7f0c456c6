// KeyHandleTable: the process's open registry keys, behind the HKEY values handed to callers.
#pragma once

#include "os/registry/Hive.h"
#include "os/registry/Registry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace os::registry {

// What an HKEY stands for. Immutable once made, so every thread may read it without a lock.
struct OpenKey {
    std::shared_ptr<Hive> hive;
    std::int64_t key = 0;   // the key's number in its hive
    REGSAM granted = 0;     // the rights asked for (and allowed) when it was opened
};

// One table per process, shared by all its threads. Handle values are never reused, so a closed handle used
// again is ERROR_INVALID_HANDLE rather than another key; they are multiples of four like Windows handles and
// stay far from the predefined keys' values.
class KeyHandleTable {
public:
    static KeyHandleTable& Instance();

    HKEY Add(std::shared_ptr<const OpenKey> key);
    // Null when `handle` is not open.
    std::shared_ptr<const OpenKey> Find(HKEY handle) const;
    // False when `handle` was not open.
    bool Remove(HKEY handle);

private:
    KeyHandleTable() = default;

    mutable std::mutex m_mutex;
    std::uintptr_t m_next = 0x1000;
    std::unordered_map<std::uintptr_t, std::shared_ptr<const OpenKey>> m_keys;
};

} // namespace os::registry
