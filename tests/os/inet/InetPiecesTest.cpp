// The smaller pieces of the Internet layer: proxy lists, PAC answers, the route table, file URLs and downloads,
// the process-wide WinINet options and the user's proxy settings in the registry.
#include "os/inet/IEProxySettings.h"
#include "os/inet/IpHelper.h"
#include "os/inet/NetworkInterfaces.h"
#include "os/inet/PacProxyLookup.h"
#include "os/inet/ProxyList.h"
#include "os/inet/UrlFetch.h"
#include "os/inet/UrlMon.h"
#include "os/inet/WinHttp.h"
#include "os/inet/WinInet.h"
#include "os/kernel/GlobalMemory.h"
#include "os/registry/Registry.h"

#include "LocalServers.h"
#include "support/HostRootFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace os::inet;

TEST(ProxyList, ParsesEntriesPerSchemeInOrder)
{
    // One row: the list text, the scheme asked for and the route expected for it.
    struct Case {
        const char* list;
        const char* scheme;
        std::vector<std::string> route;
    } cases[] = {
        {"proxy:8080", "http", {"proxy:8080"}},
        {"proxy", "https", {"proxy:80"}},
        {"a:1; b:2  c:3", "http", {"a:1", "b:2", "c:3"}},
        {"PROXY_HOST:1;DIRECT", "http", {"PROXY_HOST:1", ""}},
        {"http=a:1;https=b:2", "https", {"b:2"}},
        {"http=a:1;https=b:2", "http", {"a:1"}},
        {"http://a:1/", "http", {"a:1"}},
        {"socks://s:1080; a:1", "http", {"a:1"}},
        {"a:; :8080; a:x; a:70000; a/b:1", "http", {}},
        {"[::1]:3128", "http", {"[::1]:3128"}},
    };
    // The list text goes into each failure message, so a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(ProxyList::Parse(c.list).For(c.scheme), c.route) << c.list;
}

TEST(ProxyList, BypassListMatchesLocalNamesAndPatterns)
{
    EXPECT_TRUE(HostIsBypassed("intranet", "<local>"));
    EXPECT_FALSE(HostIsBypassed("intranet.corp", "<local>"));
    EXPECT_TRUE(HostIsBypassed("www.Corp.example", "<local>; *.corp.example"));
    EXPECT_TRUE(HostIsBypassed("10.1.2.3", "10.*"));
    EXPECT_FALSE(HostIsBypassed("110.1.2.3", "10.*"));
    EXPECT_FALSE(HostIsBypassed("anything", ""));
}

// InterpretPacAnswer maps the text a proxy script returns to a WinHTTP access type and a proxy
// list. PROXY and HTTPS entries, in any case, keep their host:port in order, joined by ';'. A
// DIRECT after a proxy stays as "DIRECT", and SOCKS5 entries are dropped. When no usable proxy is
// left, as with "PROXY ;", a bare "SOCKS5", unknown text or an empty answer, the result is no
// proxy with an empty list, the same as "DIRECT".
TEST(PacProxyLookup, InterpretsScriptAnswers)
{
    struct Case {
        const char* answer;
        DWORD access;
        const char* proxies;
    } cases[] = {
        {"DIRECT", WINHTTP_ACCESS_TYPE_NO_PROXY, ""},
        {"PROXY a:1", WINHTTP_ACCESS_TYPE_NAMED_PROXY, "a:1"},
        {"PROXY a:1; DIRECT", WINHTTP_ACCESS_TYPE_NAMED_PROXY, "a:1;DIRECT"},
        {"proxy a:1;HTTPS b:2", WINHTTP_ACCESS_TYPE_NAMED_PROXY, "a:1;b:2"},
        {"SOCKS5 s:1; PROXY a:1", WINHTTP_ACCESS_TYPE_NAMED_PROXY, "a:1"},
        {"PROXY ;", WINHTTP_ACCESS_TYPE_NO_PROXY, ""},
        {"SOCKS5", WINHTTP_ACCESS_TYPE_NO_PROXY, ""},
        {"garbage", WINHTTP_ACCESS_TYPE_NO_PROXY, ""},
        {"", WINHTTP_ACCESS_TYPE_NO_PROXY, ""},
    };
    for (const Case& c : cases) {
        PacAnswer answer = InterpretPacAnswer(c.answer);
        EXPECT_EQ(answer.accessType, c.access) << c.answer;
        EXPECT_EQ(answer.proxies, c.proxies) << c.answer;
    }
}

