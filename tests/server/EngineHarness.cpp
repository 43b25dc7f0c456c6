/*
 * EngineHarness builds an argv, initialises the engine with it, reads the port from its listener,
 * and runs a thread that polls the engine in 50 ms slices under m_lock. Its setters take the same
 * lock, so they never run in the middle of a poll. RawClient keeps received bytes in m_pending:
 * ReadSome appends to it, and ReadResponse cuts one framed response off its front, so bytes of a
 * following response stay for the next call. ParseResponse and DecodeChunks work only on strings.
 * WriteFile and ProcessGone are standalone helpers for tests.
 */
#include "EngineHarness.h"

#include "os/winsock/Socket.h"
#include "server/HttpContext.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

EngineHarness::EngineHarness(std::vector<std::string> options)
{
    std::vector<std::string> words = {"panehttp-test", "-ports", "0"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The argv entries point into `words`, which stays alive until the constructor returns.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    m_context = panehttp_init(static_cast<int>(argv.size()), argv.data());
    // On a failed init no thread starts, Started() is false and Port() stays 0.
    if (!m_context)
        return;
    os::winsock::Endpoint endpoint;
    // The port is read from the listener only when exactly one exists; otherwise Port() stays 0.
    if (panehttp_listener_count(m_context) == 1 && panehttp_listener(m_context, 0)->LocalEndpoint(endpoint))
        m_port = endpoint.port;
    m_thread = std::thread([this] {
        while (!m_stop) {
            // The lock is held for each poll of up to 50 ms, so a setter waits at most about one
            // poll.
            std::lock_guard<std::mutex> guard(m_lock);
            panehttp_poll(m_context, 50);
        }
    });
}

EngineHarness::~EngineHarness()
{
    // The thread sees the flag on its next loop and is joined before panehttp_stop, so the context
    // is no longer being polled when it is stopped.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_context)
        panehttp_stop(m_context);
}

int EngineHarness::SetOption(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return panehttp_set_option(m_context, name.c_str(), value.c_str());
}

void EngineHarness::SetIdleLimit(int seconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Dereferences the context, so this may only be called when Started() is true.
    m_context->SetIdleLimit(seconds);
}

void EngineHarness::SetClientLimit(std::size_t connections)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_context->SetClientLimit(connections);
}

RawClient::RawClient(unsigned port, const char* address, const char* source)
{
    // SOCK_CLOEXEC keeps the socket out of any program the test process runs.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_connectErrno = errno;
        return;
    }
    // The zeroed sockaddr leaves port 0, so only the source address is fixed and any local port is
    // used.
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) < 0) {
            m_connectErrno = errno;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    // On failure errno is kept for ConnectError and the socket is closed, so Connected() returns
    // false.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        m_connectErrno = errno;
        ::close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient()
{
    Close();
}

void RawClient::Close()
{
    // Resetting to -1 makes Close safe to call again and from the destructor.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RawClient::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error instead of SIGPIPE. Partial
        // sends loop until every byte is out.
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int RawClient::ReadSome(int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    // Returns -1 on time-out or poll error with nothing read, 0 when the peer closed (which also
    // sets m_eof), otherwise the number of bytes appended.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return -1;
    char buffer[65536];
    ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        m_eof = true;
        return 0;
    }
    m_pending.append(buffer, static_cast<std::size_t>(n));
    return static_cast<int>(n);
}

Response RawClient::ReadResponse(int timeoutMs)
{
    // One deadline covers the whole response; `left` clamps the remaining time to 0 so it never
    // goes negative.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        return static_cast<int>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()).count()));
    };
    for (;;) {
        std::size_t headEnd = m_pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            Response head = ParseResponse(m_pending.substr(0, headEnd + 4));
            auto length = head.headers.find("content-length");
            // 304 and every 1xx status have no body, whatever their headers say.
            bool noBody = head.status == 304 || head.status / 100 == 1;
            auto coding = head.headers.find("transfer-encoding");
            // Chunked decoding applies only when the value is exactly "chunked".
            if (!noBody && coding != head.headers.end() && coding->second == "chunked") {
                std::string body;
                std::size_t end = 0;
                // Each round decodes again from the start of the body after more bytes arrive.
                while (!DecodeChunks(m_pending, headEnd + 4, body, end)) {
                    if (m_eof || left() == 0 || ReadSome(left()) <= 0)
                        return ParseResponse(m_pending);
                }
                Response response = ParseResponse(m_pending.substr(0, end));
                response.body = body;
                response.complete = true;
                m_pending.erase(0, end);
                return response;
            }
            if (noBody || length != head.headers.end()) {
                // For example, headEnd 36 (head ends at byte 40) and Content-Length 10 give want =
                // 50.
                std::size_t want = headEnd + 4 + (noBody ? 0 : std::stoul(length->second));
                while (m_pending.size() < want && !m_eof && left() > 0)
                    ReadSome(left());
                if (m_pending.size() >= want) {
                    Response response = ParseResponse(m_pending.substr(0, want));
                    response.complete = true;
                    // Only this response's bytes are removed; a pipelined next response stays
                    // buffered.
                    m_pending.erase(0, want);
                    // An interim 100 Continue is consumed and skipped, and the loop goes on to
                    // read the final response.
                    if (head.status == 100)
                        continue;
                    return response;
                }
                return ParseResponse(m_pending);
            }
            // With neither a length nor chunking, the body runs until the server closes.
            if (m_eof) {
                Response response = ParseResponse(m_pending);
                response.complete = true;
                m_pending.clear();
                return response;
            }
        } else if (m_eof) {
            return ParseResponse(m_pending);
        }
        // A return of 0 (peer closed) does not stop the loop; the next round handles m_eof.
        if (left() == 0 || ReadSome(left()) < 0)
            return ParseResponse(m_pending);
    }
}

