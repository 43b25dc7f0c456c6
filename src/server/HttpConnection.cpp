#include "server/HttpConnection.h"

#include "os/kernel/LastError.h"
#include "os/winsock/Poller.h"
#include "os/winsock/WinsockError.h"
#include "server/CgiRunner.h"
#include "server/DigestAuth.h"
#include "server/DirectoryListing.h"
#include "server/HttpContext.h"
#include "server/HttpTime.h"
#include "server/MimeTypes.h"
#include "server/RequestPath.h"
#include "server/SsiProcessor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace server {

namespace {

using os::winsock::Poller;

// How long a connection closed after an error keeps reading what its client still sends, so that the error
// response is not destroyed by a reset, and how much it reads at most.
constexpr int kLingerSeconds = 2;
constexpr std::size_t kMaxLingerBytes = 1 << 20;
// One transmission of a file body per turn; the rest follows on a later pass, once the other connections
// have had their turn. A 1 MiB body sent in one call cost about half the processor time per request of the
// same body in four 256 KiB pieces (measured at 10 keep-alive connections over loopback: the kernel's share
// halves), and the socket's send buffer bounds what one call can hold others up for.
constexpr std::size_t kTransmitChunk = 1 << 20;

bool EndsWithExtensionIn(std::string_view path, std::string_view list)
{
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view extension = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (!extension.empty() && extension.front() == '.')
            extension.remove_prefix(1);
        if (extension.empty() || path.size() <= extension.size())
            continue;
        std::size_t start = path.size() - extension.size();
        if (path[start - 1] == '.' && strncasecmp(path.data() + start, extension.data(), extension.size()) == 0)
            return true;
    }
    return false;
}

// The path a folder's redirect names, as the client wrote it but with one leading slash: "//host/x/" in a
// Location header would send the browser to another host.
std::string_view RedirectPath(std::string_view path)
{
    std::size_t slashes = path.find_first_not_of('/');
    if (slashes == std::string_view::npos)
        slashes = path.size();
    return slashes > 1 ? path.substr(slashes - 1) : path;
}

std::vector<std::string_view> SplitCommas(std::string_view list)
{
    std::vector<std::string_view> items;
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        if (comma != 0)
            items.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Reads a decimal number without sign; false on anything else or overflow.
bool ParseNumber(std::string_view text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// "bytes=first-last" or "bytes=first-"; false when the header is of another form.
bool ParseRange(std::string_view header, std::uint64_t& first, std::uint64_t& last, bool& hasLast)
{
    constexpr std::string_view prefix = "bytes=";
    if (header.substr(0, prefix.size()) != prefix)
        return false;
    header.remove_prefix(prefix.size());
    std::size_t dash = header.find('-');
    if (dash == std::string_view::npos || !ParseNumber(header.substr(0, dash), first))
        return false;
    std::string_view tail = header.substr(dash + 1);
    hasLast = !tail.empty();
    return !hasLast || ParseNumber(tail, last);
}

const char* ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "OK";
    }
}

bool HasNonPrintable(std::string_view block)
{
    return std::any_of(block.begin(), block.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b < 128 && b != '\r' && b != '\n' && (b < 32 || b == 127);
    });
}

} // namespace

HttpConnection::HttpConnection(HttpContext& context, os::winsock::Socket socket, os::winsock::Endpoint peer,
                               std::string localPort)
    : m_context(context), m_socket(std::move(socket)), m_peer(std::move(peer)), m_localPort(std::move(localPort))
{
    m_lastProgress = std::time(nullptr);
}

HttpConnection::~HttpConnection()
{
    Abort();
}

LogClient HttpConnection::Client() const
{
    LogClient client;
    client.address = m_peer.address;
    if (!m_request.requestLine.empty())
        client.requestLine = m_request.requestLine;
    return client;
}

void HttpConnection::LogError(const std::string& message)
{
    m_context.Log().Error(Client(), message);
}

short HttpConnection::ClientEvents() const
{
    switch (m_state) {
    case State::ReadHead:
    case State::ReadBody:
    case State::Linger: return Poller::kReadable;
    case State::Send: return Poller::kWritable;
    // Nothing is read while the page is expanded, but a client that leaves ends the work.
    case State::Ssi: return Poller::kPeerClosed;
    case State::Cgi: {
        short events = 0;
        if (m_outSent < m_out.size())
            events |= Poller::kWritable;
        if (m_cgiInput.empty() && (m_bodyLeft > 0 || m_inLength < kBufferSize))
            events |= Poller::kReadable;
        // With the input buffer full of requests queued behind this one nothing more is read, but a client
        // that leaves must still end the program.
        else if (m_bodyLeft == 0)
            events |= Poller::kPeerClosed;
        return events;
    }
    case State::Closed: return 0;
    }
    return 0;
}

int HttpConnection::HelperFd() const
{
    if (m_state == State::Ssi)
        return m_ssiJob ? m_ssiJob->Fd() : -1;
    return m_cgiChannel.Valid() ? m_cgiChannel.Fd() : -1;
}

short HttpConnection::HelperEvents() const
{
    if (m_state == State::Ssi)
        return HelperFd() >= 0 ? Poller::kReadable : 0;
    if (m_state != State::Cgi || !m_cgiChannel.Valid())
        return 0;
    short events = 0;
    if (!m_cgiEnded && m_out.size() - m_outSent < kBufferSize)
        events |= Poller::kReadable;
    if (!m_cgiInput.empty())
        events |= Poller::kWritable;
    return events;
}

bool HttpConnection::HasBufferedWork() const
{
    return m_state == State::ReadHead && m_inLength > 0 &&
           (m_inLength == kBufferSize || HttpRequest::HeaderBlockLength(std::string_view(m_in.data(), m_inLength)) > 0);
}

