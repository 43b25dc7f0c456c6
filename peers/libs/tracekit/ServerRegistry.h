// ServerRegistry: the process's log handles and which one is the default.
#pragma once

#include "LogServer.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace tracekit {

// A handle given out by the library is the address of its LogServer; every call looks it up here, so an
// unknown or destroyed handle is refused instead of being dereferenced, and a handle destroyed while another
// thread is still writing through it stays alive until that write ends.
class ServerRegistry {
public:
    static ServerRegistry& Instance();

    // The default handle, created with `installedFolder` when there is none yet.
    void* ConstructDefault(const std::string& installedFolder);
    void* DefaultHandle();
    std::shared_ptr<LogServer> Find(void* handle);
    void Destroy(void* handle);

private:
    ServerRegistry() = default;

    std::shared_mutex m_lock;
    std::unordered_map<void*, std::shared_ptr<LogServer>> m_servers;
    void* m_default = nullptr;
};

} // namespace tracekit