// ParseRouteTable reads text laid out like the kernel's route table: a header row, then
// tab-separated rows of hex fields. The header and the short "broken line" are skipped, which
// leaves two rows.
TEST(IpHelper, ParsesTheKernelsRouteTable)
{
    std::string text = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                       "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                       "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                       "broken line\n";
    auto rows = ParseRouteTable(text);
    ASSERT_EQ(rows.size(), 2u);
    in_addr gateway{rows[0].dwForwardNextHop};
    EXPECT_EQ(rows[0].dwForwardDest, 0u);
    EXPECT_STREQ(inet_ntoa(gateway), "192.168.1.1");
    // Flags 0003 carry the gateway bit (2) that 0001 lacks. A row with it comes out as route type
    // 4, and one without it as type 3.
    EXPECT_EQ(rows[0].dwForwardType, 4u);
    in_addr network{rows[1].dwForwardDest};
    in_addr mask{rows[1].dwForwardMask};
    EXPECT_STREQ(inet_ntoa(network), "192.168.1.0");
    EXPECT_STREQ(inet_ntoa(mask), "255.255.255.0");
    EXPECT_EQ(rows[1].dwForwardType, 3u);
    // The Metric column (100) becomes the first metric; the other metrics are not checked.
    EXPECT_EQ(rows[1].dwForwardMetric1, 100u);

    // The live table: asked for its size first, then read.
    ULONG size = 0;
    // A null buffer with size 0 must fail with ERROR_INSUFFICIENT_BUFFER and set size to the bytes
    // needed, and a buffer of that size must then succeed. This is the host's live table, so only
    // the return codes are checked, not its rows.
    ASSERT_EQ(GetIpForwardTable(nullptr, &size, TRUE), ERROR_INSUFFICIENT_BUFFER);
    std::vector<unsigned char> buffer(size);
    EXPECT_EQ(GetIpForwardTable(reinterpret_cast<PMIB_IPFORWARDTABLE>(buffer.data()), &size, TRUE), ERROR_SUCCESS);
}