bool HttpConnection::IdleLongerThan(std::time_t now, int seconds) const
{
    switch (m_state) {
    case State::Linger: return now >= m_lingerUntil;
    // Bytes received count as progress; a head that trickles in is still bounded as a whole.
    case State::ReadHead:
        return now - m_lastProgress >= seconds || (m_inLength > 0 && now - m_headSince >= kHeadLimitFactor * seconds);
    case State::ReadBody:
    case State::Send: return now - m_lastProgress >= seconds;
    // A CGI program may take its time and ends with its client, but a client that stops sending the body the
    // program waits for holds both: with neither side moving, the connection is closed and the program ended.
    case State::Cgi: return m_bodyLeft > 0 && now - m_lastProgress >= seconds;
    // Bounded by the time limit of the commands it runs.
    case State::Ssi:
    case State::Closed: return false;
    }
    return false;
}

void HttpConnection::Serve(short clientReady, short helperReady)
{
    (void)helperReady; // every step tries its non-blocking transfers; readiness only decides when to try
    m_clientReady = clientReady;
    // A connection waiting for a request took its readiness in ReceiveReady already.
    if (m_state != State::ReadHead && (clientReady & (Poller::kReadable | Poller::kHangup | Poller::kError)))
        m_clientMayHaveInput = true;
    if (clientReady & Poller::kError) {
        Abort();
        return;
    }
    bool progressed = false;
    for (int round = 0; round < 64 && m_state != State::Closed; ++round) {
        bool progress = false;
        switch (m_state) {
        case State::ReadHead: progress = StepReadHead(); break;
        case State::ReadBody: progress = StepReadBody(); break;
        case State::Cgi: progress = StepCgi(); break;
        case State::Ssi: progress = StepSsi(); break;
        case State::Send: progress = StepSend(); break;
        case State::Linger: progress = StepLinger(); break;
        case State::Closed: break;
        }
        if (!progress)
            break;
        progressed = true;
    }
    if (progressed)
        m_lastProgress = std::time(nullptr);
}

bool HttpConnection::ReceiveInput()
{
    if (m_inLength >= kBufferSize || !m_clientMayHaveInput)
        return false;
    std::size_t room = kBufferSize - m_inLength;
    auto result = m_socket.Receive(m_in.data() + m_inLength, room);
    if (result.WouldBlock()) {
        m_clientMayHaveInput = false;
        return false;
    }
    if (result.Failed() || result.bytes == 0) {
        m_peerClosed = true;
        return false;
    }
    // A read that did not fill the room emptied what had arrived; the next wait reports anything newer.
    if (result.bytes < room)
        m_clientMayHaveInput = false;
    m_lastProgress = std::time(nullptr);
    if (m_inLength == 0)
        m_headSince = m_lastProgress;
    m_inLength += result.bytes;
    m_receivedAt = m_context.Files().ReadCount();
    return true;
}

bool HttpConnection::ReceiveReady(short clientReady)
{
    if (m_state != State::ReadHead || !(clientReady & (Poller::kReadable | Poller::kHangup)))
        return false;
    m_clientMayHaveInput = true;
    return ReceiveInput();
}

bool HttpConnection::StepReadHead()
{
    std::size_t blockLength = HttpRequest::HeaderBlockLength(std::string_view(m_in.data(), m_inLength));
    if (blockLength == 0) {
        if (m_inLength == kBufferSize) {
            m_request = HttpRequest();
            SendError(400, "Request is too big", After::Close);
            return true;
        }
        if (ReceiveInput())
            return true;
        if (m_peerClosed)
            CloseNow();
        return false;
    }
    std::string block(m_in.data(), blockLength);
    std::memmove(m_in.data(), m_in.data() + blockLength, m_inLength - blockLength);
    m_inLength -= blockLength;
    // What follows the head (its body, or the next request) arrived with the last bytes received.
    m_headSince = m_lastProgress;
    Dispatch(block);
    return true;
}

void HttpConnection::Dispatch(std::string_view block)
{
    m_haveRequest = true;
    m_status = 0;
    m_bytesSent = 0;
    m_remoteUser.clear();
    m_out.clear();
    m_outSent = 0;
    m_bodyLeft = 0;
    HttpError error = HttpRequest::Parse(block, m_request);
    if (error) {
        SendError(error.status, error.reason, After::Close);
        return;
    }
    m_keepAlive = m_request.WantsKeepAlive();
    // A body sent in chunks (or in any coding but the plain one) is not decoded: neither a program nor a PUT
    // would get it, and what follows it could not be found. The client is asked for a length instead, and what
    // it still sends is drained before the connection closes.
    if (const std::string* coding = m_request.Header("Transfer-Encoding");
        coding && strcasecmp(coding->c_str(), "identity") != 0) {
        m_keepAlive = false;
        SendError(411, "Length Required", After::Close);
        return;
    }
    m_bodyLeft = m_request.contentLength.value_or(0);
    DispatchPath();
}

