// PageSignalServer: a loopback HTTP listener that the pages of a benchmark call (XMLHttpRequest) to say they
// have reached a point; it notes when each request arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Listens on 127.0.0.1 at a port the system chooses, from construction to destruction, on a thread of its
// own, which answers every request with an empty 200 and keeps its path and arrival time for WaitFor.
class PageSignalServer {
public:
    using Clock = std::chrono::steady_clock;

    struct Signal {
        std::string path; // with its query
        Clock::time_point at;
    };

    PageSignalServer();
    ~PageSignalServer();
    PageSignalServer(const PageSignalServer&) = delete;
    PageSignalServer& operator=(const PageSignalServer&) = delete;

    bool Listening() const { return m_listen >= 0; }
    // "http://127.0.0.1:<port>", no trailing slash.
    std::string Url() const;
    // The next signal whose path starts with `prefix`, waiting at most `timeout`; signals of other paths that
    // came before it are dropped.
    std::optional<Signal> WaitFor(const std::string& prefix, std::chrono::milliseconds timeout);

private:
    void Run();
    void Serve(int connection);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Signal> m_signals;
    std::thread m_thread;
};
