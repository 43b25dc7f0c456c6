// EngineHarness: runs an HTTP engine on a thread of its own for a test, and a raw socket client that talks to
// it over 127.0.0.1.
#pragma once

#include "server/PaneHttp.h"
#include "support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servertest {

// Polls the engine until destroyed. Option changes go through the same lock as the polls.
class EngineHarness {
public:
    // `options` are "-name value" pairs after the program name; "-ports 0" is added.
    explicit EngineHarness(std::vector<std::string> options);
    ~EngineHarness();

    bool Started() const { return m_context != nullptr; }
    unsigned Port() const { return m_port; }
    int SetOption(const std::string& name, const std::string& value);
    // Shortens how long connections may wait on their clients, so that tests need not wait the default.
    void SetIdleLimit(int seconds);
    // Lowers how many connections one client address may hold.
    void SetClientLimit(std::size_t connections);

private:
    panehttp_context* m_context = nullptr;
    unsigned m_port = 0;
    std::mutex m_lock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Response {
    bool complete = false;       // a whole response (by Content-Length or by the connection closing)
    std::string raw;             // every byte received
    int status = 0;
    std::string statusLine;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// A connection to 127.0.0.1:port. Every read has a guard time-out so a fault fails the test instead of
// hanging it.
class RawClient {
public:
    // `source`, when given, is the local address the connection comes from (any of 127.0.0.0/8).
    explicit RawClient(unsigned port, const char* address = "127.0.0.1", const char* source = nullptr);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    int ConnectError() const { return m_connectErrno; }
    bool Send(const std::string& bytes);
    // Reads one response: up to its Content-Length when it has one, to its last chunk when it is chunked, else
    // until the server closes.
    Response ReadResponse(int timeoutMs = 10000);
    // Reads until the server closes the connection; false on time-out.
    bool WaitClosed(int timeoutMs = 10000);
    void Close();

private:
    int ReadSome(int timeoutMs);

    int m_fd = -1;
    int m_connectErrno = 0;
    std::string m_pending;
    bool m_eof = false;
};

// Sends one request on a fresh connection and reads the response.
Response Fetch(unsigned port, const std::string& request);

// Parses a response out of raw bytes (helper for tests that read by hand).
Response ParseResponse(const std::string& raw);

// Decodes a chunked body that starts at `start` of `raw`: true once the last chunk and the empty line after it
// are there, with the body in `body` and the offset just past the response in `end`.
bool DecodeChunks(const std::string& raw, std::size_t start, std::string& body, std::size_t& end);

// Writes a file (creating folders), optionally executable.
void WriteFile(const std::filesystem::path& path, const std::string& content, bool executable = false);

// Polls a condition up to `timeoutMs`; true as soon as it holds.
template <typename Predicate>
bool WaitFor(Predicate predicate, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return predicate();
}

// True when the process no longer runs (gone, or a zombie nobody has reaped yet).
bool ProcessGone(int pid);

} // namespace servertest