void HttpConnection::DispatchPath()
{
    const HttpOptions& options = m_context.Options();
    if (HttpError error = RequestPath::Normalize(m_request.path, m_uriPath)) {
        SendError(error.status, error.reason);
        return;
    }
    if (RequestPath::NamesPasswordFile(m_uriPath)) {
        SendError(403, "Forbidden");
        return;
    }
    if (options.IsSet(Option::CfgUri) && m_uriPath == options.Get(Option::CfgUri)) {
        ServeConfigPage();
        return;
    }

    m_context.CheckRoot();
    // An alias maps a URI prefix to a folder of its own; everything else is below the root.
    std::string root = options.Get(Option::Root);
    std::string below = m_uriPath;
    std::string canonicalRoot;
    for (auto item : SplitCommas(options.Get(Option::Aliases))) {
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        std::string_view prefix = item.substr(0, equals);
        if (prefix.back() == '/')
            prefix.remove_suffix(1);
        if (m_uriPath.compare(0, prefix.size(), prefix) == 0 &&
            (m_uriPath.size() == prefix.size() || m_uriPath[prefix.size()] == '/')) {
            root.assign(item.substr(equals + 1));
            below = m_uriPath.substr(prefix.size());
            if (below.empty())
                below = "/";
            canonicalRoot = RequestPath::Canonical(root);
            break;
        }
    }
    if (canonicalRoot.empty())
        canonicalRoot = m_context.CanonicalRoot();

    std::string filePath = root + below;
    if (filePath.size() >= kBufferSize) {
        SendError(400, "URI is too long");
        return;
    }
    const std::string& cgiExtensions = options.Get(Option::CgiExt);

    // Below the root, one open both finds the target and proves that it stays inside; where the kernel
    // refuses (a link given as an absolute path) the path is resolved and judged instead.
    std::error_code ec;
    bool exists = false;
    bool isFolder = false;
    bool contained = false;
    os::winsock::FileSource target;
    std::shared_ptr<FileCache::Entry> cached;
    bool looked = false;
    bool writes = m_request.method == "PUT" || m_request.method == "DELETE";
    if (below == m_uriPath && m_context.RootFolder().Valid() && !writes)
        cached = m_context.Files().Find(m_context.RootFolder(), below.substr(1), m_receivedAt);
    if (cached) {
        exists = true;
        contained = true;
        looked = true;
    } else if (below == m_uriPath && m_context.RootFolder().Valid()) {
        DWORD error = target.OpenBeneath(m_context.RootFolder(), below.substr(1));
        if (error == 0) {
            exists = true;
            isFolder = target.IsFolder();
            contained = true;
            looked = true;
        } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            looked = true;
        }
    }
    if (!looked) {
        auto status = std::filesystem::status(filePath, ec);
        exists = std::filesystem::exists(status);
        isFolder = std::filesystem::is_directory(status);
    }

    // A path that runs on past a CGI program ("/run.cgi/more") runs the program with the rest as PATH_INFO.
    std::string scriptPath;
    std::string pathInfo;
    if (!exists) {
        for (std::size_t slash = filePath.rfind('/'); slash != std::string::npos && slash > root.size();
             slash = filePath.rfind('/', slash - 1)) {
            std::string prefix = filePath.substr(0, slash);
            auto prefixStatus = std::filesystem::status(prefix, ec);
            if (!std::filesystem::exists(prefixStatus))
                continue;
            if (std::filesystem::is_regular_file(prefixStatus) && EndsWithExtensionIn(prefix, cgiExtensions)) {
                scriptPath = prefix;
                pathInfo = filePath.substr(slash + 1);
            }
            break;
        }
    }

    const std::string& existing = scriptPath.empty() ? filePath : scriptPath;
    if ((exists || !scriptPath.empty()) && !contained && !RequestPath::StaysBelow(canonicalRoot, existing)) {
        SendError(403, "Forbidden");
        return;
    }
    if (!Authorize(m_uriPath, existing, isFolder, cached.get()))
        return;

    bool isPutOrDelete = m_request.method == "PUT" || m_request.method == "DELETE";
    if (isPutOrDelete && !EndsWithExtensionIn(filePath, cgiExtensions) && scriptPath.empty()) {
        const char* putFile = options.GetOrNull(Option::AuthPut);
        if (!putFile) {
            SendError(401, "Unauthorized\r\nWWW-Authenticate: Digest qop=\"auth\", realm=\"" +
                               options.Get(Option::AuthRealm) + "\", nonce=\"" + m_context.Nonce() + "\"");
            return;
        }
        if (!CheckDigest(putFile))
            return;
        if (!RequestPath::StaysBelow(canonicalRoot, filePath)) {
            SendError(403, "Forbidden");
            return;
        }
        if (m_request.method == "PUT")
            StartPut(filePath);
        else
            Delete(filePath);
        return;
    }

    if (!scriptPath.empty()) {
        std::string scriptName = m_uriPath.substr(0, m_uriPath.size() - pathInfo.size() - 1);
        StartCgi(scriptPath, scriptName, pathInfo, true);
        return;
    }
    if (!exists) {
        SendError(404, "Not Found");
        return;
    }
    if (isFolder) {
        if (m_uriPath.back() != '/') {
            SendError(301, "Moved Permanently\r\nLocation: " + std::string(RedirectPath(m_request.path)) + "/");
            return;
        }
        std::string index;
        for (auto name : SplitCommas(options.Get(Option::IndexFiles))) {
            std::string candidate = filePath + std::string(name);
            if (IsRegularFile(candidate)) {
                index = candidate;
                m_uriPath += name;
                break;
            }
        }
        if (index.empty()) {
            if (strcasecmp(options.Get(Option::DirList).c_str(), "yes") != 0) {
                SendError(403, "Directory listing denied");
                return;
            }
            ServeDirectory(filePath);
            return;
        }
        if (!RequestPath::StaysBelow(canonicalRoot, index)) {
            SendError(403, "Forbidden");
            return;
        }
        filePath = index;
        target.Close();
    }
    // The file that answers: the cache's, or the one just opened (an index file is opened when served).
    m_cached = std::move(cached);
    if (!m_cached && target.Valid() && !target.IsFolder())
        m_file = std::move(target);
    if (EndsWithExtensionIn(filePath, cgiExtensions)) {
        StartCgi(filePath, m_uriPath, std::string(), false);
        return;
    }
    if (EndsWithExtensionIn(filePath, options.Get(Option::SsiExt))) {
        ServeSsi(filePath);
        return;
    }
    ServeFile(filePath);
}

bool HttpConnection::Authorize(const std::string& uriPath, const std::string& filePath, bool isFolder,
                               FileCache::Entry* cached)
{
    const HttpOptions& options = m_context.Options();
    std::string passwordFile;
    for (auto item : SplitCommas(options.Get(Option::Protect))) {
        // Items without "=" (the content server's access token) take no part in digest logins.
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        if (uriPath.compare(0, equals, item.substr(0, equals)) == 0) {
            passwordFile.assign(item.substr(equals + 1));
            break;
        }
    }
    if (passwordFile.empty()) {
        // A cached file knows what its folder holds; its watch reports a password file appearing or going.
        auto state = FileCache::PasswordFile::Recheck;
        if (cached)
            state = m_context.Files().PasswordFileOf(*cached, m_context.RootFolder(), uriPath.substr(1));
        if (state != FileCache::PasswordFile::None) {
            std::string folder = isFolder ? filePath : std::filesystem::path(filePath).parent_path().string();
            std::string local = folder + "/.htpasswd";
            if (state == FileCache::PasswordFile::Present || IsRegularFile(local))
                passwordFile = local;
        }
        if (passwordFile.empty() && options.IsSet(Option::AuthGpass))
            passwordFile = options.Get(Option::AuthGpass);
    }
    return passwordFile.empty() || CheckDigest(passwordFile);
}

