#include "LocalServers.h"

#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {
namespace {

// The upper bound, in ms, on one wait for data. It also becomes the receive time-out of each
// HttpTestServer connection.
constexpr int kIoGuardMs = 10000;

// Takes the socket from the LoopbackListener and releases it, so the socket outlives the listener.
// The bound port comes back through port, and it throws if nothing could listen.
int ListenLoopback(int& port)
{
    testsupport::LoopbackListener listener;
    if (!listener.Listening())
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = listener.Port();
    return listener.Release();
}

bool WaitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // True only when poll reports an event within ms; a time-out (0) or an error (-1) gives false.
    return poll(&p, 1, ms) > 0;
}

// Reads up to the end of the request head, within the guard time.
std::string ReadHead(int fd)
{
    std::string head;
    char buffer[4096];
    // Also stops at 1 MiB, or when the peer closes. Any bytes that came after the blank line in
    // the same recv are kept in head.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20)) {
        if (!WaitReadable(fd, kIoGuardMs))
            break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

void SendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process. A failed or
        // zero send gives up and leaves the rest unsent.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

int ConnectLoopback(int port)
{
    // Returns -1 when the connect fails, and callers then answer 502.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string FirstLine(const std::string& head)
{
    // A head with no CRLF is returned whole, since npos as a length takes everything.
    return head.substr(0, head.find("\r\n"));
}

// Copies both ways until either side closes or nothing moves for the guard time.
void Relay(int a, int b)
{
    char buffer[16384];
    for (;;) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // A round with nothing ready on either side within the guard time ends the relay.
        if (poll(p, 2, kIoGuardMs) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // Hang-up and error count as readable, so recv returns 0 or -1 and the relay ends.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = recv(p[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            SendAll(i == 0 ? b : a, std::string(buffer, static_cast<std::size_t>(n)));
        }
    }
}

} // namespace

LocalServer::LocalServer(bool tls) : m_tls(tls)
{
    // The socket is made before Start, so Port and Origin work as soon as the object exists.
    m_listen = ListenLoopback(m_port);
}

LocalServer::~LocalServer()
{
    // Stop joins the thread before the socket it polls and accepts on is closed.
    Stop();
    close(m_listen);
}

void LocalServer::Stop()
{
    // Run checks the flag at least every 50 ms, so Stop waits that long plus any Serve in
    // progress.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::string LocalServer::Origin() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

void LocalServer::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void LocalServer::Run()
{
    while (!m_stop) {
        // The short poll is what lets the loop see m_stop; a blocking accept would not return once
        // clients stop coming.
        if (!WaitReadable(m_listen, 50))
            continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // Connections are served one by one on this thread, and a second client waits in the
        // backlog until Serve returns.
        if (fd >= 0)
            Serve(fd);
    }
}

// Owns the SSL_CTX and frees it when the server goes, which is after Stop has joined the thread.
struct HttpTestServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() { SSL_CTX_free(ctx); }
};

