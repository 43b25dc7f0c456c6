// Socket: a move-only owner of one connected stream socket, with non-blocking receive, send and file
// transmission, and the process-wide start-up of the socket layer.
#pragma once

#include "os/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace os::winsock {

class FileSource;

// Prepares the process for sockets (once; later calls do nothing). A peer that closes while the engine
// writes must fail that write, not end the process, so broken-pipe signals are ignored from here on.
void Startup();

// An IPv4 address in dotted form and a port in host byte order.
struct Endpoint {
    std::string address;
    std::uint16_t port = 0;
};

// The outcome of one transfer: the byte count (0 at the end of the stream for a receive) or an error code.
struct IoResult {
    std::size_t bytes = 0;
    DWORD error = 0;

    bool Failed() const { return error != 0; }
    bool WouldBlock() const;
};

enum class SendMode { Flush, More };

// One piece of a gathered send.
struct SendSlice {
    const void* data = nullptr;
    std::size_t length = 0;
};

// Owns the descriptor and closes it on destruction. Sockets handed out by this layer are close-on-exec, so a
// child process only ever sees the descriptors mapped for it.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : m_fd(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    int Release();
    void Close();

    DWORD SetNonBlocking();
    // Sends small writes at once instead of waiting to fill a segment; responses are written whole anyway.
    DWORD SetNoDelay();
    // Takes writes only while less than `bytes` of what was written waits unsent, so that the writer (woken
    // when the queue runs low) rather than the peer's acknowledgements moves the rest into the connection.
    DWORD SetUnsentLimit(std::size_t bytes);

    IoResult Receive(void* buffer, std::size_t length);
    // SendMode::More tells the stack that more data follows at once (a header before a file body).
    IoResult Send(const void* data, std::size_t length, SendMode mode = SendMode::Flush);
    // Sends the slices in order with one call (a response head and its body leave together); the count is
    // of bytes taken across all of them.
    IoResult SendGather(const SendSlice* slices, std::size_t count, SendMode mode = SendMode::Flush);
    // Sends up to `count` bytes of the file from `offset` (advanced by what was sent) without copying them
    // through the caller (Winsock's TransmitFile).
    IoResult TransmitFile(const FileSource& file, std::uint64_t& offset, std::size_t count);
    // Ends the sending direction; the peer reads the end of the stream while it can still send to us.
    DWORD ShutdownSend();

    bool LocalEndpoint(Endpoint& endpoint) const;
    bool PeerEndpoint(Endpoint& endpoint) const;

private:
    int m_fd = -1;
};

} // namespace os::winsock
