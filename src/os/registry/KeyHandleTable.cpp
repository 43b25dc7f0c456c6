#include "os/registry/KeyHandleTable.h"

namespace os::registry {

KeyHandleTable& KeyHandleTable::Instance()
{
    // Never destroyed: a thread may still close a key while the process exits.
    static auto* table = new KeyHandleTable;
    return *table;
}

HKEY KeyHandleTable::Add(std::shared_ptr<const OpenKey> key)
{
    std::lock_guard lock(m_mutex);
    std::uintptr_t value = m_next;
    m_next += 4;
    m_keys.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

std::shared_ptr<const OpenKey> KeyHandleTable::Find(HKEY handle) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_keys.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_keys.end() ? nullptr : it->second;
}

bool KeyHandleTable::Remove(HKEY handle)
{
    std::shared_ptr<const OpenKey> removed;
    std::lock_guard lock(m_mutex);
    auto it = m_keys.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_keys.end())
        return false;
    // The hive may close with its last key; that happens after the table's lock is released.
    removed = std::move(it->second);
    m_keys.erase(it);
    return true;
}

} // namespace os::registry