HttpTestServer::HttpTestServer(bool tls) : LocalServer(tls)
{
    if (tls) {
        // A self-signed certificate for "localhost", made fresh for each server.
        m_tlsState = std::make_unique<Tls>();
        // Valid from one hour before creation to one hour after. The issuer name is set to the
        // subject's, which makes the certificate self-signed.
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        m_tlsState->ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_tlsState->ctx, cert);
        SSL_CTX_use_PrivateKey(m_tlsState->ctx, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    // Start comes last, after the context exists, because Serve reads m_tlsState on the server
    // thread.
    Start();
}

HttpTestServer::~HttpTestServer()
{
    // The thread must stop before the TLS state it uses goes.
    Stop();
}

void HttpTestServer::SetFile(const std::string& name, const std::string& body)
{
    std::lock_guard guard(m_lock);
    m_files[name] = body;
}

std::vector<std::string> HttpTestServer::Requests()
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

// Serves one connection. It does the TLS handshake when needed, reads the head, logs the request
// line, picks status, Location and body by path, writes a reply with Connection: close, and
// closes.
void HttpTestServer::Serve(int fd)
{
    SSL* ssl = nullptr;
    auto readHead = [&]() -> std::string {
        if (!ssl)
            return ReadHead(fd);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20)) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        return head;
    };
    auto write = [&](const std::string& data) {
        if (ssl)
            SSL_write(ssl, data.data(), static_cast<int>(data.size()));
        else
            SendAll(fd, data);
    };
    // SO_RCVTIMEO bounds each recv, including those inside SSL_accept and SSL_read, which have no
    // poll of their own.
    timeval guard{kIoGuardMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (m_tlsState) {
        ssl = SSL_new(m_tlsState->ctx);
        SSL_set_fd(ssl, fd);
        // A failed handshake closes without logging a request.
        if (SSL_accept(ssl) <= 0) {
            SSL_free(ssl);
            close(fd);
            return;
        }
    }
    std::string head = readHead();
    std::string line = FirstLine(head);
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(line);
    }
    std::string method = line.substr(0, line.find(' '));
    // Example: "HEAD /a%20b HTTP/1.1" gives method "HEAD" and path "/a%20b". A line with no blank
    // gives an empty path, which ends as 404.
    std::string path = line.size() > method.size() + 1 ? line.substr(method.size() + 1) : "";
    path = path.substr(0, path.find(' '));

    int status = 404;
    std::string location;
    std::string body;
    bool hasLocation = false;
    if (path == "/200" || path == "/401" || path == "/404" || path == "/407" || path == "/503") {
        // The digits after the slash become the status, e.g. "/407" gives 407.
        status = std::stoi(path.substr(1));
    } else if (path == "/302") {
        status = 302;
        location = Origin() + "/200";
        hasLocation = true;
    } else if (path == "/302rel") {
        status = 302;
        location = "/200";
        hasLocation = true;
    } else if (path == "/302huge") {
        status = 302;
        // A slash and 65536 'a's make a Location of 65537 characters.
        location = "/" + std::string(64 * 1024, 'a');
        hasLocation = true;
    } else if (path == "/loop") {
        status = 302;
        location = "/loop";
        hasLocation = true;
    } else if (path == "/loopabs") {
        status = 302;
        location = Origin() + "/loopabs";
        hasLocation = true;
    } else if (path.rfind("/302to?", 0) == 0) {
        status = 302;
        // Everything after the 7 characters of "/302to?" becomes the Location verbatim.
        location = path.substr(7);
        hasLocation = true;
    } else if (path == "/302nolocation") {
        status = 302;
    } else if (path == "/headers") {
        status = 200;
        body = head;
    } else if (path.rfind("/file/", 0) == 0) {
        // The lock is needed because SetFile may run on the test thread while this thread serves.
        std::lock_guard lock(m_lock);
        auto found = m_files.find(path.substr(6));
        if (found != m_files.end()) {
            status = 200;
            body = found->second;
        }
    }
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " Test\r\nConnection: close\r\n";
    if (hasLocation)
        answer += "Location: " + location + "\r\n";
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // HEAD gets the same Content-Length as any other method but no body.
    if (method != "HEAD")
        answer += body;
    write(answer);
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    close(fd);
}

SilentServer::SilentServer()
{
    Start();
}

SilentServer::~SilentServer()
{
    Stop();
    for (int fd : m_held)
        close(fd);
}

// Keeps the socket open without reading or writing, so the client waits. It is closed only in the
// destructor, after the thread stops.
void SilentServer::Serve(int fd)
{
    m_held.push_back(fd);
}

NotHttpServer::NotHttpServer()
{
    Start();
}

NotHttpServer::~NotHttpServer()
{
    Stop();
}

void NotHttpServer::Serve(int fd)
{
    (void)ReadHead(fd);
    SendAll(fd, "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\nInvalid SSH identification string.\r\n");
    close(fd);
}

ForwardProxy::ForwardProxy()
{
    Start();
}

ForwardProxy::~ForwardProxy()
{
    Stop();
}

std::vector<std::string> ForwardProxy::Relayed()
{
    std::lock_guard guard(m_lock);
    return m_relayed;
}

// Logs "<method> <target>" before connecting on, so a request whose upstream fails still shows.
void ForwardProxy::Serve(int fd)
{
    std::string head = ReadHead(fd);
    std::string line = FirstLine(head);
    std::string method = line.substr(0, line.find(' '));
    std::string target = line.size() > method.size() + 1 ? line.substr(method.size() + 1) : "";
    target = target.substr(0, target.find(' '));
    {
        std::lock_guard guard(m_lock);
        m_relayed.push_back(method + " " + target);
    }
    if (method == "CONNECT") {
        int port = std::stoi(target.substr(target.rfind(':') + 1));
        int upstream = ConnectLoopback(port);
        if (upstream < 0) {
            SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        } else {
            // After the 200, the client's TLS bytes pass unchanged both ways.
            SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
            Relay(fd, upstream);
            close(upstream);
        }
        close(fd);
        return;
    }
    // "http://host[:port]/path": the path goes on to 127.0.0.1 at the port.
    std::size_t hostStart = target.find("://");
    hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
    std::size_t pathStart = target.find('/', hostStart);
    std::string authority = target.substr(hostStart, pathStart - hostStart);
    std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    std::size_t colon = authority.rfind(':');
    int port = colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1));
    int upstream = ConnectLoopback(port);
    if (upstream < 0) {
        SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        close(fd);
        return;
    }
    // rest starts at the CRLF that ends the request line, so the headers and blank line go on
    // unchanged. Only the request line is rewritten to a path and HTTP/1.1.
    std::string rest = head.substr(line.size());
    SendAll(upstream, method + " " + path + " HTTP/1.1" + rest);
    Relay(fd, upstream);
    close(upstream);
    close(fd);
}

// Binds a loopback port and closes it at once, so connecting there is refused unless another
// socket takes that port.
int RefusingPort()
{
    int port = 0;
    int fd = ListenLoopback(port);
    close(fd);
    return port;
}

} // namespace nettest