bool HttpConnection::CheckDigest(const std::string& passwordFile)
{
    std::ifstream probe(passwordFile);
    if (!probe) {
        LogError("check_auth: cannot open " + passwordFile + ": " + std::strerror(errno));
    } else {
        probe.close();
        DigestAuth::Credentials credentials;
        const std::string* header = m_request.Header("Authorization");
        std::string error;
        if (header && DigestAuth::Parse(*header, credentials)) {
            auto result = DigestAuth::Check(credentials, m_request.method, m_request.uri, m_context.Nonce(),
                                            passwordFile, error);
            if (result == DigestAuth::Result::Granted) {
                m_remoteUser = credentials.user;
                return true;
            }
            if (result == DigestAuth::Result::FileMissing)
                LogError("check_auth: cannot open " + passwordFile + ": " + error);
        }
    }
    SendError(401, "Unauthorized\r\nWWW-Authenticate: Digest qop=\"auth\", realm=\"" +
                       m_context.Options().Get(Option::AuthRealm) + "\", nonce=\"" + m_context.Nonce() + "\"");
    return false;
}

void HttpConnection::ServeFile(const std::string& filePath)
{
    DWORD error = SourceFile().Valid() ? 0 : m_file.Open(filePath);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        SendError(404, "Not Found");
        return;
    }
    if (error != 0) {
        SendError(500, "Internal Error");
        return;
    }
    const os::winsock::FileSource& file = SourceFile();
    std::uint64_t size = file.Size();
    std::time_t modified = file.ModifiedTime();
    std::string etag;
    std::string lastModified;
    if (m_cached) {
        etag = m_cached->etag;
        lastModified = m_cached->lastModified;
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%lx.%lx", static_cast<unsigned long>(modified), static_cast<unsigned long>(size));
        etag = text;
        lastModified = HttpTime::Format(modified);
    }
    std::string_view closeLine = m_keepAlive ? "" : "Connection: close\r\n";
    bool head = m_request.method == "HEAD";

    if (const std::string* since = m_request.Header("If-Modified-Since")) {
        auto limit = HttpTime::Parse(*since);
        if (limit && modified <= *limit) {
            m_status = 304;
            m_out = "HTTP/1.1 304 Not Modified\r\nDate: " + m_context.DateText() + "\r\nLast-Modified: " + lastModified +
                    "\r\nEtag: \"" + etag + "\"\r\n";
            m_out.append(closeLine);
            m_out += "\r\n";
            ReleaseBody();
            StartSending(After::KeepAlive);
            return;
        }
    }

    int status = 200;
    const char* reason = "OK";
    char extra[128] = "";
    std::uint64_t first = 0;
    std::uint64_t length = size;
    if (const std::string* range = m_request.Header("Range")) {
        std::uint64_t start = 0;
        std::uint64_t last = 0;
        bool hasLast = false;
        if (ParseRange(*range, start, last, hasLast)) {
            if (start >= size) {
                ReleaseBody();
                SendError(416, "Requested Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size));
                return;
            }
            if (!hasLast || last >= size)
                last = size - 1;
            if (last >= start) {
                status = 206;
                reason = "Partial Content";
                first = start;
                length = last - start + 1;
                std::snprintf(extra, sizeof extra, "Content-Range: bytes %llu-%llu/%llu\r\n",
                              static_cast<unsigned long long>(start), static_cast<unsigned long long>(last),
                              static_cast<unsigned long long>(size));
            }
        }
    }
    std::string_view type;
    if (m_cached) {
        if (!m_cached->contentType)
            m_cached->contentType = std::string(MimeTypes::Lookup(filePath, m_context.Options().Get(Option::MimeTypes)));
        type = *m_cached->contentType;
    } else {
        type = MimeTypes::Lookup(filePath, m_context.Options().Get(Option::MimeTypes));
    }
    m_status = status;
    // The head is built in one buffer and leaves in one call, with the body when it is small.
    char statusLine[64];
    std::snprintf(statusLine, sizeof statusLine, "HTTP/1.1 %d %s\r\nDate: ", status, reason);
    char lengthLine[64];
    std::snprintf(lengthLine, sizeof lengthLine, "\r\nContent-Length: %llu\r\nAccept-Ranges: bytes\r\n",
                  static_cast<unsigned long long>(length));
    const std::string& date = m_context.DateText();
    m_out.clear();
    m_out.reserve(256 + type.size() + lastModified.size());
    m_out.append(statusLine);
    m_out.append(date);
    m_out.append("\r\nLast-Modified: ");
    m_out.append(lastModified);
    m_out.append("\r\nEtag: \"");
    m_out.append(etag);
    m_out.append("\"\r\nContent-Type: ");
    m_out.append(type);
    m_out.append(lengthLine);
    m_out.append(extra);
    m_out.append(closeLine);
    m_out.append("\r\n");
    m_outSent = 0;
    m_fileOffset = first;
    m_fileLeft = head ? 0 : length;
    if (m_fileLeft > 0 && m_cached) {
        if (auto body = m_context.Files().Body(*m_cached)) {
            m_memoryBody = std::move(body);
            m_memoryOffset = static_cast<std::size_t>(first);
            m_memoryLeft = static_cast<std::size_t>(length);
            m_fileLeft = 0;
        }
    }
    if (m_fileLeft == 0) {
        m_file.Close();
        m_cached.reset();
    }
    StartSending(After::KeepAlive);
}

void HttpConnection::ServeDirectory(const std::string& folder)
{
    std::string page;
    if (!DirectoryListing::Render(folder, m_uriPath, page)) {
        SendError(500, "Cannot open directory");
        return;
    }
    SendPage(200, "OK", "text/html", page);
}

