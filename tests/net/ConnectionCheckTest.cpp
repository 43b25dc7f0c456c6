// The connection check against servers of the test's own on 127.0.0.1: every row of the decision table,
// redirects by hand, time-outs, and the proxy the user's settings choose (fixed, PAC by URL, PAC file).
#include "net/IECfgHlp.h"
#include "net/NetCfg.h"
#include "net/ProxyCfg.h"
#include "net/WinInetHlp.h"
#include "os/inet/NetworkInterfaces.h"
#include "os/inet/WinInet.h"
#include "os/kernel/Text.h"

#include "LocalServers.h"
#include "NetTestFixture.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace CorvaneUtility;
using os::kernel::Utf8ToWide;

namespace {

// Wraps the two calls under test so that the cases can be written as narrow UTF-8 URLs.
class ConnectionCheck : public nettest::NetTestFixture {
protected:
    // Widens the URL and passes autoRedirect, the time-out in seconds and the redirect
    // out-parameter unchanged to ProxyCfg::CheckConnection.
    bool Check(const std::string& url, bool autoRedirect, int seconds, std::wstring& redirect)
    {
        return ProxyCfg::CheckConnection(Utf8ToWide(url).c_str(), autoRedirect, seconds, redirect);
    }
    std::wstring ProxyFor(const std::string& url, bool expectedOk = true)
    {
        // The buffer starts as "x", so a call that refuses its input before writing leaves that
        // marker to be seen, as the auto-detection test checks with an empty URL.
        wchar_t proxy[kProxyStringChars] = {L'x'};
        // The result is checked against expectedOk here, so a caller passes false only where the
        // lookup is meant to fail; the buffer is returned in both cases.
        EXPECT_EQ(CIECfgHlp::GetProxyString(Utf8ToWide(url).c_str(), proxy), expectedOk) << url;
        return proxy;
    }
};

} // namespace

TEST_F(ConnectionCheck, EveryStatusFollowsTheDecisionTable)
{
    nettest::HttpTestServer server;
    struct Case {
        const char* path;
        bool expected;
        const char* logged;
        const char* redirect; // "" when none is captured
    } cases[] = {
        {"/200", true, "The resource was successfully retrieved.", ""},
        {"/401", true, "The server requires authentication.", ""},
        {"/407", true, "The proxy requires authentication.", ""},
        {"/404", true, "Status code:0x194", ""},
        {"/503", false, "Status code:0x1f7", ""},
        {"/302", true, "WinHttpQueryHeaders(). get redirect URI=http://127.0.0.1:", "/200"},
        {"/302rel", true, "get redirect URI=/200", "/200"},
        {"/302nolocation", false, "WinHttpQueryHeaders GetLastError=0x2f76", ""},
    };
    for (const Case& c : cases) {
        // Seeded with "stale" so a check that captures no redirect must clear the output; leaving
        // it untouched would fail the emptiness check below.
        std::wstring redirect = L"stale";
        EXPECT_EQ(Check(server.Origin() + c.path, false, 10, redirect), c.expected) << c.path;
        EXPECT_TRUE(Logged(c.logged)) << c.path << ": " << c.logged;
        std::string target = os::kernel::WideToUtf8(redirect);
        // Absolute redirects carry the server's origin and its changing port, so only the end is
        // compared: for /302 the captured URL must end in /200.
        EXPECT_TRUE(target.size() >= std::string(c.redirect).size() &&
                    target.compare(target.size() - std::string(c.redirect).size(), std::string::npos, c.redirect) == 0)
            << c.path << " -> " << target;
        // The suffix test passes for any target when the expected one is empty, so emptiness is
        // checked on its own.
        EXPECT_EQ(target.empty(), std::string(c.redirect).empty()) << c.path;
    }
    // Every case above ran without automatic redirects, hence bAutoRedir=0; the status is logged
    // in hexadecimal, so 200 appears as 0xc8.
    EXPECT_TRUE(Logged("[szUrl=" + server.Origin() + "/200][bAutoRedir=0]"));
    EXPECT_TRUE(Logged("[dwStatusCode=0xc8]"));
}

