// The WinHTTP client against servers of the test's own on 127.0.0.1: answers, redirects, certificates,
// proxies, time-outs, and the proxy look-ups.
#include "os/inet/WinHttp.h"
#include "os/kernel/GlobalMemory.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

#include "LocalServers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

// At most one of the two errors is set, and status and Location are filled only when both calls
// succeeded.
struct Exchange {
    DWORD sendError = 0;    // 0 when WinHttpSendRequest succeeded
    DWORD receiveError = 0; // 0 when WinHttpReceiveResponse succeeded
    DWORD status = 0;
    std::wstring location;
    bool hasLocation = false;
};

// The defaults give a HEAD through the default proxy setting, with WinHTTP's own time-outs,
// redirects followed and certificates checked.
struct Options {
    DWORD accessType = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    std::wstring proxy;
    std::wstring bypass;
    bool ignoreCertificates = false;
    bool noRedirects = false;
    int timeoutMs = 0;         // 0: defaults
    int responseTimeoutMs = 0; // 0: as timeoutMs; otherwise the receive-response time-out alone
    const wchar_t* verb = L"HEAD";
};

// One request through the whole WinHTTP sequence, as the connection check makes it.
Exchange Exchanged(const std::string& url, const Options& options = {})
{
    Exchange result;
    // Empty proxy and bypass strings are passed as null.
    HINTERNET session = WinHttpOpen(L"test/", options.accessType, options.proxy.empty() ? nullptr : options.proxy.c_str(),
                                    options.bypass.empty() ? nullptr : options.bypass.c_str(), 0);
    EXPECT_NE(session, nullptr);
    // timeoutMs sets the four phase time-outs and also the receive-response time-out, which is set
    // by its own option. A responseTimeoutMs, set after it, then overrides only that last one.
    if (options.timeoutMs) {
        WinHttpSetTimeouts(session, options.timeoutMs, options.timeoutMs, options.timeoutMs, options.timeoutMs);
        DWORD ms = static_cast<DWORD>(options.timeoutMs);
        WinHttpSetOption(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
    }
    if (options.responseTimeoutMs) {
        DWORD ms = static_cast<DWORD>(options.responseTimeoutMs);
        WinHttpSetOption(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
    }
    std::wstring wide = os::kernel::Utf8ToWide(url);
    // The host and path each get 2048 characters; a longer part makes cracking fail, which the
    // EXPECT reports.
    wchar_t host[2048] = {};
    wchar_t path[2048] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 2048;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    EXPECT_TRUE(WinHttpCrackUrl(wide.c_str(), 0, 0, &parts));
    HINTERNET connection = WinHttpConnect(session, host, parts.nPort, 0);
    // As the CrackUrl rows show, the path includes the query. An https scheme makes the request
    // secure.
    HINTERNET request = WinHttpOpenRequest(connection, options.verb, path, nullptr, nullptr, nullptr,
                                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (options.ignoreCertificates) {
        // These flags go on the request before sending; with them the self-signed test certificate
        // is accepted.
        DWORD flags = 0x3100;
        EXPECT_TRUE(WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
    }
    if (options.noRedirects) {
        // With redirects never followed, a 302 and its Location reach the caller.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        EXPECT_TRUE(WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy));
    }
    // Receive is tried only after a send that succeeded.
    if (!WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0)) {
        result.sendError = GetLastError();
    } else if (!WinHttpReceiveResponse(request, nullptr)) {
        result.receiveError = GetLastError();
    } else {
        // WINHTTP_QUERY_FLAG_NUMBER writes the status as a DWORD, not as text.
        DWORD size = sizeof result.status;
        EXPECT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                        &result.status, &size, nullptr));
        DWORD needed = 0;
        // The first call, with a null buffer, asks for the size in bytes. With no Location header
        // it fails with another error, and hasLocation stays false.
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, nullptr, nullptr, &needed, nullptr) &&
            GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            std::wstring buffer(needed / sizeof(wchar_t) + 1, L'\0');
            EXPECT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, nullptr, buffer.data(), &needed, nullptr));
            // The buffer has one spare character; copying through c_str stops at the first null,
            // so the padding never enters location.
            result.location = buffer.c_str();
            result.hasLocation = true;
        }
    }
    // Handles are closed innermost first.
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    return result;
}

} // namespace