bool RawClient::WaitClosed(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_eof) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        // Time-out or poll error: the result is whether a close was already seen. Any bytes read
        // meanwhile remain in m_pending.
        if (left <= 0 || ReadSome(left) < 0)
            return m_eof;
    }
    return true;
}

bool DecodeChunks(const std::string& raw, std::size_t start, std::string& body, std::size_t& end)
{
    body.clear();
    std::size_t pos = start;
    for (;;) {
        std::size_t lineEnd = raw.find("\r\n", pos);
        if (lineEnd == std::string::npos)
            return false;
        // Size lines are hex, and std::stoul throws on a line with no hex digits. For example,
        // "5\r\nhello\r\n0\r\n\r\n" gives body "hello" and end = start + 15.
        std::size_t size = std::stoul(raw.substr(pos, lineEnd - pos), nullptr, 16);
        pos = lineEnd + 2;
        if (size == 0) {
            // No trailers: the empty line ends the body.
            if (raw.size() < pos + 2)
                return false;
            end = pos + 2;
            // `end` is set first, but a trailer line instead of the empty line makes this false.
            return raw.compare(pos, 2, "\r\n") == 0;
        }
        // Needs the chunk data and the two bytes after it; those two bytes are skipped without
        // checking.
        if (raw.size() < pos + size + 2)
            return false;
        body.append(raw, pos, size);
        pos += size + 2;
    }
}

Response ParseResponse(const std::string& raw)
{
    Response response;
    response.raw = raw;
    std::size_t headEnd = raw.find("\r\n\r\n");
    std::string head = raw.substr(0, headEnd);
    // Without an empty line everything is head and the body stays empty.
    if (headEnd != std::string::npos)
        response.body = raw.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    response.statusLine = head.substr(0, lineEnd);
    // The code is read at offset 9: "HTTP/1.1 404 Not Found" gives 404. A status line shorter than
    // 12 characters leaves status 0.
    if (response.statusLine.size() >= 12)
        response.status = std::atoi(response.statusLine.c_str() + 9);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(pos, end - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Leading spaces of the value are dropped and trailing ones kept. For a repeated
            // header name the last value wins.
            std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
            response.headers[name] = valueStart == std::string::npos ? "" : line.substr(valueStart);
        }
        pos = end + 2;
    }
    return response;
}

Response Fetch(unsigned port, const std::string& request)
{
    RawClient client(port);
    if (!client.Connected() || !client.Send(request))
        return {};
    return client.ReadResponse();
}

void WriteFile(const std::filesystem::path& path, const std::string& content, bool executable)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is closed at the end of the statement. Binary mode writes
    // the content byte for byte.
    std::ofstream(path, std::ios::binary) << content;
    // `add` keeps the existing permission bits and grants owner all plus group and others execute.
    if (executable)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
}

bool ProcessGone(int pid)
{
    // Signal 0 only probes for the process. ESRCH means it does not exist; any other error, such
    // as no permission, counts as not gone.
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state field follows the last ')', because the command name in parentheses may itself
    // contain ')' or spaces. In "42 (a) b) Z", the character two past the last ')' is 'Z'.
    std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

} // namespace servertest