void HttpConnection::ServeSsi(const std::string& filePath)
{
    SsiProcessor::Settings settings;
    settings.root = m_context.Options().Get(Option::Root);
    settings.canonicalRoot = m_context.CanonicalRoot();
    std::string ssiExtensions = m_context.Options().Get(Option::SsiExt);
    settings.isSsi = [ssiExtensions](std::string_view path) { return EndsWithExtensionIn(path, ssiExtensions); };
    ReleaseBody();
    m_ssiJob = std::make_unique<SsiJob>(std::move(settings), filePath);
    m_state = State::Ssi;
}

bool HttpConnection::StepSsi()
{
    if (m_clientReady & (Poller::kPeerClosed | Poller::kHangup)) {
        Abort();
        return false;
    }
    if (!m_ssiJob->Finished())
        return false;
    std::unique_ptr<SsiJob> job = std::move(m_ssiJob);
    for (const std::string& message : job->Messages())
        LogError(message);
    if (!job->Opened())
        SendError(500, "SSI open error");
    else
        SendPage(200, "OK", "text/html", job->Page());
    return true;
}

void HttpConnection::ServeConfigPage()
{
    std::string page = "<html><head><title>panehttp configuration</title></head><body><table>\n";
    for (const auto& spec : HttpOptions::Table()) {
        auto option = *HttpOptions::Find(spec.name);
        const char* value = m_context.Options().GetOrNull(option);
        std::string shown = value ? value : "";
        // The access list of "protect" may hold the content server's access token.
        if (option == Option::Protect && value)
            shown = "(set)";
        std::string escaped;
        for (char c : shown)
            escaped += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
        page += "<tr><td>" + std::string(spec.name) + "</td><td>" + escaped + "</td></tr>\n";
    }
    page += "</table></body></html>\n";
    SendPage(200, "OK", "text/html", page);
}

void HttpConnection::StartPut(const std::string& filePath)
{
    if (!m_request.contentLength) {
        SendError(411, "Length Required", After::Close);
        return;
    }
    if (m_request.Header("Range")) {
        SendError(501, "PUT Range Not Implemented", After::Close);
        return;
    }
    std::error_code ec;
    if (m_uriPath.back() == '/' || std::filesystem::is_directory(filePath, ec)) {
        SendError(500, "PUT Directory Error", After::Close);
        return;
    }
    // A link left in the folder must not turn the write into one elsewhere.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(filePath, ec))) {
        SendError(403, "Forbidden", After::Close);
        return;
    }
    // The body goes to a new file beside the target, which replaces the target only once the whole body has
    // been written: a client that leaves early or a failed write leaves the old file as it was.
    std::filesystem::path target(filePath);
    for (int attempt = 0; attempt < 100 && !m_putFile; ++attempt) {
        std::string name = "." + target.filename().string() + ".put-" + std::to_string(::getpid()) + "-" +
                           std::to_string(m_context.NextTicket());
        std::string temporary = (target.parent_path() / name).string();
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        m_putFile = ::fdopen(fd, "wb");
        if (!m_putFile) {
            ::close(fd);
            ::unlink(temporary.c_str());
            break;
        }
        m_putPath = temporary;
    }
    if (!m_putFile) {
        LogError("PUT: fopen(" + filePath + "): " + std::strerror(errno));
        SendError(500, "PUT Error", After::Close);
        return;
    }
    m_putTarget = filePath;
    SendContinueIfExpected();
    m_state = State::ReadBody;
}

bool HttpConnection::StepReadBody()
{
    bool progress = false;
    if (m_inLength > 0 && m_bodyLeft > 0) {
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_bodyLeft, m_inLength));
        bool written = std::fwrite(m_in.data(), 1, take, m_putFile) == take;
        std::memmove(m_in.data(), m_in.data() + take, m_inLength - take);
        m_inLength -= take;
        m_bodyLeft -= take;
        progress = true;
        if (!written) {
            LogError("PUT: fwrite(" + m_putTarget + "): " + std::strerror(errno));
            DiscardPut();
            SendError(500, "PUT Error", After::Close);
            return true;
        }
    }
    if (m_bodyLeft > 0) {
        if (ReceiveInput())
            return true;
        if (m_peerClosed)
            Abort();
        return progress;
    }
    bool ok = std::fflush(m_putFile) == 0;
    ok = std::fclose(std::exchange(m_putFile, nullptr)) == 0 && ok;
    if (!ok || ::rename(m_putPath.c_str(), m_putTarget.c_str()) != 0) {
        LogError("PUT: " + m_putTarget + ": " + std::strerror(errno));
        (void)::unlink(m_putPath.c_str());
        m_putPath.clear();
        SendError(500, "PUT Error");
        return true;
    }
    m_putPath.clear();
    SendPage(200, "OK", "text/plain", std::string());
    return true;
}

void HttpConnection::DiscardPut()
{
    // A body that did not arrive whole leaves no half-written file behind, and the target untouched.
    if (m_putFile)
        std::fclose(std::exchange(m_putFile, nullptr));
    if (!m_putPath.empty())
        (void)::unlink(m_putPath.c_str());
    m_putPath.clear();
}

void HttpConnection::Delete(const std::string& filePath)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(filePath, ec)) ||
        !std::filesystem::remove(filePath, ec)) {
        SendError(500, "DELETE Error");
        return;
    }
    SendPage(200, "OK", "text/plain", std::string());
}

void HttpConnection::SendContinueIfExpected()
{
    const std::string* expect = m_request.Header("Expect");
    if (!expect || strcasecmp(expect->c_str(), "100-continue") != 0 || !m_request.IsHttp11())
        return;
    if (m_bodyLeft <= m_inLength)
        return;
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    // A fresh connection's send buffer always takes these few bytes; a client that gets nothing sends its body
    // after its own short wait anyway.
    (void)m_socket.Send(kContinue.data(), kContinue.size());
}

