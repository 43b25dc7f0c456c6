/*
 * Runs a loopback HTTP listener on a port the system picks, with a thread that serves one
 * connection at a time. The constructor binds the socket, reads back the port and opens a wake
 * pipe, then starts the thread running Run. Run polls the listener and the pipe and hands each
 * accepted connection to Serve. Serve pushes the request target and arrival time onto m_signals
 * under m_lock and notifies m_arrived, which WaitFor waits on. The destructor writes to the pipe
 * so Run returns, and joins the thread before closing descriptors.
 */
#include "PageSignalServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

PageSignalServer::PageSignalServer()
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed address leaves the port at 0, so bind takes any free port; getsockname then
    // writes the chosen one back into the same struct.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
        close(listener);
        // If any step fails, m_listen stays -1 and no thread starts, so Listening reports false.
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listen = listener;
    // The thread starts only after m_listen and m_port are set, because Run reads m_listen.
    m_thread = std::thread([this] { Run(); });
}

PageSignalServer::~PageSignalServer()
{
    // Only a constructed thread is joinable; the byte wakes Run's poll through fds[1], so the join
    // cannot block forever.
    if (m_thread.joinable()) {
        char stop = 's';
        (void)!write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

std::string PageSignalServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::optional<PageSignalServer::Signal> PageSignalServer::WaitFor(const std::string& prefix,
                                                                  std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto deadline = Clock::now() + timeout;
    for (;;) {
        while (!m_signals.empty()) {
            Signal signal = std::move(m_signals.front());
            m_signals.pop_front();
            // A starts-with test: "/ready?n=1" matches the prefix "/ready". A signal that does not
            // match has already been popped, so it is gone for later callers.
            if (signal.path.rfind(prefix, 0) == 0)
                return signal;
        }
        // On timeout with signals still queued, the loop drains them once more; if none match, the
        // next wait_until times out at once and returns empty.
        if (m_arrived.wait_until(lock, deadline) == std::cv_status::timeout && m_signals.empty())
            return std::nullopt;
    }
}

void PageSignalServer::Run()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the wake pipe, including an error, ends the thread before another accept.
        if (fds[1].revents)
            return;
        int connection = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            Serve(connection);
            close(connection);
        }
    }
}

void PageSignalServer::Serve(int connection)
{
    // The request line is enough to know what was said; the headers are read to their end so that the answer
    // does not cut the request short. A client that stalls is given up after two seconds.
    std::string request;
    bool noted = false;
    char buffer[2048];
    // Reading stops at the blank line that ends the headers or at 64 KiB. Each poll waits up to
    // two seconds, so a slow client holds up every later connection.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd fd{connection, POLLIN, 0};
        if (poll(&fd, 1, 2000) <= 0)
            return;
        ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(got));
        if (!noted && request.find("\r\n") != std::string::npos) {
            // The request line is complete: that is when the page spoke.
            noted = true;
            // For "GET /a HTTP/1.1", start is 3 and end is 6, so substr(4, 2) gives "/a". A line
            // without two spaces records nothing.
            std::size_t start = request.find(' ');
            std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
            if (end != std::string::npos) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_signals.push_back(Signal{request.substr(start + 1, end - start - 1), Clock::now()});
                m_arrived.notify_all();
            }
        }
    }
    // Access-Control-Allow-Origin lets a page's XMLHttpRequest from any origin finish. sizeof - 1
    // leaves out the array's trailing NUL.
    static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
                                  "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
    (void)!write(connection, kAnswer, sizeof kAnswer - 1);
}
