// The PAC file path: the resolver callbacks handed to the engine, the host name a script sees, the local path
// made from a file URL, and the evaluation of a file with its temporary copy.
#include "net/FilePAC.h"
#include "net/IECfgHlp.h"
#include "net/JSProxyHelper.h"
#include "os/kernel/LastError.h"

#include "NetTestFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <sys/stat.h>

namespace {

class FilePac : public nettest::NetTestFixture {};

// The host is copied into a writable string for ResolveHostName, and a size of zero passes a null
// buffer; sizeOut goes in as the buffer size and, when the buffer is too small, comes back as the
// size needed.
std::string Resolve(const char* host, DWORD size, DWORD& error, DWORD& sizeOut)
{
    std::string name = host;
    // One extra byte stays zero, so the result can be read as a C string even if the call fills
    // the buffer.
    std::vector<char> buffer(size + 1, '\0');
    sizeOut = size;
    error = CJSProxyHelper::ResolveHostName(name.data(), size ? buffer.data() : nullptr, &sizeOut);
    // An empty string stands for any failure; the caller reads the reason from error.
    return error == ERROR_SUCCESS ? std::string(buffer.data()) : std::string();
}

} // namespace

TEST(JSProxyHelperCallbacks, IsInNetComparesTheMaskedAddress)
{
    struct Case {
        const char* address;
        const char* pattern;
        const char* mask;
        BOOL expected;
    } cases[] = {
        {"10.1.2.3", "10.1.0.0", "255.255.0.0", TRUE},
        {"10.1.2.3", "10.2.0.0", "255.255.0.0", FALSE},
        {"10.1.2.3", "not.a.net", "255.255.0.0", FALSE},
        {"host.name", "10.1.0.0", "255.255.0.0", FALSE},
        {"10.1.2.3", "10.1.2.3", "255.255.255.255", TRUE},
        {"192.168.7.9", "0.0.0.0", "0.0.0.0", TRUE},
    };
    // Both the address and the pattern must be dotted numbers: a host name or a non-numeric
    // pattern gives FALSE, and an all-zero mask matches any address.
    for (const Case& c : cases) {
        // Copied because IsInNet takes writable char pointers.
        std::string a = c.address, p = c.pattern, m = c.mask;
        EXPECT_EQ(CJSProxyHelper::IsInNet(a.data(), p.data(), m.data()), c.expected) << a << " " << p << " " << m;
    }
}

TEST(JSProxyHelperCallbacks, NumericAddressesComeBackUnchangedAndNamesResolve)
{
    DWORD error = 0, size = 0;
    EXPECT_EQ(Resolve("10.9.8.7", 64, error, size), "10.9.8.7");
    EXPECT_EQ(error, ERROR_SUCCESS);
    Resolve("10.9.8.7", 4, error, size);
    EXPECT_EQ(error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 9u); // with its terminator
    // "localhost" is answered by the hosts file, so no name server is asked.
    EXPECT_EQ(Resolve("localhost", 64, error, size), "127.0.0.1");
    std::string localhost = "localhost";
    EXPECT_TRUE(CJSProxyHelper::IsResolvable(localhost.data()));
}

TEST(JSProxyHelperCallbacks, ScriptsSeeTheUrlsHostName)
{
    struct Case {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://www.example.com/a/b", "www.example.com"},
        {"http://www.example.com:8080/a", "www.example.com"},
        {"https://secure.example.com/x", "secure.example.com"},
        {"http://user:pw@host.example/", "host.example"},
        {"http://[2001:db8::1]:80/", "2001:db8::1"},
        {"http://host?q=1", "host"},
        {"plainhost", "plainhost"},
    };
    // Scripts see the host alone: the port, user name and password, IPv6 brackets and query are
    // stripped, and a string without a scheme is returned as it is.
    for (const Case& c : cases)
        EXPECT_EQ(CJSProxyHelper::UrlHostName(c.url), c.host) << c.url;
}

TEST(IECfgHlpPaths, LocalPacPathCutsTheQueryAndDecodesBlanks)
{
    // Blanks before the query are decoded; the query, with its own %20, is dropped entirely.
    EXPECT_EQ(CIECfgHlp::LocalPacPath(L"file:///C:/My%20Folder/a%20b.pac?x=1&y=%20"), L"file:///C:/My Folder/a b.pac");
    // A URL with four slashes and no query or blanks comes back unchanged.
    EXPECT_EQ(CIECfgHlp::LocalPacPath(L"file:////srv/proxy.pac"), L"file:////srv/proxy.pac");
    // A known WinHTTP code is given by name; any other code falls back to a GetLastError text in
    // hexadecimal with a leading blank.
    EXPECT_EQ(CIECfgHlp::WinHttpErrorName(12002), L"ERROR_WINHTTP_TIMEOUT");
    EXPECT_EQ(CIECfgHlp::WinHttpErrorName(5), L" GetLastError=0x5");
}