// Statuses pass through as sent. By default redirects, absolute or relative, are followed to the
// 200; with them off, the 302 and its Location come back as sent. A '=' prefix in the table means
// the server's origin is put in front.
TEST(WinHttp, HeadRequestsReportTheServersAnswer)
{
    nettest::HttpTestServer server;
    struct Case {
        const char* path;
        bool noRedirects;
        DWORD status;
        const char* location; // relative to the server's origin when it starts with '/'
    } cases[] = {
        {"/200", false, 200, nullptr},
        {"/401", false, 401, nullptr},
        {"/404", false, 404, nullptr},
        {"/503", false, 503, nullptr},
        {"/302", false, 200, nullptr},        // followed
        {"/302rel", false, 200, nullptr},     // a relative target is followed too
        {"/302", true, 302, "=/200"},         // not followed: the absolute target
        {"/302rel", true, 302, "/200"},
        {"/302nolocation", true, 302, nullptr},
    };
    for (const Case& c : cases) {
        Options options;
        options.noRedirects = c.noRedirects;
        Exchange e = Exchanged(server.Origin() + c.path, options);
        EXPECT_EQ(e.sendError, 0u) << c.path;
        EXPECT_EQ(e.receiveError, 0u) << c.path;
        EXPECT_EQ(e.status, c.status) << c.path;
        EXPECT_EQ(e.hasLocation, c.location != nullptr) << c.path;
        if (c.location) {
            std::string expected = c.location[0] == '=' ? server.Origin() + (c.location + 1) : c.location;
            EXPECT_EQ(os::kernel::WideToUtf8(e.location), expected) << c.path;
        }
    }
    Options raw;
    raw.noRedirects = true;
    // The 65537-character Location must come back whole.
    Exchange huge = Exchanged(server.Origin() + "/302huge", raw);
    EXPECT_EQ(huge.status, 302u);
    EXPECT_EQ(huge.location.size(), 64u * 1024 + 1);
}

TEST(WinHttp, RedirectLoopsAndUnreachableServersFailWithTheirErrors)
{
    nettest::HttpTestServer server;
    // /loop redirects to itself, so following fails at receive rather than going on for ever. A
    // refused port fails already at send.
    EXPECT_EQ(Exchanged(server.Origin() + "/loop").receiveError, ERROR_WINHTTP_REDIRECT_FAILED);
    EXPECT_EQ(Exchanged("http://127.0.0.1:" + std::to_string(nettest::RefusingPort()) + "/").sendError,
              ERROR_WINHTTP_CANNOT_CONNECT);
}

// The silent server accepts and holds the connection, so the send succeeds and only the wait for
// the answer runs out.
TEST(WinHttp, AServerThatNeverAnswersTimesOutWithinTheTimeOut)
{
    nettest::SilentServer silent;
    Options options;
    options.timeoutMs = 1000;
    auto start = std::chrono::steady_clock::now();
    Exchange e = Exchanged(silent.Origin() + "/", options);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(e.sendError, 0u);
    EXPECT_EQ(e.receiveError, ERROR_WINHTTP_TIMEOUT);
    EXPECT_LT(elapsed, std::chrono::seconds(20)); // a guard against hanging, not a speed measure
}

TEST(WinHttp, EachTimeOutBoundsItsOwnPhase)
{
    // The server takes the request and never answers: only the wait for the answer's headers runs out, after
    // the receive-response time-out alone, whatever the resolve, connect and send time-outs allow.
    nettest::SilentServer silent;
    struct Case {
        const char* name;
        int timeoutMs;
        int responseTimeoutMs;
    } cases[] = {
        {"every time-out one second", 1000, 0},
        {"only the answer's wait one second, the others WinHTTP's defaults", 0, 1000},
    };
    for (const Case& c : cases) {
        Options options;
        options.timeoutMs = c.timeoutMs;
        options.responseTimeoutMs = c.responseTimeoutMs;
        auto start = std::chrono::steady_clock::now();
        Exchange e = Exchanged(silent.Origin() + "/", options);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(e.sendError, 0u) << c.name;
        EXPECT_EQ(e.receiveError, ERROR_WINHTTP_TIMEOUT) << c.name;
        EXPECT_GE(elapsed, std::chrono::milliseconds(1000)) << c.name;
        EXPECT_LT(elapsed, std::chrono::milliseconds(2500)) << c.name;
    }
}