TEST_F(ConnectionCheck, FailuresAnswerFalseWithTheirLogLine)
{
    // Started first so its port accepts connections for the last check; the failures before it
    // need no server.
    nettest::SilentServer silent;
    std::wstring redirect;
    // A null URL and an empty URL are each refused with their own log line, before any request is
    // made.
    EXPECT_FALSE(ProxyCfg::CheckConnection(nullptr, true, 10, redirect));
    EXPECT_TRUE(Logged("szUrl is NULL."));
    EXPECT_FALSE(ProxyCfg::CheckConnection(L"", true, 10, redirect));
    EXPECT_TRUE(Logged("szUrl is empty string."));
    // An ftp URL fails when the URL is split into its parts, before any connection is tried.
    EXPECT_FALSE(Check("ftp://127.0.0.1/", true, 10, redirect));
    EXPECT_TRUE(Logged("WinHttpCrackUrl GetLastError=0x2ee6"));
    // RefusingPort gives a port where nothing listens, so the failure is reported at the send
    // step.
    EXPECT_FALSE(Check("http://127.0.0.1:" + std::to_string(nettest::RefusingPort()) + "/", true, 10, redirect));
    EXPECT_TRUE(Logged("WinHttpSendRequest ERROR_WINHTTP_CANNOT_CONNECT"));
    // Accepted and never answered: the two-second time-out ends the wait.
    EXPECT_FALSE(Check(silent.Origin() + "/", true, 2, redirect));
    EXPECT_TRUE(Logged("WinHttpReceiveResponse GetLastError=0x2ee2"));
}

TEST_F(ConnectionCheck, ASilentServerIsGivenUpAfterOneTimeOutPerCheck)
{
    // Both checks of IsConnectionAvailable wait for the answer once, two seconds each: resolving, connecting
    // and sending end at once and add nothing.
    nettest::SilentServer silent;
    // steady_clock is used so that a change of the wall clock during the wait cannot skew the
    // elapsed time.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(NetCfg::IsConnectionAvailable(Utf8ToWide(silent.Origin() + "/").c_str(), 2));
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Two waits of two seconds give the four-second lower bound; a third wait would already pass
    // the six-second upper bound.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(6000));
}

TEST_F(ConnectionCheck, UrlsWithBlanksReachTheServerAndOddAnswersAreNamedForWhatHappened)
{
    nettest::HttpTestServer server;
    // The blank in the path must reach the server percent-encoded; Requests() holds the request
    // lines the server received, in order.
    EXPECT_TRUE(NetCfg::IsConnectionAvailable(Utf8ToWide(server.Origin() + "/a b").c_str(), 10));
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().front(), "HEAD /a%20b HTTP/1.1");

    // A server that answers what is not HTTP took the request: the answer is what failed.
    nettest::NotHttpServer notHttp;
    std::wstring redirect;
    // The connection and the send succeed, so the failure is logged at receiving the response, and
    // nothing is blamed on the URL's scheme.
    EXPECT_FALSE(Check(notHttp.Origin() + "/", true, 10, redirect));
    EXPECT_TRUE(Logged("WinHttpReceiveResponse GetLastError=0x2f78"));
    EXPECT_FALSE(Logged("ERROR_WINHTTP_UNRECOGNIZED_SCHEME"));
}

TEST_F(ConnectionCheck, SelfSignedHttpsServersCountAsReachable)
{
    // Passing true makes the server speak HTTPS; certificate checks must not make it unreachable,
    // while status codes still decide as over plain HTTP: 404 passes, 503 fails.
    nettest::HttpTestServer tls(true);
    std::wstring redirect;
    EXPECT_TRUE(Check(tls.Origin() + "/200", true, 10, redirect));
    EXPECT_TRUE(Check(tls.Origin() + "/404", false, 10, redirect));
    EXPECT_FALSE(Check(tls.Origin() + "/503", true, 10, redirect));
}

TEST_F(ConnectionCheck, IsConnectionAvailableFollowsOneRedirectByHand)
{
    nettest::HttpTestServer server;
    struct Case {
        std::string path;
        bool expected;
        const char* logged;
    } cases[] = {
        {"/302", true, nullptr},               // the automatic check already reaches /200
        {"/302rel", true, nullptr},
        // More than ten redirects make the automatic check fail; by hand the first redirect is followed and the
        // second redirect answer counts as reachable.
        {"/loopabs", true, "[nFollowed=0x1][bResult=1]"},
        // A relative target cannot be split into host and path, so following it by hand fails.
        {"/loop", false, "WinHttpCrackUrl GetLastError="},
        {"/302to?" + server.Origin() + "/503", false, "[nFollowed=0x1][bResult=0]"},
        {"/503", false, "[nFollowed=0][bResult=0]"},
    };
    // Each case calls IsConnectionAvailable with a ten-second time-out; where a log line is given,
    // it shows how many redirects were followed by hand and the final result.
    for (const Case& c : cases) {
        EXPECT_EQ(NetCfg::IsConnectionAvailable(Utf8ToWide(server.Origin() + c.path).c_str(), 10), c.expected)
            << c.path;
        // A null log line means the case checks only the returned value.
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged)) << c.path;
    }
}

