/*
 * Implements the WinHTTP calls over handle objects kept by WinHttpHandles. A session (agent and
 * proxy setup) owns connections (host and port), which in turn own requests (path, verb and
 * flags). Time-outs are copied down into each child when it is created. A request moves from
 * Opened to Sent to Received. WinHttpSendRequest runs the whole exchange at once through
 * CurlExchange, trying each entry of the proxy route, and stores the outcome.
 * WinHttpReceiveResponse only reports a stored failure, and the header queries and reads answer
 * from the stored status, headers and body.
 */
#include "os/inet/WinHttp.h"

#include "os/inet/WinHttpHandles.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <strings.h>

using namespace os::inet;
using Kind = InternetObject::Kind;

namespace {

std::string Narrow(LPCWSTR text)
{
    // A null wide string becomes empty, so optional arguments such as the agent or the bypass list
    // may be null.
    return text ? os::kernel::WideToUtf8(text) : std::string();
}

// A time-out of 0 or -1 means no limit.
int Limit(int ms)
{
    // Every negative value folds to 0, so a stored time-out is never negative; WinHttpSetTimeouts
    // refuses values below -1 before calling this.
    return ms < 0 ? 0 : ms;
}

// The field a time-out option names; null for any other option.
int* TimeoutField(InternetTimeouts& timeouts, DWORD option)
{
    switch (option) {
    case WINHTTP_OPTION_RESOLVE_TIMEOUT: return &timeouts.resolveMs;
    case WINHTTP_OPTION_CONNECT_TIMEOUT: return &timeouts.connectMs;
    case WINHTTP_OPTION_SEND_TIMEOUT: return &timeouts.sendMs;
    case WINHTTP_OPTION_RECEIVE_TIMEOUT: return &timeouts.receiveMs;
    case WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT: return &timeouts.receiveResponseMs;
    default: return nullptr;
    }
}

// Fills one URL_COMPONENTS field. When both the pointer and the length are zero, the part is
// skipped. A null pointer with a nonzero length is pointed into the caller's URL and given the
// length in characters, without a terminator. A caller buffer receives a terminated copy and its
// length without the terminator. If that buffer is too small, the field gets the needed size
// including the terminator and the call fails: host "example.com" into a 5-character buffer sets
// the length to 12.
bool SetPart(LPCWSTR url, std::size_t start, std::size_t length, LPWSTR& pointer, DWORD& capacity)
{
    if (capacity == 0 && pointer == nullptr)
        return true; // not asked for
    if (pointer == nullptr) {
        pointer = const_cast<LPWSTR>(url + start);
        capacity = static_cast<DWORD>(length);
        return true;
    }
    if (capacity < length + 1) {
        capacity = static_cast<DWORD>(length + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::wmemcpy(pointer, url + start, length);
    pointer[length] = L'\0';
    capacity = static_cast<DWORD>(length);
    return true;
}

// The object name as it goes on the wire: what may not stand in a request line as it is (blanks, control
// characters, bytes of non-ASCII characters and " < > \ ^ ` { | }) becomes %XX, as WinHTTP escapes it by
// default; a '%' stays, so a name that is escaped already is sent unchanged.
std::string EscapePath(const std::string& path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : path) {
        // "/a b/é" becomes "/a%20b/%C3%A9". The blank is 0x20, and é is two UTF-8 bytes, each at
        // or above 0x7F.
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            escaped += '%';
            escaped += kDigits[c >> 4];
            escaped += kDigits[c & 0x0F];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

std::string HostForUrl(const std::string& host)
{
    // A host holding ':' is an IPv6 literal and needs brackets in a URL, so "::1" becomes "[::1]".
    // WinHttpConnect strips any brackets the caller passed, and this puts them back.
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

} // namespace

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags)
{
    auto session = std::make_shared<SessionObject>();
    session->agent = Narrow(agent);
    // Only a named proxy list is parsed. The default, no-proxy and automatic types are kept as the
    // access type alone, and WinHttpSendRequest then connects directly for them.
    switch (accessType) {
    case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY:
    case WINHTTP_ACCESS_TYPE_NO_PROXY:
    case WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY:
        break;
    case WINHTTP_ACCESS_TYPE_NAMED_PROXY:
        session->proxies = ProxyList::Parse(Narrow(proxyName));
        // A named list that yields no entry fails here rather than producing a session with no
        // route.
        if (session->proxies.Empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        session->bypass = Narrow(proxyBypass);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    session->accessType = accessType;
    return WinHttpHandles::Add(session);
}

BOOL WinHttpCloseHandle(HINTERNET handle)
{
    return WinHttpHandles::Remove(handle) ? TRUE : FALSE;
}

BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout)
{
    // -1 is allowed and means no limit. Anything lower is refused before the handle is looked up,
    // so a bad value fails with ERROR_INVALID_PARAMETER even on an unknown handle.
    if (resolveTimeout < -1 || connectTimeout < -1 || sendTimeout < -1 || receiveTimeout < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = WinHttpHandles::Find(handle);
    if (!object)
        return FALSE;
    // The receive-response time-out is left as it was; only WinHttpSetOption with
    // WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT changes it.
    object->timeouts.resolveMs = Limit(resolveTimeout);
    object->timeouts.connectMs = Limit(connectTimeout);
    object->timeouts.sendMs = Limit(sendTimeout);
    object->timeouts.receiveMs = Limit(receiveTimeout);
    return TRUE;
}

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength)
{
    // A null handle is refused here with ERROR_INVALID_HANDLE; an unknown non-null handle fails
    // through Find, and no error is set here.
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto object = WinHttpHandles::Find(handle);
    if (!object)
        return FALSE;
    // Reads the option value as a DWORD; a null buffer or one shorter than four bytes fails with
    // ERROR_INSUFFICIENT_BUFFER.
    auto dword = [&](DWORD& value) {
        if (!buffer || bufferLength < sizeof(DWORD)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(&value, buffer, sizeof value);
        return TRUE;
    };
    DWORD value = 0;
    // Time-out options apply to every handle kind. The DWORD is read as an int, so 0xFFFFFFFF
    // becomes -1, which Limit stores as 0 (no limit).
    if (int* field = TimeoutField(object->timeouts, option)) {
        if (!dword(value))
            return FALSE;
        *field = Limit(static_cast<int>(value));
        return TRUE;
    }
    switch (option) {
    case WINHTTP_OPTION_SECURITY_FLAGS:
    case WINHTTP_OPTION_REDIRECT_POLICY: {
        // These two options are kept on requests only. A session or connection handle fails with
        // ERROR_WINHTTP_INCORRECT_HANDLE_TYPE before the buffer is read.
        if (object->kind != Kind::Request) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
            return FALSE;
        }
        if (!dword(value))
            return FALSE;
        auto request = std::static_pointer_cast<RequestObject>(object);
        if (option == WINHTTP_OPTION_SECURITY_FLAGS) {
            request->securityFlags = value;
        } else {
            // Values above ALWAYS are refused. WinHttpSendRequest follows redirects for any stored
            // value except NEVER, and allows https to http only for ALWAYS.
            if (value > WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            request->redirectPolicy = value;
        }
        return TRUE;
    }
    case WINHTTP_OPTION_AUTOLOGON_POLICY:
        // Accepted whenever a DWORD can be read, but not stored; no request setting reads it.
        return dword(value);
    default:
        SetLastError(ERROR_WINHTTP_INVALID_OPTION);
        return FALSE;
    }
}

BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength)
{
    // Without a length pointer no size can be returned, so this is checked before the handle is
    // looked up.
    if (!bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = WinHttpHandles::Find(handle);
    if (!object)
        return FALSE;
    DWORD value = 0;
    switch (option) {
    case WINHTTP_OPTION_RESOLVE_TIMEOUT:
    case WINHTTP_OPTION_CONNECT_TIMEOUT:
    case WINHTTP_OPTION_SEND_TIMEOUT:
    case WINHTTP_OPTION_RECEIVE_TIMEOUT:
    case WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT:
        // TimeoutField has a field for each of these five options, so the pointer is never null
        // here. A stored 0 (no limit) reads back as 0, not as -1.
        value = static_cast<DWORD>(*TimeoutField(object->timeouts, option));
        break;
    case WINHTTP_OPTION_SECURITY_FLAGS:
    case WINHTTP_OPTION_REDIRECT_POLICY: {
        if (object->kind != Kind::Request) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
            return FALSE;
        }
        auto request = std::static_pointer_cast<RequestObject>(object);
        value = option == WINHTTP_OPTION_SECURITY_FLAGS ? request->securityFlags : request->redirectPolicy;
        break;
    }
    default:
        SetLastError(ERROR_WINHTTP_INVALID_OPTION);
        return FALSE;
    }
    // The value is chosen before the size is checked. A null buffer or one under four bytes gets
    // the needed size 4 and ERROR_INSUFFICIENT_BUFFER, so a caller can probe the size and then
    // call again.
    if (!buffer || *bufferLength < sizeof value) {
        *bufferLength = sizeof value;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, &value, sizeof value);
    *bufferLength = sizeof value;
    return TRUE;
}

// Splits an http or https URL into positions within the caller's string. Each part is then handed
// out through SetPart, so for every field the caller chooses between a pointer into url and a
// copy.
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components)
{
    if (!url || !components || components->dwStructSize < sizeof(URL_COMPONENTS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A urlLength of 0 means the URL ends at its terminator.
    std::wstring_view text(url, urlLength ? urlLength : std::wcslen(url));
    std::size_t schemeEnd = text.find(L"://");
    // A URL without "://", or with an empty scheme as in "://host", is refused.
    if (schemeEnd == std::wstring_view::npos || schemeEnd == 0) {
        SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    std::wstring scheme(text.substr(0, schemeEnd));
    DWORD nScheme = 0;
    INTERNET_PORT defaultPort = 0;
    if (os::kernel::EqualsNoCase(scheme, L"http")) {
        nScheme = INTERNET_SCHEME_HTTP;
        defaultPort = INTERNET_DEFAULT_HTTP_PORT;
    } else if (os::kernel::EqualsNoCase(scheme, L"https")) {
        nScheme = INTERNET_SCHEME_HTTPS;
        defaultPort = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = text.find_first_of(L"/?#", authorityStart);
    if (authorityEnd == std::wstring_view::npos)
        authorityEnd = text.size();
    std::wstring_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
    std::size_t at = authority.rfind(L'@');
    std::size_t hostStart = authorityStart;
    // Without credentials, the user and password are zero-length parts at the start of the
    // authority.
    std::size_t userStart = authorityStart, userLength = 0, passStart = authorityStart, passLength = 0;
    if (at != std::wstring_view::npos) {
        std::wstring_view credentials = authority.substr(0, at);
        std::size_t colon = credentials.find(L':');
        userLength = colon == std::wstring_view::npos ? credentials.size() : colon;
        if (colon != std::wstring_view::npos) {
            passStart = authorityStart + colon + 1;
            passLength = credentials.size() - colon - 1;
        }
        hostStart = authorityStart + at + 1;
    }
    std::wstring_view hostPort = text.substr(hostStart, authorityEnd - hostStart);
    std::size_t hostLength = hostPort.size();
    INTERNET_PORT port = defaultPort;
    std::size_t colon = hostPort.rfind(L':');
    std::size_t bracket = hostPort.rfind(L']');
    // A colon counts as a port separator only after any ']'. "[::1]" keeps its colons, while
    // "[::1]:8080" gives port 8080 and host "[::1]", brackets included.
    if (colon != std::wstring_view::npos && (bracket == std::wstring_view::npos || colon > bracket)) {
        std::wstring_view digits = hostPort.substr(colon + 1);
        // Up to five digits, with a value from 1 to 65535: ":", ":0", ":99999" and ":8a" all give
        // ERROR_WINHTTP_INVALID_URL.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
            SetLastError(ERROR_WINHTTP_INVALID_URL);
            return FALSE;
        }
        unsigned long value = std::wcstoul(std::wstring(digits).c_str(), nullptr, 10);
        if (value == 0 || value > 65535) {
            SetLastError(ERROR_WINHTTP_INVALID_URL);
            return FALSE;
        }
        port = static_cast<INTERNET_PORT>(value);
        hostLength = colon;
    }
    if (hostLength == 0) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return FALSE;
    }
    std::size_t pathStart = authorityEnd;
    std::size_t extraStart = text.find_first_of(L"?#", pathStart);
    bool extraApart = components->dwExtraInfoLength != 0 || components->lpszExtraInfo != nullptr;
    std::size_t pathEnd = extraApart && extraStart != std::wstring_view::npos ? extraStart : text.size();
    // With no '?' or '#', the extra part is empty and sits at the end of the URL.
    if (extraStart == std::wstring_view::npos)
        extraStart = text.size();

    URL_COMPONENTS& c = *components;
    // Filling stops at the first buffer that is too small, so earlier fields already hold their
    // copies and later ones are untouched. nScheme and nPort are set only when every part
    // succeeded.
    if (!SetPart(url, 0, schemeEnd, c.lpszScheme, c.dwSchemeLength) ||
        !SetPart(url, hostStart, hostLength, c.lpszHostName, c.dwHostNameLength) ||
        !SetPart(url, userStart, userLength, c.lpszUserName, c.dwUserNameLength) ||
        !SetPart(url, passStart, passLength, c.lpszPassword, c.dwPasswordLength) ||
        !SetPart(url, pathStart, pathEnd - pathStart, c.lpszUrlPath, c.dwUrlPathLength) ||
        (extraApart && !SetPart(url, extraStart, text.size() - extraStart, c.lpszExtraInfo, c.dwExtraInfoLength)))
        return FALSE;
    c.nScheme = nScheme;
    c.nPort = port;
    return TRUE;
}

HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT serverPort, DWORD reserved)
{
    auto owner = WinHttpHandles::FindAs<SessionObject>(session, Kind::Session);
    if (!owner)
        return nullptr;
    if (!serverName || !*serverName) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return nullptr;
    }
    auto connection = std::make_shared<ConnectionObject>();
    connection->session = owner;
    // The session's time-outs are copied now; changing them on the session later does not reach
    // this connection.
    connection->timeouts = owner->timeouts;
    connection->host = Narrow(serverName);
    // The brackets of an IPv6 literal are stripped, so the bare host is checked against the bypass
    // list and HostForUrl brackets it again. A bare "[]" is kept as it is.
    if (connection->host.size() > 2 && connection->host.front() == '[' && connection->host.back() == ']')
        connection->host = connection->host.substr(1, connection->host.size() - 2);
    connection->port = serverPort;
    return WinHttpHandles::Add(connection);
}

HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags)
{
    auto owner = WinHttpHandles::FindAs<ConnectionObject>(connection, Kind::Connection);
    if (!owner)
        return nullptr;
    // A null verb means GET. Any other verb than GET or HEAD fails with ERROR_INVALID_PARAMETER,
    // and the comparison is case-sensitive, so "get" fails.
    std::string method = verb ? Narrow(verb) : "GET";
    if (method != "HEAD" && method != "GET") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto request = std::make_shared<RequestObject>();
    request->connection = owner;
    request->timeouts = owner->timeouts;
    request->head = method == "HEAD";
    request->path = EscapePath(Narrow(objectName));
    // A path that starts with neither '/' nor '*' gets a leading '/': "index.html" becomes
    // "/index.html", and a null or empty name becomes "/".
    if (request->path.empty() || (request->path.front() != '/' && request->path.front() != '*'))
        request->path.insert(request->path.begin(), '/');
    request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    return WinHttpHandles::Add(request);
}

BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context)
{
    auto r = WinHttpHandles::FindAs<RequestObject>(request, Kind::Request);
    if (!r)
        return FALSE;
    // A request is sent only once. The state becomes Sent even when the send fails, so a second
    // send on this handle fails here.
    if (r->state != RequestObject::State::Opened) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    const ConnectionObject& connection = *r->connection;
    const SessionObject& session = *connection.session;
    // INTERNET_DEFAULT_PORT takes the port from the secure flag: 443 for https and 80 for http.
    INTERNET_PORT port = connection.port != INTERNET_DEFAULT_PORT
                             ? connection.port
                             : (r->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::string scheme = r->secure ? "https" : "http";

    ExchangeSettings settings;
    settings.url = scheme + "://" + HostForUrl(connection.host) + ":" + std::to_string(port) + r->path;
    settings.agent = session.agent;
    settings.head = r->head;
    const InternetTimeouts& t = r->timeouts;
    settings.resolveTimeoutMs = t.resolveMs;
    settings.connectTimeoutMs = t.connectMs;
    settings.sendTimeoutMs = t.sendMs;
    settings.responseTimeoutMs = t.receiveResponseMs;
    settings.receiveTimeoutMs = t.receiveMs;
    // Ignoring either an unknown CA or an invalid certificate date turns off the whole chain
    // check. A host-name mismatch is controlled separately.
    settings.verifyChain = !(r->securityFlags & (SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID));
    settings.verifyName = !(r->securityFlags & SECURITY_FLAG_IGNORE_CERT_CN_INVALID);
    settings.followRedirects = r->redirectPolicy != WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    settings.allowHttpsToHttp = r->redirectPolicy == WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;

    // The route starts as a single direct entry, so a session that is not named, or a bypassed
    // host, connects directly.
    ProxyList::Route route{std::string()};
    if (session.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !HostIsBypassed(connection.host, session.bypass))
        route = session.proxies.For(scheme);
    if (route.empty())
        route.push_back(std::string()); // no entry for this scheme: direct

    ExchangeOutcome outcome;
    // Entries are tried in list order. Only a failure to reach the proxy moves on to the next
    // entry; any other outcome, success or not, ends the loop. An empty entry connects directly,
    // so "p1:8080; DIRECT" with p1 down tries p1 and then connects directly. When every entry is
    // unreachable, the last outcome is kept.
    for (const std::string& proxy : route) {
        settings.proxy = proxy;
        outcome = CurlExchange::Run(settings);
        if (!outcome.proxyUnreachable)
            break;
    }
    r->outcome = std::move(outcome);
    r->state = RequestObject::State::Sent;
    // Only a failure at the send stage is reported here. A receive-stage failure stays in the
    // outcome and surfaces from WinHttpReceiveResponse.
    if (r->outcome.failedAt == ExchangeOutcome::Stage::Send) {
        SetLastError(r->outcome.error);
        return FALSE;
    }
    return TRUE;
}

BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved)
{
    auto r = WinHttpHandles::FindAs<RequestObject>(request, Kind::Request);
    if (!r)
        return FALSE;
    // After a failed send, a receive is a state error; it does not repeat the send error.
    if (r->state != RequestObject::State::Sent || r->outcome.failedAt == ExchangeOutcome::Stage::Send) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    if (r->outcome.failedAt == ExchangeOutcome::Stage::Receive) {
        SetLastError(r->outcome.error);
        return FALSE;
    }
    r->state = RequestObject::State::Received;
    return TRUE;
}

BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index)
{
    auto r = WinHttpHandles::FindAs<RequestObject>(request, Kind::Request);
    if (!r)
        return FALSE;
    if (r->state != RequestObject::State::Received) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    if (!bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The low 16 bits select the query; flag bits such as WINHTTP_QUERY_FLAG_NUMBER sit above
    // them.
    bool asNumber = (infoLevel & WINHTTP_QUERY_FLAG_NUMBER) != 0;
    DWORD level = infoLevel & 0xFFFF;
    std::string value;
    bool found = false;
    // Header names are matched without regard to case, and the first match wins, so a repeated
    // header gives its first value.
    auto header = [&](const char* wanted) {
        for (const auto& [key, text] : r->outcome.headers) {
            if (strcasecmp(key.c_str(), wanted) == 0) {
                value = text;
                found = true;
                return;
            }
        }
    };
    switch (level) {
    case WINHTTP_QUERY_STATUS_CODE:
        // The status code is answered from the stored outcome, for example "404", without
        // searching the headers.
        value = std::to_string(r->outcome.status);
        found = true;
        break;
    case WINHTTP_QUERY_STATUS_TEXT:
        value = r->outcome.statusText;
        found = true;
        break;
    case WINHTTP_QUERY_LOCATION:
        header("Location");
        break;
    case WINHTTP_QUERY_CUSTOM:
        // For a custom query, the header name comes from the name argument.
        header(Narrow(name).c_str());
        break;
    default:
        SetLastError(ERROR_WINHTTP_INVALID_OPTION);
        return FALSE;
    }
    if (!found) {
        SetLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    // strtoul must consume the whole value: "200" gives 200, while "" or "12a" fail with
    // ERROR_INVALID_DATA.
    if (asNumber) {
        char* end = nullptr;
        unsigned long number = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0') {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        if (!buffer || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        DWORD dword = static_cast<DWORD>(number);
        std::memcpy(buffer, &dword, sizeof dword);
        *bufferLength = sizeof dword;
        return TRUE;
    }
    std::wstring wide = os::kernel::Utf8ToWide(value);
    // The needed size counts bytes, terminator included: "OK" needs (2 + 1) * sizeof(wchar_t). On
    // success, the length returned leaves the terminator out.
    DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *bufferLength = needed - sizeof(wchar_t);
    return TRUE;
}

BOOL WinHttpQueryDataAvailable(HINTERNET request, LPDWORD bytesAvailable)
{
    auto r = WinHttpHandles::FindAs<RequestObject>(request, Kind::Request);
    if (!r)
        return FALSE;
    if (r->state != RequestObject::State::Received) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    // The whole body is already in memory, so the answer is everything not yet read, and the call
    // never waits.
    if (bytesAvailable)
        *bytesAvailable = static_cast<DWORD>(r->outcome.body.size() - r->readOffset);
    return TRUE;
}

BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead)
{
    auto r = WinHttpHandles::FindAs<RequestObject>(request, Kind::Request);
    if (!r)
        return FALSE;
    if (r->state != RequestObject::State::Received) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    std::size_t left = r->outcome.body.size() - r->readOffset;
    // Reads take from the stored body starting at readOffset. At the end, count is 0, and TRUE
    // with zero bytes read marks the end of the body.
    std::size_t count = std::min<std::size_t>(left, bytesToRead);
    // A null buffer still moves readOffset forward by count, so those bytes are skipped.
    if (count && buffer)
        std::memcpy(buffer, r->outcome.body.data() + r->readOffset, count);
    r->readOffset += count;
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(count);
    return TRUE;
}
