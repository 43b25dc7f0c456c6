// HttpConnection: one accepted client connection of the HTTP engine and its request/response state machine
// (reading the head, dispatching, sending a file, a page or an error, running a CGI program).
#pragma once

#include "os/kernel/Spawn.h"
#include "os/winsock/FileSource.h"
#include "os/winsock/Socket.h"
#include "server/CgiSpawner.h"
#include "server/FileCache.h"
#include "server/HttpLog.h"
#include "server/HttpRequest.h"
#include "server/SsiJob.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace server {

class HttpContext;

// Lives in its context and is served only by the context's poll pass.
class HttpConnection {
public:
    static constexpr std::size_t kBufferSize = 16384;
    // A head may take this many idle limits in all, however steadily its bytes come.
    static constexpr int kHeadLimitFactor = 4;

    // `localPort` is the decimal port of the listener that accepted the connection.
    HttpConnection(HttpContext& context, os::winsock::Socket socket, os::winsock::Endpoint peer, std::string localPort);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // What to wait for: events on the client socket, and on the helper's descriptor: a running CGI program's
    // channel, or the signal of a page whose includes are being expanded.
    short ClientEvents() const;
    int ClientFd() const { return m_socket.Fd(); }
    const std::string& PeerAddress() const { return m_peer.address; }
    int HelperFd() const;
    short HelperEvents() const;

    // Reads what the client sent when a wait reported it readable and the connection waits for a request;
    // true when bytes came. The poll pass reads every such connection before serving any, so that one
    // reading of the file cache's watch covers all the requests received.
    bool ReceiveReady(short clientReady);
    // Serves the connection after a wait reported `clientReady` and `cgiReady` (0 when not polled).
    void Serve(short clientReady, short helperReady);

    bool Finished() const { return m_state == State::Closed; }
    // True when a request already read waits to be served, so the next wait must not block for the client.
    bool HasBufferedWork() const;
    // True when the connection waits for its client and has made no progress since `now - seconds`.
    bool IdleLongerThan(std::time_t now, int seconds) const;
    // Closes at once (idle time-out, engine stop); a CGI program still running is ended.
    void Abort();

    // True when the connection cannot go on before the start of its CGI program has reported.
    bool AwaitsSpawn() const { return m_cgiTicket != 0 && m_cgiEnded; }
    // The start of this connection's CGI program, handed to the spawner under `ticket`, has finished. False
    // when the connection no longer waits for it (it was closed meanwhile): the caller ends the program then.
    bool TakeSpawned(CgiSpawner::Result& result);

private:
    enum class State { ReadHead, ReadBody, Cgi, Ssi, Send, Linger, Closed };
    // How the client learns where a CGI program's response ends: the end of the connection, the length the
    // program announced, or chunks the engine frames (an HTTP/1.1 client that keeps its connection).
    enum class CgiFraming { Close, Length, Chunked };
    enum class After { KeepAlive, Close };

    bool StepReadHead();
    bool StepReadBody();
    bool StepCgi();
    bool StepSsi();
    bool StepSend();
    bool StepLinger();

    void Dispatch(std::string_view block);
    void DispatchPath();
    bool Authorize(const std::string& uriPath, const std::string& filePath, bool isFolder, FileCache::Entry* cached);
    bool CheckDigest(const std::string& passwordFile);
    void ServeFile(const std::string& filePath);
    const os::winsock::FileSource& SourceFile() const { return m_cached ? m_cached->file : m_file; }
    void ServeDirectory(const std::string& folder);
    void ServeSsi(const std::string& filePath);
    void ServeConfigPage();
    void StartPut(const std::string& filePath);
    void Delete(const std::string& filePath);
    void DiscardPut();
    void StartCgi(const std::string& scriptPath, const std::string& scriptName, const std::string& pathInfo,
                  bool hasPathInfo);
    void FailCgiStart(int error);
    bool TakeCgiHead();
    void PassCgiBody(const char* data, std::size_t length);

    void SendError(int status, const std::string& reason, After after = After::KeepAlive);
    void SendPage(int status, const char* reason, std::string_view type, const std::string& body);
    void StartSending(After after);
    // Lets go of the current response's body source (file, cache entry or memory).
    void ReleaseBody();
    void FinishRequest();
    void CloseNow();
    void EndCgi(bool force);
    void SendContinueIfExpected();
    bool ReceiveInput();
    LogClient Client() const;
    void LogError(const std::string& message);

    HttpContext& m_context;
    os::winsock::Socket m_socket;
    os::winsock::Endpoint m_peer;
    std::string m_localPort;
    State m_state = State::ReadHead;
    std::time_t m_lastProgress = 0;
    std::time_t m_headSince = 0; // when the first bytes of the head being read arrived
    std::time_t m_lingerUntil = 0;
    std::size_t m_lingered = 0;
    short m_clientReady = 0;
    // Whether the client may have sent bytes not read yet: set by a readiness report (and for a connection
    // just accepted), cleared by a read that found less than it asked for. Without it the engine does not
    // ask, which spares a failed read after every response.
    bool m_clientMayHaveInput = true;
    bool m_peerClosed = false;

    std::array<char, kBufferSize> m_in{};
    std::size_t m_inLength = 0;
    std::uint64_t m_receivedAt = 0; // the file cache's ReadCount when the last input bytes came

    HttpRequest m_request;
    bool m_haveRequest = false;
    std::string m_uriPath;   // normalised path below the root
    std::string m_remoteUser;
    bool m_keepAlive = false;
    int m_status = 0;
    std::uint64_t m_bytesSent = 0;

    std::string m_out;
    std::size_t m_outSent = 0;
    // A body from memory (a small cached file), sent together with the head in m_out.
    std::shared_ptr<const std::string> m_memoryBody;
    std::size_t m_memoryOffset = 0;
    std::size_t m_memoryLeft = 0;
    // A body sent from a file: one of the cache's, or one opened for this request.
    std::shared_ptr<FileCache::Entry> m_cached;
    os::winsock::FileSource m_file;
    std::uint64_t m_fileOffset = 0;
    std::uint64_t m_fileLeft = 0;

    std::uint64_t m_bodyLeft = 0; // request body bytes still to come from the client
    std::FILE* m_putFile = nullptr;
    std::string m_putPath;   // the temporary file the body is written to
    std::string m_putTarget; // the file it replaces once complete

    os::kernel::ChildProcess m_cgiChild;
    os::winsock::Socket m_cgiChannel;
    std::uint64_t m_cgiTicket = 0;   // the start handed to the spawner; 0 when none is awaited
    std::string m_cgiCommandText;    // for the log line of a failed start
    std::string m_cgiInput; // body bytes waiting for the program
    bool m_cgiInputClosed = false;
    bool m_cgiHeadDone = false;
    bool m_cgiEnded = false; // the program closed its output
    std::string m_cgiHead;
    CgiFraming m_cgiFraming = CgiFraming::Close;
    std::uint64_t m_cgiBodyLeft = 0; // of the announced length, with CgiFraming::Length

    std::unique_ptr<SsiJob> m_ssiJob; // the page being expanded, in State::Ssi
};

} // namespace server