void HttpConnection::StartCgi(const std::string& scriptPath, const std::string& scriptName,
                              const std::string& pathInfo, bool hasPathInfo)
{
    const HttpOptions& options = m_context.Options();
    if (m_request.method != "GET" && m_request.method != "POST") {
        SendError(501, "Bad method ");
        return;
    }
    // Programs run only for requests that carry the access token as the whole Authorization value.
    if (const char* token = options.GetOrNull(Option::Protect)) {
        if (!m_request.tokenPresent || m_request.tokenTooLong || m_request.tokenText != token) {
            SendError(500, "Cannot exec CGI");
            return;
        }
    }
    CgiInvocation invocation;
    invocation.request = &m_request;
    invocation.scriptPath = scriptPath;
    invocation.scriptName = scriptName;
    invocation.pathInfo = pathInfo;
    invocation.hasPathInfo = hasPathInfo;
    invocation.root = options.Get(Option::Root);
    invocation.realm = options.Get(Option::AuthRealm);
    invocation.serverPort = m_localPort;
    invocation.remoteAddress = m_peer.address;
    invocation.remotePort = std::to_string(m_peer.port);
    invocation.remoteUser = m_remoteUser;
    invocation.interpreter = options.Get(Option::CgiInterp);
    invocation.extraEnvironment = options.Get(Option::CgiEnv);

    // A cached program keeps its command line; otherwise its first line is read from the file just opened.
    std::vector<std::string> command;
    if (m_cached) {
        if (!m_cached->command)
            m_cached->command = CgiRunner::CommandLine(scriptPath, invocation.interpreter, &m_cached->file);
        command = *m_cached->command;
    } else {
        command = CgiRunner::CommandLine(scriptPath, invocation.interpreter, m_file.Valid() ? &m_file : nullptr);
    }
    ReleaseBody();
    m_cgiCommandText = CgiRunner::CommandText(command);

    CgiRunner::Launch launch;
    int rc = CgiRunner::Prepare(invocation, std::move(command), launch);
    if (rc != 0) {
        FailCgiStart(rc);
        return;
    }
    CgiSpawner::Job job;
    job.ticket = m_context.NextTicket();
    job.request = std::move(launch.request);
    job.childEnd = std::move(launch.childEnd);
    if (m_context.Spawner().Submit(job)) {
        m_cgiTicket = job.ticket;
    } else {
        rc = os::kernel::ChildProcess::Start(job.request, m_cgiChild);
        job.childEnd.Close();
        if (rc != 0) {
            FailCgiStart(rc);
            return;
        }
    }
    m_cgiChannel = std::move(launch.channel);
    m_cgiHeadDone = false;
    m_cgiEnded = false;
    m_cgiInputClosed = false;
    m_cgiHead.clear();
    m_cgiFraming = CgiFraming::Close;
    m_cgiBodyLeft = 0;
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_bodyLeft, m_inLength));
    m_cgiInput.assign(m_in.data(), take);
    std::memmove(m_in.data(), m_in.data() + take, m_inLength - take);
    m_inLength -= take;
    m_bodyLeft -= take;
    SendContinueIfExpected();
    m_state = State::Cgi;
}

void HttpConnection::FailCgiStart(int error)
{
    const std::string& interpreter = m_context.Options().Get(Option::CgiInterp);
    LogError("redirect: CreateProcess(" + (interpreter.empty() ? std::string("(null)") : interpreter) + ", " +
             m_cgiCommandText + "): " + std::to_string(os::kernel::Win32ErrorFromErrno(error)));
    SendError(500, "Cannot exec CGI");
}

bool HttpConnection::TakeSpawned(CgiSpawner::Result& result)
{
    if (m_cgiTicket == 0 || m_cgiTicket != result.ticket || m_state != State::Cgi)
        return false;
    m_cgiTicket = 0;
    if (result.error != 0) {
        // Nothing ran, so nothing was read from the program or passed to the client.
        m_cgiChannel.Close();
        m_cgiInput.clear();
        FailCgiStart(result.error);
        return true;
    }
    m_cgiChild = std::move(result.child);
    return true;
}

bool HttpConnection::StepCgi()
{
    bool progress = false;

    // The request body goes to the program's standard input, then its input is closed.
    if (!m_cgiInput.empty()) {
        auto result = m_cgiChannel.Send(m_cgiInput.data(), m_cgiInput.size());
        if (!result.Failed()) {
            m_cgiInput.erase(0, result.bytes);
            progress = progress || result.bytes > 0;
        } else if (!result.WouldBlock()) {
            // The program stopped reading; what is left of the body is dropped.
            m_cgiInput.clear();
            m_cgiInputClosed = true;
        }
    }
    if (m_cgiInput.empty() && m_bodyLeft > 0) {
        char buffer[kBufferSize];
        auto result = m_socket.Receive(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(m_bodyLeft, sizeof buffer)));
        if (!result.WouldBlock()) {
            if (result.Failed() || result.bytes == 0) {
                Abort();
                return false;
            }
            m_bodyLeft -= result.bytes;
            if (!m_cgiInputClosed)
                m_cgiInput.assign(buffer, result.bytes);
            progress = true;
        }
    }
    if (m_bodyLeft == 0 && m_cgiInput.empty() && !m_cgiInputClosed) {
        (void)m_cgiChannel.ShutdownSend();
        m_cgiInputClosed = true;
    }

    // A client that leaves while the program runs ends the program.
    if (m_bodyLeft == 0 && (m_clientReady & Poller::kPeerClosed)) {
        Abort();
        return false;
    }
    if (m_bodyLeft == 0 && (m_clientReady & (Poller::kReadable | Poller::kHangup))) {
        m_clientReady = 0;
        ReceiveInput();
        if (m_peerClosed) {
            Abort();
            return false;
        }
    }

    if (!m_cgiEnded && m_out.size() - m_outSent < kBufferSize) {
        char buffer[kBufferSize];
        auto result = m_cgiChannel.Receive(buffer, kBufferSize - (m_out.size() - m_outSent));
        if (result.Failed() && !result.WouldBlock()) {
            if (!m_cgiHeadDone) {
                LogError("CGI read failed: " + std::string(os::winsock::SocketErrorText(result.error)));
                EndCgi(true);
                SendError(500, "Error running CGI", After::Close);
                return true;
            }
            // What was passed on stays as it is; only the end of the connection can tell the client that
            // the rest is missing.
            m_cgiEnded = true;
            m_keepAlive = false;
        } else if (!result.Failed()) {
            progress = true;
            if (result.bytes == 0) {
                m_cgiEnded = true;
                if (m_cgiHeadDone && m_cgiFraming == CgiFraming::Chunked)
                    m_out.append("0\r\n\r\n");
            } else if (!m_cgiHeadDone) {
                m_cgiHead.append(buffer, result.bytes);
                if (!TakeCgiHead())
                    return true;
            } else {
                PassCgiBody(buffer, result.bytes);
            }
        }
    }

    if (m_outSent < m_out.size()) {
        auto result = m_socket.Send(m_out.data() + m_outSent, m_out.size() - m_outSent);
        if (result.Failed() && !result.WouldBlock()) {
            Abort();
            return false;
        }
        m_outSent += result.bytes;
        m_bytesSent += result.bytes;
        progress = progress || result.bytes > 0;
        if (m_outSent == m_out.size()) {
            m_out.clear();
            m_outSent = 0;
        }
    }

    if (m_cgiEnded && m_outSent == m_out.size()) {
        // Until its start has reported, an output that ended may be that of a program that never ran.
        if (m_cgiTicket != 0)
            return progress;
        if (!m_cgiHeadDone) {
            if (!m_cgiHead.empty())
                LogError("CGI script sent invalid headers: [" + m_cgiHead + "]");
            else
                LogError("CGI program ended without output");
            EndCgi(false);
            SendError(500, m_cgiHead.empty() ? "Error running CGI" : "Bad headers sent", After::Close);
            return true;
        }
        // A program that announced a longer body than it wrote leaves the client waiting for the rest.
        if (m_cgiFraming == CgiFraming::Close || (m_cgiFraming == CgiFraming::Length && m_cgiBodyLeft > 0))
            m_keepAlive = false;
        EndCgi(false);
        FinishRequest();
        return true;
    }
    return progress;
}