// FileUrlPath turns a file URL into a local path, or returns "" when the URL names another host or
// scheme. The scheme matches in any case, and an empty host, "localhost" or an extra slash all
// give the same absolute path. %20 is decoded and a literal blank is kept, while the query and
// fragment are cut off.
TEST(UrlFetch, FileUrlsNameLocalPaths)
{
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {
        {"file:///tmp/a.pac", "/tmp/a.pac"},
        {"file:////tmp/a.pac", "/tmp/a.pac"},
        {"file://localhost/tmp/a.pac", "/tmp/a.pac"},
        {"file:///tmp/My%20Folder/a.pac?x=1", "/tmp/My Folder/a.pac"},
        {"file:///tmp/My Folder/a.pac", "/tmp/My Folder/a.pac"},
        {"FILE:///tmp/a.pac#frag", "/tmp/a.pac"},
        {"file://server/share/a.pac", ""},
        {"http://host/a.pac", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUrlPath(c.url), c.path) << c.url;
}

// URLDownloadToFileA copies a file URL or an HTTP URL into the target and returns S_OK. The source
// sits in a folder whose name has a blank, so the file URL carries that blank unescaped.
TEST(UrlMon, DownloadsFileAndHttpUrlsIntoAFile)
{
    testsupport::TempDir dir;
    auto source = dir.path() / "with blank" / "src.pac";
    std::filesystem::create_directories(source.parent_path());
    std::ofstream(source) << "script";
    nettest::HttpTestServer server;
    server.SetFile("x.pac", "served");
    auto target = (dir.path() / "out.pac").string();
    // Reads the whole target back, so each step is checked by the content it left.
    auto read = [&] {
        std::ifstream in(target);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    EXPECT_EQ(URLDownloadToFileA(nullptr, ("file://" + source.string()).c_str(), target.c_str(), 0, nullptr), S_OK);
    EXPECT_EQ(read(), "script");
    EXPECT_EQ(URLDownloadToFileA(nullptr, (server.Origin() + "/file/x.pac").c_str(), target.c_str(), 0, nullptr), S_OK);
    EXPECT_EQ(read(), "served");
    // A missing local file and an HTTP 404 both give INET_E_RESOURCE_NOT_FOUND, and an unknown
    // scheme gives INET_E_UNKNOWN_PROTOCOL.
    EXPECT_EQ(URLDownloadToFileA(nullptr, ("file://" + (dir.path() / "missing").string()).c_str(), target.c_str(), 0,
                                 nullptr),
              INET_E_RESOURCE_NOT_FOUND);
    EXPECT_EQ(URLDownloadToFileA(nullptr, (server.Origin() + "/file/none").c_str(), target.c_str(), 0, nullptr),
              INET_E_RESOURCE_NOT_FOUND);
    EXPECT_EQ(URLDownloadToFileA(nullptr, "gopher://x/", target.c_str(), 0, nullptr), INET_E_UNKNOWN_PROTOCOL);
    EXPECT_EQ(read(), "served"); // failures leave the target as it was
    // Nothing but the target is left beside it.
    std::set<std::string> entries;
    // After five downloads, two that succeeded and three that failed, only the target and the
    // source's folder may remain; no partial or temporary file may stay.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"out.pac", "with blank"}));
}

// Links named after the target with ".part", ".new" and ".tmp" point at another file. The download
// must still succeed, the linked file must keep its content, and the target must end as a regular
// file with mode 0600.
TEST(UrlMon, ADownloadIsWrittenForItsOwnerAloneAndNeverThroughAPlantedLink)
{
    testsupport::TempDir dir;
    nettest::HttpTestServer server;
    server.SetFile("x.pac", "served");
    const auto target = dir.path() / "out.pac";
    const auto victim = dir.path() / "victim";
    std::ofstream(victim) << "precious";
    // Someone who may write into the folder links the names a download could write through to another file.
    for (const char* suffix : {".part", ".new", ".tmp"})
        std::filesystem::create_symlink(victim, target.string() + suffix);

    ASSERT_EQ(URLDownloadToFileA(nullptr, (server.Origin() + "/file/x.pac").c_str(), target.c_str(), 0, nullptr), S_OK);
    std::ifstream in(victim);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "precious");
    // lstat, not stat, so a target that were itself a link would show as one and fail S_ISREG.
    struct stat status {};
    ASSERT_EQ(lstat(target.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// FetchUrl reads with a 4096-byte limit. A FIFO with no writer, /dev/zero and a directory are all
// refused with ERROR_INVALID_FUNCTION. A file of exactly 4096 bytes is read whole, even when given
// as a bare path with no scheme, while 4097 bytes fails with ERROR_INVALID_DATA.
TEST(UrlFetch, OnlyRegularFilesAreReadAndNeverPastTheLimit)
{
    testsupport::TempDir dir;
    const auto fifo = dir.path() / "script.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto exact = dir.path() / "exact.pac";
    const auto over = dir.path() / "over.pac";
    std::ofstream(exact) << std::string(4096, 'x');
    std::ofstream(over) << std::string(4097, 'x');
    struct Case {
        std::string url;
        bool ok;
        DWORD error;
    } cases[] = {
        {"file://" + fifo.string(), false, ERROR_INVALID_FUNCTION}, // no writer: a reader would wait for ever
        {"file:///dev/zero", false, ERROR_INVALID_FUNCTION},        // never ends
        {"file://" + dir.path().string(), false, ERROR_INVALID_FUNCTION},
        {exact.string(), true, ERROR_SUCCESS},
        {"file://" + over.string(), false, ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        // Each fetch runs on its own thread, so a read that blocks is caught by the 20-second
        // wait.
        auto done = std::async(std::launch::async, [&] { return FetchUrl(c.url, 4096); });
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            std::fprintf(stderr, "%s: still being read\n", c.url.c_str());
            // _Exit ends the process at once. The future from std::async would block in its
            // destructor until the stuck read ended, so any normal return would hang.
            std::_Exit(1);
        }
        FetchResult result = done.get();
        EXPECT_EQ(result.ok, c.ok) << c.url;
        EXPECT_EQ(result.error, c.error) << c.url;
        // Success carries all 4096 bytes, and every failure carries none.
        EXPECT_EQ(result.content.size(), c.ok ? 4096u : 0u) << c.url;
    }
}

// Options set with a null handle apply to the whole process. A DIRECT setting is stored and read
// back with its bypass list. A named proxy with an empty proxy string is refused, and so is any
// non-null handle, with ERROR_INVALID_HANDLE.
TEST(WinInet, ProcessWideProxyAndOfflineState)
{
    INTERNET_PROXY_INFOW direct{INTERNET_OPEN_TYPE_DIRECT, L"", L"<local>"};
    ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_PROXY, &direct, sizeof direct));
    INTERNET_PROXY_INFOW read{};
    DWORD size = sizeof read;
    ASSERT_TRUE(InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, &read, &size));
    EXPECT_EQ(read.dwAccessType, INTERNET_OPEN_TYPE_DIRECT);
    EXPECT_EQ(std::wstring(read.lpszProxyBypass), L"<local>");
    INTERNET_PROXY_INFOW named{INTERNET_OPEN_TYPE_PROXY, L"", nullptr};
    EXPECT_FALSE(InternetSetOptionW(nullptr, INTERNET_OPTION_PROXY, &named, sizeof named));
    int notNull = 0;
    EXPECT_FALSE(InternetSetOptionW(&notNull, INTERNET_OPTION_PROXY, &direct, sizeof direct));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Disconnected-by-user makes InternetGetConnectedState return false with only the offline
    // flag, and the stored state reads back. Connected is set again afterwards because this state
    // is process-wide.
    INTERNET_CONNECTED_INFO offline{INTERNET_STATE_DISCONNECTED_BY_USER, 0};
    ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &offline, sizeof offline));
    DWORD flags = 0;
    EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
    EXPECT_EQ(flags, INTERNET_CONNECTION_OFFLINE);
    INTERNET_CONNECTED_INFO state{};
    size = sizeof state;
    ASSERT_TRUE(InternetQueryOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &state, &size));
    EXPECT_EQ(state.dwConnectedState, INTERNET_STATE_DISCONNECTED_BY_USER);
    INTERNET_CONNECTED_INFO online{INTERNET_STATE_CONNECTED, 0};
    ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &online, sizeof online));
    flags = 0;
    // Online again: the answer now comes from the interfaces, and agrees with them.
    BOOL connected = InternetGetConnectedState(&flags, 0);
    EXPECT_EQ(connected != FALSE, NetworkInterfaces::AnyConnected(NetworkInterfaces::List()));
    // When connected, the flags must include LAN; when not, they must be zero.
    EXPECT_EQ(connected ? (flags & INTERNET_CONNECTION_LAN) != 0 : flags == 0, true);
}

