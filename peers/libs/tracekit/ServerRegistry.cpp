/*
 * Keeps every live LogServer keyed by the address handed out as its handle. Lookups take a shared
 * lock and changes take an exclusive one.
 */
#include "ServerRegistry.h"

#include <mutex>

namespace tracekit {

ServerRegistry& ServerRegistry::Instance()
{
    // Never destroyed: threads may still log while the process runs its exit handlers.
    static auto* instance = new ServerRegistry;
    return *instance;
}

void* ServerRegistry::ConstructDefault(const std::string& installedFolder)
{
    std::unique_lock lock(m_lock);
    // A second call returns the existing default and ignores the new folder.
    if (m_default)
        return m_default;
    auto server = std::make_shared<LogServer>(installedFolder);
    void* handle = server.get();
    m_servers.emplace(handle, std::move(server));
    m_default = handle;
    return handle;
}

void* ServerRegistry::DefaultHandle()
{
    std::shared_lock lock(m_lock);
    return m_default;
}

std::shared_ptr<LogServer> ServerRegistry::Find(void* handle)
{
    if (!handle)
        return nullptr;
    std::shared_lock lock(m_lock);
    auto it = m_servers.find(handle);
    return it == m_servers.end() ? nullptr : it->second;
}

void ServerRegistry::Destroy(void* handle)
{
    // Declared before the lock, so the server's last reference is released only after the lock is
    // let go. A Find result held elsewhere keeps the server alive longer.
    std::shared_ptr<LogServer> last;
    std::unique_lock lock(m_lock);
    auto it = m_servers.find(handle);
    if (it == m_servers.end())
        return;
    last = std::move(it->second);
    m_servers.erase(it);
    if (m_default == handle)
        m_default = nullptr;
}

} // namespace tracekit
