// WinHttpHandles: the objects behind WinHTTP handles (sessions, connections, requests) and the table that
// tells a live handle from a closed or foreign one.
#pragma once

#include "os/inet/CurlExchange.h"
#include "os/inet/ProxyList.h"
#include "os/inet/WinHttp.h"

#include <memory>
#include <string>

namespace os::inet {

struct InternetTimeouts {
    int resolveMs = 0;
    int connectMs = 60000;
    int sendMs = 30000;
    int receiveMs = 30000;
    int receiveResponseMs = 90000;
};

struct InternetObject {
    enum class Kind { Session, Connection, Request };
    explicit InternetObject(Kind k) : kind(k) {}
    virtual ~InternetObject() = default;
    const Kind kind;
    InternetTimeouts timeouts; // a connection and a request start with their parent's
};

struct SessionObject : InternetObject {
    SessionObject() : InternetObject(Kind::Session) {}
    std::string agent;
    DWORD accessType = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    ProxyList proxies;
    std::string bypass;
};

struct ConnectionObject : InternetObject {
    ConnectionObject() : InternetObject(Kind::Connection) {}
    std::shared_ptr<SessionObject> session;
    std::string host;
    INTERNET_PORT port = 0;
};

struct RequestObject : InternetObject {
    RequestObject() : InternetObject(Kind::Request) {}
    enum class State { Opened, Sent, Received };
    std::shared_ptr<ConnectionObject> connection;
    bool head = true;
    std::string path;
    bool secure = false;
    DWORD securityFlags = 0;
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    State state = State::Opened;
    ExchangeOutcome outcome;
    std::size_t readOffset = 0;
};

// Handles are the objects' addresses; a handle is valid from its creation until WinHttpCloseHandle.
class WinHttpHandles {
public:
    static HINTERNET Add(std::shared_ptr<InternetObject> object);
    // Null with ERROR_INVALID_HANDLE for an unknown handle.
    static std::shared_ptr<InternetObject> Find(HINTERNET handle);
    static bool Remove(HINTERNET handle);

    // The object when it is of the wanted kind; otherwise null with the last error set.
    template <typename T>
    static std::shared_ptr<T> FindAs(HINTERNET handle, InternetObject::Kind kind);
};

} // namespace os::inet