TEST(InterfaceScan, OnlyAnUpRunningAddressedNonLoopbackInterfaceCounts)
{
    // Going by the rows, the flags are up, running, loopback and addressed. lo is left out as
    // loopback, eth0 as down and eth1 for lacking an address, so only eth2 counts. An empty list
    // counts as not connected.
    NetworkInterface lo{"lo", true, true, true, true};
    NetworkInterface down{"eth0", false, false, false, true};
    NetworkInterface bare{"eth1", true, true, false, false};
    NetworkInterface good{"eth2", true, true, false, true};
    EXPECT_FALSE(NetworkInterfaces::AnyConnected({}));
    EXPECT_FALSE(NetworkInterfaces::AnyConnected({lo, down, bare}));
    EXPECT_TRUE(NetworkInterfaces::AnyConnected({lo, good}));
}

class IEProxyConfig : public testsupport::HostRootFixture {};

// It starts with no auto-detect, proxy or script URL set. ProxyServer is reported only while
// ProxyEnable is non-zero, but AutoConfigURL, AutoDetect and ProxyOverride are reported either
// way.
TEST_F(IEProxyConfig, ReadsTheCurrentUsersInternetSettings)
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    ASSERT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&config));
    EXPECT_FALSE(config.fAutoDetect);
    EXPECT_EQ(config.lpszProxy, nullptr);
    EXPECT_EQ(config.lpszAutoConfigUrl, nullptr);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kInternetSettingsKey, &key), ERROR_SUCCESS);
    // The REG_SZ size is in bytes and includes the terminating null.
    auto setText = [&](const wchar_t* name, const std::wstring& text) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    auto setDword = [&](const wchar_t* name, DWORD value) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    setText(L"ProxyServer", L"http=a:80;https=b:443");
    setText(L"ProxyOverride", L"<local>");
    setText(L"AutoConfigURL", L"file:///etc/proxy.pac");
    setDword(L"AutoDetect", 1);
    setDword(L"ProxyEnable", 0);
    ASSERT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&config));
    EXPECT_TRUE(config.fAutoDetect);
    EXPECT_EQ(config.lpszProxy, nullptr); // not enabled
    EXPECT_EQ(std::wstring(config.lpszAutoConfigUrl), L"file:///etc/proxy.pac");
    EXPECT_EQ(std::wstring(config.lpszProxyBypass), L"<local>");
    // Each string returned is allocated for the caller and freed with GlobalFree. lpszProxy is
    // null here, so there is nothing to free for it.
    GlobalFree(config.lpszAutoConfigUrl);
    GlobalFree(config.lpszProxyBypass);

    setDword(L"ProxyEnable", 1);
    ASSERT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&config));
    EXPECT_EQ(std::wstring(config.lpszProxy), L"http=a:80;https=b:443");
    GlobalFree(config.lpszProxy);
    GlobalFree(config.lpszAutoConfigUrl);
    GlobalFree(config.lpszProxyBypass);
    RegCloseKey(key);
}