// WinHTTP must percent-escape blanks, non-ASCII UTF-8 bytes and the listed punctuation, in both
// path and query, while leaving an existing %20 alone. Example: "é" is C3 A9 in UTF-8 and is sent
// as %C3%A9. No row names a known path, so each answer is 404.
TEST(WinHttp, ObjectNamesAreEscapedAsWinHttpEscapesThem)
{
    nettest::HttpTestServer server;
    struct Case {
        const char* path;
        const char* sent;
    } cases[] = {
        {"/a b", "/a%20b"},
        {"/caf\xC3\xA9?q=x y", "/caf%C3%A9?q=x%20y"},
        {"/\"quoted\"<tag>{x}|^`\\", "/%22quoted%22%3Ctag%3E%7Bx%7D%7C%5E%60%5C"},
        {"/already%20escaped", "/already%20escaped"},
    };
    for (const Case& c : cases) {
        Exchange e = Exchanged(server.Origin() + c.path);
        EXPECT_EQ(e.sendError, 0u) << c.path;
        EXPECT_EQ(e.status, 404u) << c.path;
        auto requests = server.Requests();
        // The server handles one request at a time, and Exchanged returns only after the answer,
        // so the last logged line is this row's.
        ASSERT_FALSE(requests.empty()) << c.path;
        EXPECT_EQ(requests.back(), std::string("HEAD ") + c.sent + " HTTP/1.1") << c.path;
    }
}