void HttpConnection::PassCgiBody(const char* data, std::size_t length)
{
    if (length == 0)
        return;
    switch (m_cgiFraming) {
    case CgiFraming::Close: break;
    case CgiFraming::Length:
        // Bytes past the announced length would be read as the start of the next response.
        length = static_cast<std::size_t>(std::min<std::uint64_t>(length, m_cgiBodyLeft));
        m_cgiBodyLeft -= length;
        break;
    case CgiFraming::Chunked: {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", length);
        m_out.append(size);
        m_out.append(data, length);
        m_out.append("\r\n");
        return;
    }
    }
    m_out.append(data, length);
}

bool HttpConnection::TakeCgiHead()
{
    std::size_t length = HttpRequest::HeaderBlockLength(m_cgiHead);
    bool bad = false;
    if (length == 0) {
        if (m_cgiHead.size() < kBufferSize && !HasNonPrintable(m_cgiHead))
            return true;
        bad = true;
    }
    std::string_view block(m_cgiHead.data(), length == 0 ? m_cgiHead.size() : length);
    if (bad || HasNonPrintable(block)) {
        LogError("CGI script sent invalid headers: [" + std::string(block.substr(0, 256)) + "]");
        EndCgi(true);
        SendError(500, "Bad headers sent", After::Close);
        return false;
    }
    int status = 200;
    std::string reason;
    bool located = false;
    std::optional<std::uint64_t> announced; // the program's Content-Length
    bool lengthUnusable = false;             // a framing the engine does not follow, or a bad length
    std::string_view rest = block;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        if (name.size() == 14 && strncasecmp(name.data(), "Content-Length", 14) == 0) {
            std::uint64_t length = 0;
            if (announced || !ParseNumber(value, length))
                lengthUnusable = true;
            announced = length;
        } else if ((name.size() == 17 && strncasecmp(name.data(), "Transfer-Encoding", 17) == 0) ||
                   (name.size() == 10 && strncasecmp(name.data(), "Connection", 10) == 0)) {
            lengthUnusable = true;
        } else if (name.size() == 8 && strncasecmp(name.data(), "Location", 8) == 0) {
            located = true;
        } else if (name.size() == 6 && strncasecmp(name.data(), "Status", 6) == 0 && !located) {
            std::uint64_t code = 0;
            if (value.size() >= 3 && ParseNumber(value.substr(0, 3), code) && code >= 100) {
                status = static_cast<int>(code);
                std::string_view text = value.substr(3);
                while (!text.empty() && text.front() == ' ')
                    text.remove_prefix(1);
                reason.assign(text);
            }
        }
    }
    if (located) {
        status = 302;
        reason.clear();
    }
    if (reason.empty())
        reason = ReasonOf(status);
    char line[64];
    std::snprintf(line, sizeof line, "HTTP/1.1 %3d ", status);
    m_status = status;
    m_out = line + reason + "\r\n";
    m_outSent = 0;
    // With a body of announced length the client knows where the response ends, so the connection can carry
    // its next request. Without one, an HTTP/1.1 client that keeps its connection gets the body in chunks
    // (the program's headers unchanged, one header added); anyone else reads up to the end of the connection.
    bool bodyless = status < 200 || status == 204 || status == 304;
    if (announced && !lengthUnusable && !bodyless && m_keepAlive) {
        m_cgiFraming = CgiFraming::Length;
        m_cgiBodyLeft = *announced;
    } else if (!announced && !lengthUnusable && !bodyless && m_keepAlive && m_request.IsHttp11()) {
        m_cgiFraming = CgiFraming::Chunked;
    } else {
        m_cgiFraming = CgiFraming::Close;
        m_keepAlive = false;
    }
    if (m_cgiFraming == CgiFraming::Chunked) {
        // The empty line that ends the block is "\r\n" or a bare "\n"; the added header goes before it.
        std::size_t end = block.size() >= 2 && block[block.size() - 2] == '\r' ? block.size() - 2 : block.size() - 1;
        m_out.append(block.substr(0, end));
        m_out.append("Transfer-Encoding: chunked\r\n");
        m_out.append(block.substr(end));
    } else {
        m_out.append(block);
    }
    std::string early = m_cgiHead.substr(block.size()); // body bytes that came with the head
    m_cgiHead.clear();
    m_cgiHeadDone = true;
    PassCgiBody(early.data(), early.size());
    return true;
}

