// HttpContext: one instance of the HTTP engine: its options and their setters, its listeners, its open
// connections and the poll pass that serves them.
#pragma once

#include "os/kernel/Spawn.h"
#include "os/winsock/FileSource.h"
#include "os/winsock/Listener.h"
#include "server/CgiSpawner.h"
#include "server/FileCache.h"
#include "server/HttpLog.h"
#include "server/HttpOptions.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace server {

class HttpConnection;

// Owned by the thread that polls it. Every connection lives in this context and is served only from Poll, so
// nothing here is locked; callers serialise Poll, SetOption and destruction (the content server does so under
// its lock). The one exception is the spawner's helper threads, which only start CGI programs handed to them
// and hand the results back through the spawner.
class HttpContext {
public:
    // How long a poll pass that has found work goes on waiting for more before it returns: a busy engine is
    // served without gaps, an idle one gives its caller control back.
    static constexpr int kLingerMs = 20;
    // A connection that makes no progress for this long while waiting for its client is closed (the default
    // idle limit).
    static constexpr int kIdleTimeoutSeconds = 30;
    // Descriptors kept for clients that hold no connection yet: once a new connection's descriptor falls
    // among the last of these, only clients without a connection are accepted.
    static constexpr std::size_t kReservedDescriptors = 16;

    // Loads defaults, the configuration file and the vector's options, then runs the setters. Null on failure
    // (logged). Exits the process with the usage text on an option without a value.
    static std::unique_ptr<HttpContext> Create(int argc, char* argv[]);

    ~HttpContext();
    HttpContext(const HttpContext&) = delete;
    HttpContext& operator=(const HttpContext&) = delete;

    int SetOption(std::string_view name, const char* value);
    const char* GetOption(std::string_view name) const;
    void Poll(int milliseconds);
    // Sets how many seconds a connection may wait on its client without progress before it is closed.
    void SetIdleLimit(int seconds) { m_idleLimitSeconds = seconds; }
    // Sets how many connections one client address may hold at once (by default half of the descriptors the
    // process may open, less the reserve).
    void SetClientLimit(std::size_t connections) { m_clientLimit = connections; }

    const std::vector<os::winsock::Listener>& Listeners() const { return m_listeners; }

    // For the connections.
    const HttpOptions& Options() const { return m_options; }
    HttpLog& Log() { return m_log; }
    // The digest nonce: the engine's start time.
    const std::string& Nonce() const { return m_nonce; }
    // The canonical form of the document root (recomputed when the root changes or was missing).
    const std::string& CanonicalRoot();
    // The document root opened as a folder, for lookups that cannot leave it (reopened when the root changes).
    const os::winsock::FileSource& RootFolder();
    // Called once per request before the root is used: when the name of the root now leads to another folder
    // (or to none), the root is opened afresh and the files served from the old one are forgotten.
    void CheckRoot();
    // The Date header text of the current second.
    const std::string& DateText();
    // Takes a child process that may still be running; it is reaped by later passes.
    void AdoptChild(os::kernel::ChildProcess child);
    // The files served lately, kept open while nothing changes them.
    FileCache& Files() { return m_files; }
    // Starts CGI programs away from the polling thread.
    CgiSpawner& Spawner() { return m_spawner; }
    // A fresh number: the ticket of a start handed to the spawner, or the name of a temporary file.
    std::uint64_t NextTicket() { return ++m_lastTicket; }

private:
    struct AclRule {
        bool allow;
        std::uint32_t network;
        std::uint32_t mask;
    };

    HttpContext();
    bool LoadConfigFile(const std::string& path, bool named);
    bool StoreOption(std::string_view name, const char* value);
    bool RunSetter(Option option);
    void OpenRoot();
    bool SetPorts(const std::string& value);
    bool SetAcl(const std::string& value);
    bool Allowed(const std::string& address) const;
    // Whether a client at `address` may hold one more connection, whose descriptor is `fd`.
    bool RoomFor(const std::string& address, int fd) const;
    void AcceptPending(os::winsock::Listener& listener, const std::string& port);
    void ReapChildren();
    void DeliverSpawned();
    void CloseIdle(std::time_t now);

    HttpOptions m_options;
    HttpLog m_log;
    std::vector<os::winsock::Listener> m_listeners;
    std::vector<std::string> m_listenerPorts; // each listener's port in decimal, for CGI programs
    std::vector<std::unique_ptr<HttpConnection>> m_connections;
    std::vector<os::kernel::ChildProcess> m_children;
    std::vector<AclRule> m_acl;
    std::time_t m_startTime = 0;
    std::string m_nonce;
    std::string m_canonicalRoot;
    std::string m_canonicalRootOf;
    os::winsock::FileSource m_rootFolder;
    std::string m_rootFolderOf;
    std::pair<dev_t, ino_t> m_rootIdentity{}; // device and inode of the folder held open
    std::time_t m_dateOf = -1;
    std::string m_dateText;
    bool m_acceptBlocked = false; // out of descriptors: listeners rest until a connection closes
    int m_idleLimitSeconds = kIdleTimeoutSeconds;
    std::size_t m_descriptorLimit = 0; // descriptors the process may open
    std::size_t m_clientLimit = 0;     // connections one client address may hold
    bool m_clientRefused = false;      // a refusal was logged in this poll call
    FileCache m_files;
    CgiSpawner m_spawner;
    std::uint64_t m_lastTicket = 0;
};

} // namespace server
