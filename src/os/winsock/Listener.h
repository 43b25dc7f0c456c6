// Listener: a move-only listening TCP socket bound to the loopback address 127.0.0.1 only.
#pragma once

#include "os/winsock/Socket.h"

#include <cstdint>

namespace os::winsock {

class Listener {
public:
    static constexpr int kBacklog = 128;

    // Binds 127.0.0.1 at `port` (0: a port the system chooses) and listens, non-blocking. Answers 0 or the
    // Winsock code of the failure.
    DWORD Open(std::uint16_t port);
    void Close() { m_socket.Close(); }
    // Connections accepted from now on send small writes at once (the setting passes from the listener to
    // each accepted socket, sparing a call per connection).
    DWORD SetNoDelay() { return m_socket.SetNoDelay(); }
    // Accepted connections take the limit over from the listener.
    DWORD SetUnsentLimit(std::size_t bytes) { return m_socket.SetUnsentLimit(bytes); }

    bool Valid() const { return m_socket.Valid(); }
    int Fd() const { return m_socket.Fd(); }
    // The bound port in host byte order (the chosen one after binding port 0); 0 when unknown.
    std::uint16_t Port() const;
    const Socket& Handle() const { return m_socket; }

    // Takes one pending connection: a non-blocking, close-on-exec socket and the peer's address. Answers 0,
    // WSAEWOULDBLOCK when none is pending, or another Winsock code.
    DWORD Accept(Socket& connection, Endpoint& peer);

private:
    Socket m_socket;
};

} // namespace os::winsock