void HttpConnection::EndCgi(bool force)
{
    // A start still under way is ended when it reports, as no connection claims it then.
    m_cgiTicket = 0;
    m_cgiChannel.Close();
    if (!m_cgiChild.Valid())
        return;
    if (force)
        m_cgiChild.Kill();
    m_context.AdoptChild(std::move(m_cgiChild));
    m_cgiChild = os::kernel::ChildProcess();
}

bool HttpConnection::StepSend()
{
    bool progress = false;
    while (m_outSent < m_out.size() || m_memoryLeft > 0) {
        auto mode = m_fileLeft > 0 ? os::winsock::SendMode::More : os::winsock::SendMode::Flush;
        os::winsock::SendSlice slices[2] = {
            {m_out.data() + m_outSent, m_out.size() - m_outSent},
            {m_memoryBody ? m_memoryBody->data() + m_memoryOffset : nullptr, m_memoryLeft},
        };
        auto result = m_socket.SendGather(slices, 2, mode);
        if (result.WouldBlock())
            return progress;
        if (result.Failed()) {
            Abort();
            return false;
        }
        std::size_t fromHead = std::min(result.bytes, m_out.size() - m_outSent);
        m_outSent += fromHead;
        m_memoryOffset += result.bytes - fromHead;
        m_memoryLeft -= result.bytes - fromHead;
        m_bytesSent += result.bytes;
        progress = true;
    }
    while (m_fileLeft > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(m_fileLeft, kTransmitChunk));
        auto result = m_socket.TransmitFile(SourceFile(), m_fileOffset, chunk);
        if (result.WouldBlock())
            return progress;
        // A file that shrank while being sent cannot fill the promised length.
        if (result.Failed() || result.bytes == 0) {
            Abort();
            return false;
        }
        m_fileLeft -= result.bytes;
        m_bytesSent += result.bytes;
        progress = true;
        // One piece per turn: the other connections get theirs before this one goes on.
        if (m_fileLeft > 0) {
            m_lastProgress = std::time(nullptr);
            return false;
        }
    }
    FinishRequest();
    return true;
}

bool HttpConnection::StepLinger()
{
    char buffer[kBufferSize];
    auto result = m_socket.Receive(buffer, sizeof buffer);
    if (result.WouldBlock())
        return false;
    m_lingered += result.bytes;
    // A client that never stops sending is cut off.
    if (result.Failed() || result.bytes == 0 || m_lingered > kMaxLingerBytes) {
        CloseNow();
        return false;
    }
    return true;
}

void HttpConnection::SendError(int status, const std::string& reason, After after)
{
    char body[64];
    std::snprintf(body, sizeof body, "\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\nError: %03d\r\n", status);
    m_status = status;
    ReleaseBody();
    m_out = "HTTP/1.1 " + std::to_string(status) + " " + reason + body;
    m_outSent = 0;
    // A response to HEAD carries no body, so this one could not be told apart from the next response.
    if (m_request.method == "HEAD")
        after = After::Close;
    StartSending(after);
}

void HttpConnection::SendPage(int status, const char* reason, std::string_view type, const std::string& body)
{
    m_status = status;
    ReleaseBody();
    m_out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: ";
    m_out.append(type);
    m_out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + (m_keepAlive ? "" : "Connection: close\r\n") +
             "\r\n";
    if (m_request.method != "HEAD")
        m_out += body;
    m_outSent = 0;
    StartSending(After::KeepAlive);
}

void HttpConnection::ReleaseBody()
{
    m_file.Close();
    m_cached.reset();
    m_fileLeft = 0;
    m_memoryBody.reset();
    m_memoryOffset = 0;
    m_memoryLeft = 0;
}

void HttpConnection::StartSending(After after)
{
    if (after == After::Close)
        m_keepAlive = false;
    m_state = State::Send;
}

void HttpConnection::FinishRequest()
{
    HttpLog& log = m_context.Log();
    if (log.AccessEnabled())
        log.Access(Client(), m_remoteUser, m_status, m_bytesSent, m_request.Header("Referer"),
                   m_request.Header("User-Agent"));
    ReleaseBody();
    m_out.clear();
    m_outSent = 0;
    // A small unused body already read can be skipped; a larger one would have to be read to find the next
    // request, so the connection ends instead.
    if (m_bodyLeft > 0 && m_bodyLeft <= m_inLength) {
        std::size_t skip = static_cast<std::size_t>(m_bodyLeft);
        std::memmove(m_in.data(), m_in.data() + skip, m_inLength - skip);
        m_inLength -= skip;
        m_bodyLeft = 0;
    }
    // Closing a socket with unread input makes the kernel reset the connection, which may destroy the end of
    // the response on its way: such a connection closes its sending side and drains its client first.
    bool unreadInput = m_bodyLeft > 0 || m_status == 400 || m_status == 411 || m_status == 501;
    if (m_keepAlive && !m_peerClosed && !unreadInput) {
        m_state = State::ReadHead;
        m_haveRequest = false;
        m_request = HttpRequest();
        return;
    }
    // Requests sent after one that closes the connection are unread input as well.
    if ((unreadInput || m_inLength > 0) && !m_peerClosed) {
        (void)m_socket.ShutdownSend();
        m_inLength = 0;
        m_lingered = 0;
        m_lingerUntil = std::time(nullptr) + kLingerSeconds;
        m_state = State::Linger;
        return;
    }
    CloseNow();
}

void HttpConnection::CloseNow()
{
    DiscardPut();
    ReleaseBody();
    m_socket.Close();
    m_state = State::Closed;
}

void HttpConnection::Abort()
{
    m_ssiJob.reset();
    if (m_cgiChild.Valid() || m_cgiChannel.Valid() || m_cgiTicket != 0)
        EndCgi(true);
    if (m_state != State::Closed)
        CloseNow();
}

} // namespace server