TEST_F(ConnectionCheck, TimeOutsApplyOnlyFromTwoToNinetySeconds)
{
    struct Case {
        int seconds;
        DWORD connect;
        DWORD response;
    } cases[] = {{1, 60000, 90000}, {2, 2000, 2000}, {10, 10000, 10000}, {90, 90000, 90000}, {120, 60000, 90000},
                 {0, 60000, 90000}, {-5, 60000, 90000}};
    for (const Case& c : cases) {
        // A fresh session for each case, so a value set by one case cannot be read back in the
        // next.
        HINTERNET session = WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
        CIECfgHlp::SetHttpTimeouts(session, c.seconds);
        DWORD connect = 0, response = 0, size = sizeof(DWORD);
        WinHttpQueryOption(session, WINHTTP_OPTION_CONNECT_TIMEOUT, &connect, &size);
        // WinHttpQueryOption writes the returned size back into size, so it is reset before the
        // second query.
        size = sizeof(DWORD);
        WinHttpQueryOption(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response, &size);
        EXPECT_EQ(connect, c.connect) << c.seconds;
        EXPECT_EQ(response, c.response) << c.seconds;
        WinHttpCloseHandle(session);
    }
    // A null session must simply be ignored; the test only checks that this call returns.
    CIECfgHlp::SetHttpTimeouts(nullptr, 10); // no session: nothing to do, nothing fails
}

TEST_F(ConnectionCheck, AFixedProxyFromTheUsersSettingsCarriesTheRequest)
{
    nettest::HttpTestServer server;
    nettest::ForwardProxy proxy;
    // SetText and SetDword write the user's proxy settings; ProxyEnable set to 1 turns the fixed
    // ProxyServer on.
    SetText(L"ProxyServer", L"127.0.0.1:" + std::to_wstring(proxy.Port()));
    SetDword(L"ProxyEnable", 1);
    // A .invalid host never resolves, so the check can only succeed if the proxy forwards the
    // request by name.
    std::string url = "http://update.example.invalid:" + std::to_string(server.Port()) + "/200";
    EXPECT_EQ(ProxyFor(url), L"127.0.0.1:" + std::to_wstring(proxy.Port()));
    EXPECT_TRUE(NetCfg::IsConnectionAvailable(Utf8ToWide(url).c_str(), 10));
    ASSERT_EQ(proxy.Relayed().size(), 1u);
    // A forward proxy receives the absolute URL in its request line, so the relayed entry is HEAD
    // followed by the whole URL.
    EXPECT_EQ(proxy.Relayed()[0], "HEAD " + url);
    EXPECT_TRUE(Logged("IE Proxy Server:127.0.0.1:"));
}

