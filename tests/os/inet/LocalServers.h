// LocalServers: small servers on 127.0.0.1 for the network tests: an HTTP server with fixed answers (plain or
// TLS with a certificate made at start), a server that accepts and never answers, one that answers what is not
// HTTP, and a forward proxy that logs what it relays. Each runs on its own thread and stops with its object.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A listening socket on 127.0.0.1 with a thread that serves it until the object goes.
class LocalServer {
public:
    virtual ~LocalServer();
    int Port() const { return m_port; }
    std::string Origin() const; // "http://127.0.0.1:<port>" (https for TLS servers)

protected:
    explicit LocalServer(bool tls = false);
    void Start();
    // Ends the thread; a derived server calls it first in its destructor, before its own state goes.
    void Stop();
    virtual void Serve(int fd) = 0;
    bool Stopping() const { return m_stop; }
    bool m_tls = false;

private:
    void Run();
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Answers by path: /200, /401, /404, /407, /503 with that status; /302 redirects to /200 on the same server;
// /302rel with a relative Location; /302huge with a Location of 64 KiB; /loop to itself (relative), /loopabs to itself (absolute); /302to?<url>
// to the given URL; /file/<name> serves a body set with SetFile; /302nolocation is a 302 without Location;
// /headers answers with the request's head (its request line and header lines) as the body.
// Anything else is 404.
class HttpTestServer : public LocalServer {
public:
    explicit HttpTestServer(bool tls = false);
    ~HttpTestServer() override;
    void SetFile(const std::string& name, const std::string& body);
    // The request lines seen so far ("HEAD /200 HTTP/1.1").
    std::vector<std::string> Requests();

protected:
    void Serve(int fd) override;

private:
    struct Tls;
    std::unique_ptr<Tls> m_tlsState;
    std::mutex m_lock;
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_requests;
};

// Accepts connections and never answers them.
class SilentServer : public LocalServer {
public:
    SilentServer();
    ~SilentServer() override;

protected:
    void Serve(int fd) override;

private:
    std::vector<int> m_held;
};

// Reads each request and answers it with bytes that are not HTTP (an SSH greeting), then closes.
class NotHttpServer : public LocalServer {
public:
    NotHttpServer();
    ~NotHttpServer() override;

protected:
    void Serve(int fd) override;
};

// A forward proxy: plain requests with an absolute URL and CONNECT tunnels, both sent on to 127.0.0.1 at the
// URL's port whatever host the URL names. Logs "<method> <target>" for each request it relays.
class ForwardProxy : public LocalServer {
public:
    ForwardProxy();
    ~ForwardProxy() override;
    std::vector<std::string> Relayed();

protected:
    void Serve(int fd) override;

private:
    std::mutex m_lock;
    std::vector<std::string> m_relayed;
};

// A port on 127.0.0.1 where nothing listens (connections are refused).
int RefusingPort();

} // namespace nettest