TEST_F(FilePac, EvaluatesTheFileForTheUrlAndRemovesItsCopy)
{
    // Three branches: loopback addresses go direct, 10.1.x.x uses the inner proxy, and everything
    // else gets the outer proxy with a DIRECT fallback.
    auto pac = WritePac("p.pac", "function FindProxyForURL(url, host) {"
                                 " if (isInNet(dnsResolve(host), '127.0.0.0', '255.0.0.0')) return 'DIRECT';"
                                 " if (isInNet(host, '10.1.0.0', '255.255.0.0')) return 'PROXY inner:1';"
                                 " return 'PROXY outer:2; DIRECT'; }");
    std::string location = "file://" + pac.string();
    struct Case {
        const char* url;
        const char* answer;
    } cases[] = {
        {"http://localhost:81/x", "DIRECT"},
        {"http://10.1.2.3/", "PROXY inner:1"},
        {"http://10.2.2.3/", "PROXY outer:2; DIRECT"},
    };
    for (const Case& c : cases) {
        char output[kFilePacResultChars];
        // Filled with 'x' first, so the expected answer can only match if the call wrote it with
        // its terminator.
        std::memset(output, 'x', sizeof output);
        ASSERT_EQ(GetProxyServerByFilePacA(c.url, location.c_str(), output), 0) << c.url;
        EXPECT_STREQ(output, c.answer);
        // The temporary copy must be gone after each evaluation, not only at the end.
        EXPECT_EQ(TempEntries(), 0u);
    }
    wchar_t wide[kFilePacResultChars];
    // The wide variant gets the same location, widened byte by byte, which works only because the
    // path is ASCII.
    ASSERT_EQ(GetProxyServerByFilePacW(L"http://10.1.9.9/", std::wstring(location.begin(), location.end()).c_str(),
                                       wide),
              0);
    EXPECT_EQ(std::wstring(wide), L"PROXY inner:1");
    EXPECT_TRUE(Logged("autoTempFile.m_szTempFile="));
}

TEST_F(FilePac, FailuresAnswerMinusOneAndLeaveNoTemporaryFile)
{
    char output[kFilePacResultChars];
    EXPECT_EQ(GetProxyServerByFilePacA(nullptr, "file:///x.pac", output), -1);
    EXPECT_EQ(GetProxyServerByFilePacA("http://a/", nullptr, output), -1);
    // Both null-argument calls log the same message.
    EXPECT_TRUE(Logged("Invildated input parameters."));
    EXPECT_EQ(GetProxyServerByFilePacA("http://a/", ("file://" + (m_files.path() / "none.pac").string()).c_str(),
                                       output),
              -1);
    EXPECT_TRUE(Logged("URLDownloadToFileA, HRESULT=0x800c0005"));
    EXPECT_TRUE(Logged("[strUrl=http://a/][strPacCfg=(NULL)]"));
    // A script that returns null is read but fails evaluation; the helper's own set-up and
    // tear-down still report no error.
    auto broken = WritePac("broken.pac", "function FindProxyForURL(u, h) { return null; }");
    EXPECT_EQ(GetProxyServerByFilePacA("http://a/", ("file://" + broken.string()).c_str(), output), -1);
    EXPECT_TRUE(Logged("CJSProxyHelper::GetProxyInfo, GetLastError=0x2f86"));
    EXPECT_TRUE(Logged("[helperJsProxy.m_dwInitializeErrCode=0][helperJsProxy.m_dwDeInitializeErrCode=0]"));
    EXPECT_EQ(TempEntries(), 0u);
    // A null URL together with a null output buffer also gives -1.
    EXPECT_EQ(GetProxyServerByFilePacW(nullptr, L"x", nullptr), -1);
}

TEST_F(FilePac, APacFileThatIsNoRegularFileIsRefusedAtOnce)
{
    const auto fifo = m_files.path() / "proxy.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero is given both as a bare path and as a file URL; the FIFO has no writer.
    const std::string locations[] = {"/dev/zero", "file:///dev/zero", "file://" + fifo.string()};
    for (const std::string& location : locations) {
        // /dev/zero never ends and a FIFO without a writer never begins: read whole, either would hold the check.
        auto done = std::async(std::launch::async, [&] {
            char output[kFilePacResultChars];
            return GetProxyServerByFilePacA("http://x/", location.c_str(), output);
        });
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            std::fprintf(stderr, "%s: still being read\n", location.c_str());
            // _Exit is used because destroying the future of a std::async task still running would
            // block until the task ends.
            std::_Exit(1);
        }
        EXPECT_EQ(done.get(), -1) << location;
        EXPECT_EQ(TempEntries(), 0u) << location;
    }
    // Some refused location must log this download error.
    EXPECT_TRUE(Logged("URLDownloadToFileA, HRESULT=0x800c0008"));
}