TEST_F(ConnectionCheck, APacFileUrlIsCutAtItsQueryAndItsBlanksDecoded)
{
    nettest::HttpTestServer server;
    nettest::ForwardProxy proxy;
    std::string proxyName = "127.0.0.1:" + std::to_string(proxy.Port());
    // The folder name contains a blank, so the configured URL has to encode it.
    auto pac = WritePac("My PAC/proxy.pac", "function FindProxyForURL(url, host) {"
                                            " if (isPlainHostName(host)) return 'DIRECT';"
                                            " return 'PROXY " + proxyName + "; DIRECT'; }");
    // The configured URL spells the blank as %20 and adds a query; the logged strPacCfg shows the
    // file that is actually read, with the blank restored and the query gone.
    std::string folder = m_files.path().string() + "/My%20PAC/proxy.pac";
    SetText(L"AutoConfigURL", Utf8ToWide("file://" + folder + "?version=3"));

    std::string url = "http://update.example.invalid:" + std::to_string(server.Port()) + "/200";
    // The proxy and the fallback after the word PROXY make the named proxy list.
    EXPECT_EQ(ProxyFor(url), Utf8ToWide(proxyName + "; DIRECT"));
    // pac is the real path with its blank, so this log line shows that %20 was decoded and
    // "?version=3" dropped.
    EXPECT_TRUE(Logged("[strPacCfg=file://" + pac.string() + "]"));
    EXPECT_TRUE(Logged("[pszUrlHostName=update.example.invalid]"));
    EXPECT_TRUE(NetCfg::IsConnectionAvailable(Utf8ToWide(url).c_str(), 10));
    EXPECT_EQ(proxy.Relayed().size(), 1u);
    // A plain host name takes the script's DIRECT branch, which gives an empty proxy string.
    EXPECT_EQ(ProxyFor("http://intranet/"), L"");
    // The script is read through a temporary copy, which must be gone once the lookups end.
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(ConnectionCheck, AProxyThatRefusesFallsBackToDirectWhenTheScriptAllowsIt)
{
    nettest::HttpTestServer server;
    // A proxy address where nothing listens, so every request sent through it fails to connect.
    std::string refusing = "127.0.0.1:" + std::to_string(nettest::RefusingPort());
    WritePac("fallback.pac", "function FindProxyForURL(u, h) { return 'PROXY " + refusing + "; DIRECT'; }");
    WritePac("only.pac", "function FindProxyForURL(u, h) { return 'PROXY " + refusing + "'; }");
    std::wstring redirect;
    SetText(L"AutoConfigURL", Utf8ToWide("file://" + (m_files.path() / "fallback.pac").string()));
    // The script's DIRECT fallback lets the check reach the server; only.pac offers no fallback,
    // so the same check fails at the send step.
    EXPECT_TRUE(Check(server.Origin() + "/200", true, 10, redirect));
    SetText(L"AutoConfigURL", Utf8ToWide("file://" + (m_files.path() / "only.pac").string()));
    EXPECT_FALSE(Check(server.Origin() + "/200", true, 10, redirect));
    EXPECT_TRUE(Logged("WinHttpSendRequest ERROR_WINHTTP_CANNOT_CONNECT"));
}

TEST_F(ConnectionCheck, APacScriptAtAnHttpUrlIsAskedThroughWinHttp)
{
    nettest::HttpTestServer server;
    nettest::ForwardProxy proxy;
    // SetFile makes the server serve the script under /file/, the path used in AutoConfigURL
    // below.
    server.SetFile("proxy.pac", "function FindProxyForURL(url, host) {"
                                " if (host == '127.0.0.1') return 'DIRECT';"
                                " return 'PROXY 127.0.0.1:" + std::to_string(proxy.Port()) + "'; }");
    SetText(L"AutoConfigURL", Utf8ToWide(server.Origin() + "/file/proxy.pac"));
    std::string viaProxy = "http://update.example.invalid:" + std::to_string(server.Port()) + "/200";
    EXPECT_EQ(ProxyFor(viaProxy), L"127.0.0.1:" + std::to_wstring(proxy.Port()));
    EXPECT_TRUE(Logged("WINHTTP_ACCESS_TYPE_NAMED_PROXY"));
    EXPECT_TRUE(NetCfg::IsConnectionAvailable(Utf8ToWide(viaProxy).c_str(), 10));
    EXPECT_EQ(proxy.Relayed().size(), 1u);

    // A DIRECT answer for a configured script counts as a failed try, three times; the check then goes on
    // without a named proxy.
    EXPECT_EQ(ProxyFor(server.Origin() + "/200", false), L"");
    // Both the first and the last retry messages must appear, so all three tries are made.
    EXPECT_TRUE(Logged("Remain 0x3 retry chances."));
    EXPECT_TRUE(Logged("Remain 0x1 retry chances."));
    EXPECT_TRUE(Logged("[ProxyInfo.dwAccessType=0x1]"));
    std::wstring redirect;
    // The check still succeeds: it logs the failed proxy lookup and goes on without a named proxy.
    EXPECT_TRUE(Check(server.Origin() + "/200", true, 10, redirect));
    EXPECT_TRUE(Logged("GetProxyString error."));

    // A script URL that the server does not serve; the failed download is logged by its error
    // name.
    SetText(L"AutoConfigURL", Utf8ToWide(server.Origin() + "/file/missing.pac"));
    EXPECT_EQ(ProxyFor(viaProxy, false), L"");
    EXPECT_TRUE(Logged("[WinHttpGetProxyForUrl=ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT]"));
}

TEST_F(ConnectionCheck, AutoDetectionUsesTheDetectedScript)
{
    nettest::HttpTestServer server;
    // wpad.dat is the script that auto-detection is expected to find.
    server.SetFile("wpad.dat", "function FindProxyForURL(u, h) { return 'PROXY detected:3128'; }");
    SetDword(L"AutoDetect", 1);
    // The environment variable points detection at the test server's script; it is removed right
    // after, so later lookups detect nothing.
    setenv("PANEHOST_WPAD_URL", (server.Origin() + "/file/wpad.dat").c_str(), 1);
    EXPECT_EQ(ProxyFor("http://www.example.invalid/"), L"detected:3128");
    unsetenv("PANEHOST_WPAD_URL");
    SetDword(L"AutoDetect", 0);
    // With detection off and no script or fixed proxy set, the lookup succeeds with an empty
    // string, meaning direct.
    EXPECT_EQ(ProxyFor("http://www.example.invalid/"), L""); // nothing configured: direct
    EXPECT_TRUE(Logged("IE Proxy Auto Detect:0"));
    EXPECT_EQ(ProxyFor("", false), L"x"); // refused before the buffer is touched
    EXPECT_TRUE(Logged("szUrl is empty."));
}

TEST_F(ConnectionCheck, BadPacFilesEndInADecisionWithinTheTimeOut)
{
    nettest::HttpTestServer server;
    struct Case {
        const char* name;
        const char* script; // null: no file at all
        const wchar_t* proxy;
        bool reachable;
    } cases[] = {
        {"missing", nullptr, L"", true},
        {"empty", "", L"", true},
        {"not javascript", "<html>PROXY</html>", L"", true},
        {"throws", "function FindProxyForURL(u, h) { throw 'x'; }", L"", true},
        {"non-string", "function FindProxyForURL(u, h) { return 5; }", L"", true},
        {"garbage", "function FindProxyForURL(u, h) { return 'garbage'; }", L"", true},
        {"socks", "function FindProxyForURL(u, h) { return 'SOCKS5'; }", L"", true},
        {"proxy without a name", "function FindProxyForURL(u, h) { return 'PROXY ;'; }", L";", false},
        {"proxy word alone", "function FindProxyForURL(u, h) { return 'PROXY'; }", L"", true},
        {"direct", "function FindProxyForURL(u, h) { return 'direct'; }", L"", true},
        {"loops", "function FindProxyForURL(u, h) { for (;;) {} }", L"", true},
    };
    // Each case writes its script under bad/, except "missing", which leaves no file; all of them
    // use the same AutoConfigURL key.
    for (const Case& c : cases) {
        std::string file = std::string("bad/") + c.name + ".pac";
        if (c.script)
            WritePac(file, c.script);
        SetText(L"AutoConfigURL", Utf8ToWide("file://" + (m_files.path() / file).string()));
        // Every case but one ends with an empty proxy, meaning direct, and a reachable server;
        // "PROXY ;" gives the list ";", which names no host, so that check fails. The endless loop
        // must also end in a decision, or the loop here would hang.
        EXPECT_EQ(ProxyFor(server.Origin() + "/200"), c.proxy) << c.name;
        std::wstring redirect;
        EXPECT_EQ(Check(server.Origin() + "/200", true, 10, redirect), c.reachable) << c.name;
        // Each evaluation removes its temporary copy, failed ones included.
        EXPECT_EQ(TempEntries(), 0u) << c.name;
    }
    // These log lines are checked only after all cases, so each of them needs to appear in just
    // one case.
    EXPECT_TRUE(Logged("URLDownloadToFileA, HRESULT="));
    EXPECT_TRUE(Logged("InternetInitializeAutoProxyDll, GetLastError=0x2f86"));
    EXPECT_TRUE(Logged("InternetGetProxyInfo Function GetLastError=0x5b4"));
    EXPECT_TRUE(Logged("WinHttpOpen GetLastError=0x57"));
}

TEST_F(ConnectionCheck, BasicNetworkCheckFollowsTheConnectedState)
{
    // INTERNET_OPTION_CONNECTED_STATE with a null handle sets the process-wide connected state,
    // which the basic check reads first.
    INTERNET_CONNECTED_INFO offline{INTERNET_STATE_DISCONNECTED_BY_USER, 0};
    ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &offline, sizeof offline));
    EXPECT_FALSE(CWinInetHlp::CheckBasicNetworkConnection());
    EXPECT_TRUE(Logged("Network not available from InternetGetConnectedState"));
    INTERNET_CONNECTED_INFO online{INTERNET_STATE_CONNECTED, 0};
    ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &online, sizeof online));
    // Once connected again, the answer depends on the machine's own network interfaces, so the
    // expected value comes from listing them.
    bool interfaces = os::inet::NetworkInterfaces::AnyConnected(os::inet::NetworkInterfaces::List());
    EXPECT_EQ(CWinInetHlp::CheckBasicNetworkConnection(), interfaces);
}