// The reply is a greeting with no HTTP status line, so the send succeeds and the receive fails.
TEST(WinHttp, AnAnswerThatIsNotHttpFailsTheReceive)
{
    nettest::NotHttpServer server;
    Exchange e = Exchanged(server.Origin() + "/");
    EXPECT_EQ(e.sendError, 0u);
    EXPECT_EQ(e.receiveError, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
}

// The certificate is self-signed, so the handshake fails at send. With certificate checks off the
// request goes through and the server's 404 comes back.
TEST(WinHttp, SelfSignedCertificatesAreRefusedUnlessTheRequestIgnoresThem)
{
    nettest::HttpTestServer tls(true);
    EXPECT_EQ(Exchanged(tls.Origin() + "/200").sendError, ERROR_WINHTTP_SECURE_FAILURE);
    Options ignore;
    ignore.ignoreCertificates = true;
    Exchange e = Exchanged(tls.Origin() + "/404", ignore);
    EXPECT_EQ(e.sendError, 0u);
    EXPECT_EQ(e.status, 404u);
}

TEST(WinHttp, NamedProxiesRelayRequestsAndFallBackInListOrder)
{
    nettest::HttpTestServer server;
    nettest::HttpTestServer tls(true);
    nettest::ForwardProxy proxy;
    std::wstring good = L"127.0.0.1:" + std::to_wstring(proxy.Port());
    std::wstring refusing = L"127.0.0.1:" + std::to_wstring(nettest::RefusingPort());
    // A ".invalid" name cannot resolve, so a 200 here proves the request went through the proxy.
    std::string name = "http://updates.example.invalid:" + std::to_string(server.Port());

    Options options;
    options.accessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    options.proxy = good;
    EXPECT_EQ(Exchanged(name + "/200", options).status, 200u);

    // The refused proxy is skipped and the next one in list order is used.
    options.proxy = refusing + L"; " + good; // the first cannot be reached, the second can
    EXPECT_EQ(Exchanged(name + "/404", options).status, 404u);

    // After the refused proxy, DIRECT goes straight to the server, and the proxy logs nothing for
    // it.
    options.proxy = refusing + L"; DIRECT";
    EXPECT_EQ(Exchanged(server.Origin() + "/401", options).status, 401u);

    // The https request takes the "https=" entry and tunnels with CONNECT; the refused "http="
    // entry is not tried.
    options.proxy = L"https=" + good + L";http=" + refusing;
    options.ignoreCertificates = true;
    EXPECT_EQ(Exchanged("https://secure.example.invalid:" + std::to_string(tls.Port()) + "/200", options).status, 200u);

    auto relayed = proxy.Relayed();
    // Three relays: two absolute-URL HEAD requests and one CONNECT carrying host:port.
    ASSERT_EQ(relayed.size(), 3u);
    EXPECT_EQ(relayed[0], "HEAD " + name + "/200");
    EXPECT_EQ(relayed[1], "HEAD " + name + "/404");
    EXPECT_EQ(relayed[2], "CONNECT secure.example.invalid:" + std::to_string(tls.Port()));
    // Both relayed requests reached the server, and so did the one made through DIRECT.
    EXPECT_EQ(server.Requests().size(), 3u);

    // With only a refused proxy the send fails. A bypass pattern matching 127.0.0.* then sends the
    // request straight to the server.
    options = {};
    options.accessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    options.proxy = refusing;
    EXPECT_EQ(Exchanged(server.Origin() + "/200", options).sendError, ERROR_WINHTTP_CANNOT_CONNECT);
    options.bypass = L"127.0.0.*";
    EXPECT_EQ(Exchanged(server.Origin() + "/200", options).status, 200u);
}

TEST(WinHttp, OpenRefusesProxyListsWithoutAProxy)
{
    // None of these lists has a usable proxy: empty, separators only, SOCKS only, port 0 or a port
    // above 65535. Each makes WinHttpOpen return null with ERROR_INVALID_PARAMETER.
    for (const wchar_t* list : {L"", L";", L"  ; ", L"socks=host:1080", L"host:0", L"host:99999"}) {
        EXPECT_EQ(WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_NAMED_PROXY, list, nullptr, 0), nullptr) << list;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

// A new session starts at 60 s connect, 30 s receive and 90 s receive-response. Values set on the
// session are inherited by connections and requests opened after it.
TEST(WinHttp, TimeOutsAreInheritedAndCanBeReadBack)
{
    HINTERNET session = WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
    auto read = [](HINTERNET handle, DWORD option) {
        DWORD value = 0;
        DWORD size = sizeof value;
        EXPECT_TRUE(WinHttpQueryOption(handle, option, &value, &size));
        return value;
    };
    EXPECT_EQ(read(session, WINHTTP_OPTION_CONNECT_TIMEOUT), 60000u);
    EXPECT_EQ(read(session, WINHTTP_OPTION_RECEIVE_TIMEOUT), 30000u);
    EXPECT_EQ(read(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT), 90000u);
    ASSERT_TRUE(WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000));
    DWORD ms = 5000;
    ASSERT_TRUE(WinHttpSetOption(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms));
    HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", 80, 0);
    HINTERNET request = WinHttpOpenRequest(connection, L"HEAD", L"/", nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(read(request, WINHTTP_OPTION_CONNECT_TIMEOUT), 5000u);
    EXPECT_EQ(read(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT), 5000u);
    // A handle of the wrong kind and a closed one are told apart.
    EXPECT_EQ(WinHttpConnect(request, L"x", 80, 0), nullptr);
    // A request passed where a session belongs fails with INCORRECT_HANDLE_TYPE.
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
    // A request that was never sent cannot receive, so the call fails with INCORRECT_HANDLE_STATE.
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    // A second close of the same handle fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(WinHttpCloseHandle(session));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Default ports are 80 and 443, user info is dropped, an IPv6 host keeps its brackets and a
// missing path gives "". An unknown or absent scheme fails as unrecognised; a port above 65535 or
// an empty host fails as invalid.
TEST(WinHttp, CrackUrlSplitsHostPortAndPath)
{
    struct Case {
        const wchar_t* url;
        bool ok;
        DWORD error;
        const wchar_t* host;
        INTERNET_PORT port;
        const wchar_t* path;
    } cases[] = {
        {L"http://example.com/a/b?c=d", true, 0, L"example.com", 80, L"/a/b?c=d"},
        {L"https://example.com", true, 0, L"example.com", 443, L""},
        {L"http://user:pw@example.com:8080/x", true, 0, L"example.com", 8080, L"/x"},
        {L"http://[::1]:81/", true, 0, L"[::1]", 81, L"/"},
        {L"ftp://example.com/", false, ERROR_WINHTTP_UNRECOGNIZED_SCHEME, L"", 0, L""},
        {L"example.com", false, ERROR_WINHTTP_UNRECOGNIZED_SCHEME, L"", 0, L""},
        {L"http://example.com:99999/", false, ERROR_WINHTTP_INVALID_URL, L"", 0, L""},
        {L"http:///path", false, ERROR_WINHTTP_INVALID_URL, L"", 0, L""},
    };
    for (const Case& c : cases) {
        wchar_t host[64] = {};
        wchar_t path[64] = {};
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        parts.dwHostNameLength = 64;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = 64;
        BOOL ok = WinHttpCrackUrl(c.url, 0, 0, &parts);
        EXPECT_EQ(ok != FALSE, c.ok) << c.url;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.url;
            continue;
        }
        EXPECT_EQ(std::wstring(host), c.host) << c.url;
        EXPECT_EQ(parts.nPort, c.port) << c.url;
        EXPECT_EQ(std::wstring(path), c.path) << c.url;
    }
}

// The script returns DIRECT for plain host names, a SOCKS5 answer for one host and three entries
// otherwise. As with InterpretPacAnswer, a SOCKS-only answer means no proxy.
TEST(WinHttp, GetProxyForUrlEvaluatesTheConfiguredOrDetectedScript)
{
    nettest::HttpTestServer server;
    server.SetFile("proxy.pac", "function FindProxyForURL(url, host) {"
                                " if (isPlainHostName(host)) return 'DIRECT';"
                                " if (host == 'socks.example') return 'SOCKS5 s:1080';"
                                " return 'PROXY p1:8080; PROXY p2:8081; DIRECT'; }");
    server.SetFile("broken.pac", "function FindProxyForURL(url, host) { return 42; }");
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "local.pac") << "function FindProxyForURL(u, h) { return 'PROXY local:3128'; }";

    HINTERNET session = WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
    // Returns the access type and fills proxy on success, and frees both returned strings. On
    // failure it returns the error with the top bit set, so an error is never mistaken for an
    // access type.
    auto ask = [&](const std::string& configUrl, DWORD flags, const wchar_t* url, std::wstring& proxy) -> DWORD {
        std::wstring config = os::kernel::Utf8ToWide(configUrl);
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.dwFlags = flags;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        options.lpszAutoConfigUrl = config.c_str();
        WINHTTP_PROXY_INFO info{};
        if (!WinHttpGetProxyForUrl(session, url, &options, &info))
            return 0x80000000u | GetLastError();
        proxy = info.lpszProxy ? info.lpszProxy : L"";
        GlobalFree(info.lpszProxy);
        GlobalFree(info.lpszProxyBypass);
        return info.dwAccessType;
    };
    std::wstring proxy;
    std::string pac = server.Origin() + "/file/proxy.pac";
    EXPECT_EQ(ask(pac, WINHTTP_AUTOPROXY_CONFIG_URL, L"http://www.example.com/", proxy), WINHTTP_ACCESS_TYPE_NAMED_PROXY);
    EXPECT_EQ(proxy, L"p1:8080;p2:8081;DIRECT");
    EXPECT_EQ(ask(pac, WINHTTP_AUTOPROXY_CONFIG_URL, L"http://intranet/", proxy), WINHTTP_ACCESS_TYPE_NO_PROXY);
    EXPECT_EQ(ask(pac, WINHTTP_AUTOPROXY_CONFIG_URL, L"http://socks.example/", proxy), WINHTTP_ACCESS_TYPE_NO_PROXY);
    EXPECT_EQ(ask("file://" + (dir.path() / "local.pac").string(), WINHTTP_AUTOPROXY_CONFIG_URL, L"http://a.b/", proxy),
              WINHTTP_ACCESS_TYPE_NAMED_PROXY);
    EXPECT_EQ(proxy, L"local:3128");
    // A script that returns a number fails as a bad script, and a script the server answers with
    // 404 fails as not downloadable.
    EXPECT_EQ(ask(server.Origin() + "/file/broken.pac", WINHTTP_AUTOPROXY_CONFIG_URL, L"http://a.b/", proxy),
              0x80000000u | ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT);
    EXPECT_EQ(ask(server.Origin() + "/file/missing.pac", WINHTTP_AUTOPROXY_CONFIG_URL, L"http://a.b/", proxy),
              0x80000000u | ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);

    // Here auto-detection takes the script URL from PANEHOST_WPAD_URL. Pointing it at a missing
    // script makes detection fail, and the variable is removed afterwards so later tests in the
    // process do not see it.
    setenv("PANEHOST_WPAD_URL", pac.c_str(), 1);
    EXPECT_EQ(ask("", WINHTTP_AUTOPROXY_AUTO_DETECT, L"http://www.example.com/", proxy), WINHTTP_ACCESS_TYPE_NAMED_PROXY);
    setenv("PANEHOST_WPAD_URL", (server.Origin() + "/file/none.pac").c_str(), 1);
    EXPECT_EQ(ask("", WINHTTP_AUTOPROXY_AUTO_DETECT, L"http://www.example.com/", proxy),
              0x80000000u | ERROR_WINHTTP_AUTODETECTION_FAILED);
    unsetenv("PANEHOST_WPAD_URL");
    WinHttpCloseHandle(session);
}
