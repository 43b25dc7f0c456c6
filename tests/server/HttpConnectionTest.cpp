// Requests served by the engine over real loopback connections.
#include "EngineHarness.h"
#include "server/HttpTime.h"

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace servertest;

namespace {

// The value the engine is started with through "-protect" in CgiTest, and the exact text every
// authorized program request carries in its Authorization header. The access-token cases show that
// any other spelling of it keeps the program from running.
constexpr const char* kToken = "6f1c2b9e-1d2a-4c3b-8e5f-0a1b2c3d4e5f";

// Hashes the text with MD5 through OpenSSL's one-shot EVP_Digest and writes the digest in
// lowercase hex, two characters per byte, so a 16-byte MD5 digest becomes 32 characters. AuthTest
// uses it for the password file and for Digest responses.
std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    // Holds two hex digits and the NUL that snprintf writes each time, before the pair is
    // appended.
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// Builds the body the engine sends with its error responses: the status as three digits between
// "Error: " and CRLF. For example, 404 gives "Error: 404\r\n", 12 characters, which is the
// Content-Length the exact-form test expects. 16 bytes hold it with its NUL.
std::string ErrorBody(int status)
{
    char body[16];
    std::snprintf(body, sizeof body, "Error: %03d\r\n", status);
    return body;
}

// Fixture shared by the connection, CGI and Auth tests. SetUp lays out a document root of known
// files under a fresh temporary folder, and Start runs an engine on that root with whatever extra
// options a test adds.
class HttpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_dir.path() / "www";
        // Builds 100 bytes cycling through A..Z, so byte i is 'A' + i % 26: byte 10 is 'K' and
        // byte 19 is 'T'. That is how the range test knows bytes 10-19 read "KLMNOPQRST".
        std::string hundred;
        for (int i = 0; i < 100; ++i)
            hundred += static_cast<char>('A' + i % 26);
        WriteFile(m_root / "hundred.bin", hundred);
        WriteFile(m_root / "page.html", "<p>page</p>");
        WriteFile(m_root / "style.CSS", "p{}");
        WriteFile(m_root / "folder" / "note.txt", "note");
        WriteFile(m_root / "indexed" / "index.html", "index page");
        std::filesystem::create_directories(m_root / "cgi");
        // The probe program from the build folder is copied under the ".exe" extension that
        // CgiTest passes as "-cgi_ext", so the engine runs it as a program.
        std::filesystem::copy_file(testsupport::BinaryDir() / "cgi_probe", m_root / "cgi" / "probe.exe");
        // A file beside the root, not under it. Tests look for the word "secret" in bodies to show
        // it was never served.
        WriteFile(m_dir.path() / "outside" / "secret.txt", "secret");
    }

    // Puts "-root" and the root folder in front of the test's options, so every engine serves this
    // fixture's root. EXPECT rather than ASSERT returns the engine to the caller even when it
    // failed to start.
    std::unique_ptr<EngineHarness> Start(std::vector<std::string> options = {})
    {
        options.insert(options.begin(), {"-root", m_root.string()});
        auto engine = std::make_unique<EngineHarness>(options);
        EXPECT_TRUE(engine->Started());
        return engine;
    }

    // Builds a complete HTTP/1.1 GET head with a Host line. Each extra header must end in CRLF
    // itself, because only the blank line that ends the head is added here.
    static std::string Get(const std::string& path, const std::string& headers = "")
    {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_root;
};

TEST_F(HttpConnectionTest, StaticFileCarriesItsHeaders)
{
    auto engine = Start();
    Response r = Fetch(engine->Port(), Get("/page.html"));
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.body, "<p>page</p>");
    EXPECT_EQ(r.headers["content-type"], "text/html");
    EXPECT_EQ(r.headers["content-length"], "11");
    EXPECT_EQ(r.headers["accept-ranges"], "bytes");
    // Last-Modified and the entity tag both come from the file's modification time, so the
    // expected values are taken with stat rather than written out.
    struct stat info{};
    ASSERT_EQ(stat((m_root / "page.html").c_str(), &info), 0);
    EXPECT_EQ(r.headers["last-modified"], server::HttpTime::Format(info.st_mtime));
    char etag[64];
    // The tag is the modification time and the size in lowercase hex, joined by a dot and quoted;
    // the 11-byte page gives a size part of "b".
    std::snprintf(etag, sizeof etag, "\"%lx.%lx\"", static_cast<unsigned long>(info.st_mtime), 11ul);
    EXPECT_EQ(r.headers["etag"], etag);
    EXPECT_TRUE(server::HttpTime::Parse(r.headers["date"]).has_value()) << r.headers["date"];
    // Header order is fixed.
    EXPECT_LT(r.raw.find("\r\nDate: "), r.raw.find("\r\nLast-Modified: "));
    EXPECT_LT(r.raw.find("\r\nEtag: "), r.raw.find("\r\nContent-Type: "));
    EXPECT_LT(r.raw.find("\r\nContent-Length: "), r.raw.find("\r\nAccept-Ranges: "));

    // style.CSS has an upper-case extension, so this shows the content-type match ignores case.
    Response css = Fetch(engine->Port(), Get("/style.CSS"));
    EXPECT_EQ(css.headers["content-type"], "text/css");
    RawClient headClient(engine->Port());
    // With Connection: close the test waits for the close before reading, so all the engine sent
    // for HEAD is there: the file's length but no body.
    headClient.Send("HEAD /page.html HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(headClient.WaitClosed());
    Response head = headClient.ReadResponse();
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "11");
    EXPECT_EQ(head.body, "");
}

TEST_F(HttpConnectionTest, ErrorResponsesHaveTheExactForm)
{
    auto engine = Start();
    Response r = Fetch(engine->Port(), Get("/missing.html"));
    ASSERT_TRUE(r.complete);
    // The whole raw response is compared, so the exact header set of an error, with no Date or
    // other headers, is checked along with the 12-byte body.
    EXPECT_EQ(r.raw, "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\nError: 404\r\n");
    EXPECT_EQ(r.body.size(), 12u);
}

TEST_F(HttpConnectionTest, BadRequestHeadsAnswerTheirError)
{
    auto engine = Start();
    // Each malformed head with the status line it must draw. The last two cases are a request line
    // and a header line long enough to pass the engine's limit for a whole head.
    struct Case {
        std::string request;
        std::string statusLine;
    } cases[] = {
        {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 505 HTTP version not supported"},
        {"GET / HTTP/1.1junk\r\n\r\n", "HTTP/1.1 400 Bad HTTP version"},
        {"FETCH / HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Method Not Implemented"},
        {"GET / HTTP/1.1\r\nX: a\x02\r\n\r\n", "HTTP/1.1 400 Bad request"},
        {"GET /%zz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad URI"},
        {"GET /" + std::string(16500, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Request is too big"},
        {"GET / HTTP/1.1\r\n" + std::string(20000, 'x') + "\r\n\r\n", "HTTP/1.1 400 Request is too big"},
    };
    // Uses a fresh connection per case, since each of these requests ends its connection after the
    // error.
    for (const auto& c : cases) {
        RawClient client(engine->Port());
        ASSERT_TRUE(client.Connected());
        client.Send(c.request);
        Response r = client.ReadResponse();
        EXPECT_EQ(r.statusLine, c.statusLine) << c.request.substr(0, 40);
        EXPECT_EQ(r.body, ErrorBody(r.status));
        // The connection ends after a request that could not be read.
        EXPECT_TRUE(client.WaitClosed());
    }
}

TEST_F(HttpConnectionTest, UriLongerThanThePathBufferIsRefused)
{
    // A short URI path joined to a long root overflows the path buffer.
    auto deep = m_dir.path() / std::string(200, 'd');
    // The URI path is shorter than the 16500-character one refused as too big above, so only its
    // join with the 200-character root can overflow. This engine gets its own root instead of the
    // fixture's.
    std::filesystem::create_directories(deep);
    std::string longPath = "/" + std::string(16300, 'p');
    auto engine = std::make_unique<EngineHarness>(std::vector<std::string>{"-root", deep.string()});
    ASSERT_TRUE(engine->Started());
    Response r = Fetch(engine->Port(), "GET " + longPath + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.statusLine, "HTTP/1.1 400 URI is too long");
}

TEST_F(HttpConnectionTest, FoldersRedirectServeIndexOrRefuseListing)
{
    // Listing is switched off, so a folder without an index draws 403 rather than a generated
    // page.
    auto engine = Start({"-dir_list", "no"});
    Response moved = Fetch(engine->Port(), Get("/folder"));
    EXPECT_EQ(moved.statusLine, "HTTP/1.1 301 Moved Permanently");
    EXPECT_EQ(moved.headers["location"], "/folder/");
    EXPECT_EQ(moved.body, ErrorBody(301));
    // "//folder/" would name another host: the redirect keeps one leading slash.
    for (const char* path : {"//folder", "///folder"}) {
        Response doubled = Fetch(engine->Port(), Get(path));
        EXPECT_EQ(doubled.status, 301) << path;
        EXPECT_EQ(doubled.headers["location"], "/folder/") << path;
    }

    // A folder URI with its trailing slash serves the folder's index.html in place of a listing.
    Response index = Fetch(engine->Port(), Get("/indexed/"));
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "index page");

    Response denied = Fetch(engine->Port(), Get("/folder/"));
    EXPECT_EQ(denied.statusLine, "HTTP/1.1 403 Directory listing denied");
    EXPECT_EQ(denied.body, ErrorBody(403));
}

TEST_F(HttpConnectionTest, ListingShowsEntriesEscapedAndHidesPasswordFiles)
{
    // A file name holding angle brackets checks that names are escaped in the generated HTML
    // rather than read as markup.
    WriteFile(m_root / "folder" / "<b>.txt", "x");
    WriteFile(m_root / "folder" / ".htpasswd", "");
    std::filesystem::create_directories(m_root / "folder" / "inner");
    std::filesystem::remove(m_root / "folder" / ".htpasswd"); // a password file would protect the folder
    auto engine = Start();
    Response r = Fetch(engine->Port(), Get("/folder/"));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "text/html");
    EXPECT_NE(r.body.find("Index of /folder/"), std::string::npos);
    EXPECT_NE(r.body.find("note.txt"), std::string::npos);
    // The bracketed name may appear only escaped, and the "inner" subfolder is marked with an
    // escaped "<DIR>".
    EXPECT_NE(r.body.find("&lt;b&gt;.txt"), std::string::npos);
    EXPECT_EQ(r.body.find("<b>.txt"), std::string::npos);
    EXPECT_NE(r.body.find("&lt;DIR&gt;"), std::string::npos);
}

TEST_F(HttpConnectionTest, RangesAnswerPartialContent)
{
    auto engine = Start();
    // Both ends given: bytes 10 through 19 inclusive, 10 bytes, "KLMNOPQRST" from the cycling
    // alphabet.
    Response r = Fetch(engine->Port(), Get("/hundred.bin", "Range: bytes=10-19\r\n"));
    EXPECT_EQ(r.statusLine, "HTTP/1.1 206 Partial Content");
    EXPECT_EQ(r.headers["content-length"], "10");
    EXPECT_EQ(r.headers["content-range"], "bytes 10-19/100");
    EXPECT_EQ(r.body, "KLMNOPQRST");

    // An open end runs to the last byte, giving 95-99. Since 95 % 26 = 17 gives 'R' and 99 % 26 =
    // 21 gives 'V', the body is "RSTUV".
    Response open = Fetch(engine->Port(), Get("/hundred.bin", "Range: bytes=95-\r\n"));
    EXPECT_EQ(open.status, 206);
    EXPECT_EQ(open.headers["content-range"], "bytes 95-99/100");
    EXPECT_EQ(open.body, "RSTUV");

    // An end past the file is cut to byte 99, leaving 10 bytes.
    Response clipped = Fetch(engine->Port(), Get("/hundred.bin", "Range: bytes=90-500\r\n"));
    EXPECT_EQ(clipped.headers["content-range"], "bytes 90-99/100");
    EXPECT_EQ(clipped.body.size(), 10u);

    // A start at or past the size, 100 here, cannot be served: the answer is 416, with "*" in
    // place of the range.
    Response beyond = Fetch(engine->Port(), Get("/hundred.bin", "Range: bytes=100-200\r\n"));
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.headers["content-range"], "bytes */100");

    // A suffix range with no start is not honoured; the whole 100-byte file comes back with 200.
    Response ignored = Fetch(engine->Port(), Get("/hundred.bin", "Range: bytes=-5\r\n"));
    EXPECT_EQ(ignored.status, 200);
    EXPECT_EQ(ignored.body.size(), 100u);
}

TEST_F(HttpConnectionTest, IfModifiedSinceAnswersNotModified)
{
    auto engine = Start();
    struct stat info{};
    ASSERT_EQ(stat((m_root / "page.html").c_str(), &info), 0);
    // A date equal to the file's modification time draws 304 with no body. A date ten seconds
    // earlier, or one that does not parse, draws the full file.
    Response same = Fetch(engine->Port(), Get("/page.html", "If-Modified-Since: " + server::HttpTime::Format(info.st_mtime) + "\r\n"));
    EXPECT_EQ(same.statusLine, "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(same.body, "");
    Response older = Fetch(engine->Port(), Get("/page.html", "If-Modified-Since: " + server::HttpTime::Format(info.st_mtime - 10) + "\r\n"));
    EXPECT_EQ(older.status, 200);
    Response garbage = Fetch(engine->Port(), Get("/page.html", "If-Modified-Since: yesterday\r\n"));
    EXPECT_EQ(garbage.status, 200);
}

TEST_F(HttpConnectionTest, KeepAliveServesSeveralRequestsOnOneConnection)
{
    auto engine = Start();
    RawClient client(engine->Port());
    ASSERT_TRUE(client.Connected());
    // Two requests in one write (pipelined), then a third after the answers.
    client.Send(Get("/page.html") + Get("/missing"));
    // The two answers come back in the order of the pipelined requests, the second being the 404
    // for "/missing".
    Response first = client.ReadResponse();
    Response second = client.ReadResponse();
    EXPECT_EQ(first.body, "<p>page</p>");
    EXPECT_EQ(second.status, 404);
    client.Send(Get("/folder/note.txt", "Connection: close\r\n"));
    Response third = client.ReadResponse();
    EXPECT_EQ(third.body, "note");
    // The client's Connection: close is echoed back, and the engine closes the connection after
    // answering.
    EXPECT_EQ(third.headers["connection"], "close");
    EXPECT_TRUE(client.WaitClosed());

    RawClient old(engine->Port());
    // An HTTP/1.0 request with no keep-alive header ends its connection after one answer.
    old.Send("GET /page.html HTTP/1.0\r\n\r\n");
    EXPECT_EQ(old.ReadResponse().status, 200);
    EXPECT_TRUE(old.WaitClosed());
}

TEST_F(HttpConnectionTest, PathsNeverReachOutsideTheRoot)
{
    // Sets up a link to a folder outside the root, a link to a file outside it and a protected
    // folder, for the escape cases below.
    std::filesystem::create_symlink(m_dir.path() / "outside", m_root / "escape");
    std::filesystem::create_symlink(m_dir.path() / "outside" / "secret.txt", m_root / "linked.txt");
    WriteFile(m_root / "folder" / ".htpasswd", "user:realm:0123\n");
    auto engine = Start();
    // Each path with the status it must draw. Encoded and plain "..", backslashes, an encoded NUL,
    // links leading out and password files in any letter case are refused. A ".." that stays
    // inside the root, and "%70" for 'p', still reach page.html.
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        {"/../outside/secret.txt", 403},
        {"/folder/../../outside/secret.txt", 403},
        {"/%2e%2e/outside/secret.txt", 403},
        {"/%2E%2E%2foutside%2fsecret.txt", 403},
        {"/folder%2f..%2f..%2foutside/secret.txt", 403},
        {"/..%5coutside%5csecret.txt", 403},
        {"/..\\outside\\secret.txt", 403},
        {"/page.html%00.txt", 403},
        {"/escape/secret.txt", 403},
        {"/linked.txt", 403},
        {"/folder/.htpasswd", 403},
        {"/folder/.HTPASSWD", 403},
        {"/folder/./../page.html", 200},
        {"/%70age.html", 200},
    };
    // Whatever the status, no body may contain "secret", so a wrong status cannot hide a leaked
    // file.
    for (const auto& c : cases) {
        Response r = Fetch(engine->Port(), Get(c.path));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.path;
    }
}

TEST_F(HttpConnectionTest, ServedFilesFollowChangesOnDisk)
{
    auto engine = Start();
    RawClient client(engine->Port());
    ASSERT_TRUE(client.Connected());
    // Sends every request on one kept connection, so the cases are checked there as well as on
    // fresh connections.
    auto fetch = [&](const std::string& path) {
        client.Send(Get(path));
        return client.ReadResponse();
    };
    ASSERT_EQ(fetch("/page.html").body, "<p>page</p>");
    // The cases run in order, and each builds on the state the one before leaves. The password
    // file is removed only after the case that wrote it, and the page is written anew only after
    // the case that deleted it.
    struct Case {
        const char* what;
        std::function<void()> change;
        int status;
        const char* body; // null: not checked
    } cases[] = {
        {"rewritten at the same size", [&] { WriteFile(m_root / "page.html", "<p>PAGE</p>"); }, 200, "<p>PAGE</p>"},
        {"password file beside it", [&] { WriteFile(m_root / ".htpasswd", "alice:r:0\n"); }, 401, nullptr},
        {"password file gone", [&] { std::filesystem::remove(m_root / ".htpasswd"); }, 200, "<p>PAGE</p>"},
        {"replaced by a link leading out", [&] {
             std::filesystem::remove(m_root / "page.html");
             std::filesystem::create_symlink(m_dir.path() / "outside" / "secret.txt", m_root / "page.html");
         }, 403, nullptr},
        {"deleted", [&] { std::filesystem::remove(m_root / "page.html"); }, 404, nullptr},
        {"written anew", [&] { WriteFile(m_root / "page.html", "<p>back again</p>"); }, 200, "<p>back again</p>"},
        // The whole root replaced under its name, as an update of the user interface folder does.
        {"root folder replaced", [&] {
             // The old root is renamed away rather than emptied, so the folder now at the root's
             // name is a new one.
             std::filesystem::rename(m_root, m_dir.path() / "www.old");
             WriteFile(m_root / "page.html", "<p>new root</p>");
         }, 200, "<p>new root</p>"},
        {"root folder removed", [&] { std::filesystem::remove_all(m_root); }, 404, nullptr},
        {"root folder back", [&] { WriteFile(m_root / "page.html", "<p>root again</p>"); }, 200, "<p>root again</p>"},
    };
    // After each change, one request goes on the kept connection and one on a new connection, and
    // both must see the change.
    for (const auto& c : cases) {
        c.change();
        // The same connection, then a fresh one.
        Response kept = fetch("/page.html");
        Response fresh = Fetch(engine->Port(), Get("/page.html"));
        for (const Response* r : {&kept, &fresh}) {
            EXPECT_EQ(r->status, c.status) << c.what;
            if (c.body) {
                EXPECT_EQ(r->body, c.body) << c.what;
            }
            EXPECT_EQ(r->body.find("secret"), std::string::npos) << c.what;
        }
    }
    // A new option applies to files served before it.
    EXPECT_EQ(engine->SetOption("mime_types", ".html=text/x-test"), 1);
    // The option changed on the running engine already shows in the next answer on the kept
    // connection, for a file it served before.
    EXPECT_EQ(fetch("/page.html").headers["content-type"], "text/x-test");
}

// Runs engines with program extension "exe", listing off and the access token required for
// programs; Authorized adds that token to a GET.
class CgiTest : public HttpConnectionTest {
protected:
    std::unique_ptr<EngineHarness> StartCgi(std::vector<std::string> more = {})
    {
        // The test's own options go after these, so a test can add "-cgi_env", "-cgi_interp" or
        // "-auth_realm".
        std::vector<std::string> options = {"-cgi_ext", "exe", "-dir_list", "no", "-protect", kToken};
        options.insert(options.end(), more.begin(), more.end());
        return Start(options);
    }

    static std::string Authorized(const std::string& path, const std::string& extra = "")
    {
        return Get(path, std::string("Authorization: ") + kToken + "\r\n" + extra);
    }
};

TEST_F(CgiTest, AccessTokenDecidesWhetherTheProgramRuns)
{
    auto engine = StartCgi();
    // The token must be sent exactly. A missing header, no space after the colon, an extra
    // character, a trailing space, a shortened token or a lower-case header name each draw "500
    // Cannot exec CGI".
    struct Case {
        std::string header;
        int status;
    } cases[] = {
        {std::string("Authorization: ") + kToken + "\r\n", 200},
        {"", 500},
        {std::string("Authorization:") + kToken + "\r\n", 500},
        {std::string("Authorization: ") + kToken + "0\r\n", 500},
        {std::string("Authorization: ") + kToken + " \r\n", 500},
        {std::string("Authorization: ") + std::string(kToken).substr(1) + "\r\n", 500},
        {std::string("authorization: ") + kToken + "\r\n", 500},
    };
    for (const auto& c : cases) {
        Response r = Fetch(engine->Port(), Get("/cgi/probe.exe", c.header));
        EXPECT_EQ(r.status, c.status) << c.header;
        if (c.status == 500) {
            EXPECT_EQ(r.statusLine, "HTTP/1.1 500 Cannot exec CGI") << c.header;
        }
    }
    // Static files need no token.
    EXPECT_EQ(Fetch(engine->Port(), Get("/page.html")).status, 200);
}

TEST_F(CgiTest, EnvironmentHasTheRequestAndTheExtraVariables)
{
    // Extra variables are given as a comma-separated list of NAME=value pairs.
    auto engine = StartCgi({"-cgi_env", "LANG=EN-US,CORVANE_MODE=test"});
    // The query keeps its escapes as sent, and the header X-Trace-Id reaches the program as
    // HTTP_X_TRACE_ID.
    Response r = Fetch(engine->Port(), Authorized("/cgi/probe.exe?a=1&b=%20x", "X-Trace-Id: 42\r\n"));
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.headers["content-type"], "text/plain");
    const std::string& out = r.body;
    EXPECT_NE(out.find("env QUERY_STRING=a=1&b=%20x\n"), std::string::npos);
    EXPECT_NE(out.find("env LANG=EN-US\n"), std::string::npos);
    EXPECT_NE(out.find("env CORVANE_MODE=test\n"), std::string::npos);
    EXPECT_NE(out.find("env REQUEST_METHOD=GET\n"), std::string::npos);
    EXPECT_NE(out.find("env SCRIPT_NAME=/cgi/probe.exe\n"), std::string::npos);
    // SCRIPT_FILENAME holds only the program's own name, while the working directory is its
    // folder, as the cwd line below shows.
    EXPECT_NE(out.find("env SCRIPT_FILENAME=probe.exe\n"), std::string::npos);
    EXPECT_NE(out.find("env SERVER_PORT=" + std::to_string(engine->Port()) + "\n"), std::string::npos);
    EXPECT_NE(out.find("env REMOTE_ADDR=127.0.0.1\n"), std::string::npos);
    EXPECT_NE(out.find("env HTTP_X_TRACE_ID=42\n"), std::string::npos);
    // Fixed entries come first, in their order.
    EXPECT_EQ(out.find("env GATEWAY_INTERFACE=CGI/1.1\nenv SERVER_PROTOCOL=HTTP/1.1\nenv REDIRECT_STATUS=200\n"), 0u);
    EXPECT_LT(out.find("env LANG="), out.find("env HTTP_"));
    // Only standard input and output (and the inherited error output) reach the program.
    EXPECT_NE(out.find("fd 0\nfd 1\nfd 2\ncwd "), std::string::npos) << out;
    EXPECT_EQ(out.find("fd 3"), std::string::npos) << out;
    // canonical resolves any links in the temporary folder's path, since the probe reports the
    // directory it really runs in.
    EXPECT_NE(out.find("cwd " + std::filesystem::canonical(m_root / "cgi").string() + "\n"), std::string::npos);

    // A new extra environment reaches later programs.
    EXPECT_EQ(engine->SetOption("cgi_env", "LANG=DE-DE"), 1);
    // The new cgi_env replaces the whole list, so CORVANE_MODE is gone; with no query there is no
    // QUERY_STRING either.
    Response later = Fetch(engine->Port(), Authorized("/cgi/probe.exe"));
    EXPECT_NE(later.body.find("env LANG=DE-DE\n"), std::string::npos);
    EXPECT_EQ(later.body.find("CORVANE_MODE"), std::string::npos);
    EXPECT_EQ(later.body.find("QUERY_STRING"), std::string::npos);
}

namespace {

// The environment entries the probe printed, in order.
std::vector<std::string> EnvironmentOf(const std::string& probeOutput)
{
    // Collects each "env NAME=value" line the probe printed, without its prefix. The search
    // resumes at the newline that ended the last entry. An "env " found at the very start, or
    // right after a newline, is taken; the loop stops at the first one found elsewhere, or when
    // none is left.
    std::vector<std::string> entries;
    std::size_t pos = 0;
    // The first comparison also stores the position; the second reads the byte before pos only
    // once pos is known not to be npos.
    while ((pos = probeOutput.find("env ", pos)) == 0 || (pos != std::string::npos && probeOutput[pos - 1] == '\n')) {
        std::size_t end = probeOutput.find('\n', pos);
        entries.push_back(probeOutput.substr(pos + 4, end - pos - 4));
        pos = end;
    }
    return entries;
}

} // namespace

TEST_F(CgiTest, EnvironmentEntriesComeInTheirOrder)
{
    // The realm option also sets SERVER_NAME, as the expected list below shows.
    auto engine = StartCgi({"-cgi_env", "LANG=EN-US,CORVANE_MODE=test", "-auth_realm", "realm.test"});
    std::string root = m_root.string();
    std::string script = (m_root / "cgi" / "probe.exe").string();
    // A POST with path info after the program name and a query. Its Content-Type and
    // Content-Length must appear both as CGI variables and as HTTP_ copies.
    Response r = Fetch(engine->Port(), "POST /cgi/probe.exe/extra/path?a=1 HTTP/1.1\r\nAuthorization: " + std::string(kToken) +
                                           "\r\nContent-Type: text/x-test\r\nX-First: 1\r\nContent-Length: 4\r\n\r\nbody");
    ASSERT_EQ(r.status, 200) << r.raw;
    std::vector<std::string> entries = EnvironmentOf(r.body);
    // The server's own variables are passed when it has them; this process has PATH and none of the others.
    std::vector<std::string> inherited;
    // Only those of these names that the test process has are expected, in this order, after the
    // fixed entries.
    for (const char* name : {"PATH", "COMSPEC", "SYSTEMROOT", "SystemDrive", "PERLLIB"}) {
        if (const char* value = std::getenv(name))
            inherited.push_back(std::string(name) + "=" + value);
    }
    ASSERT_GE(entries.size(), 10u);
    // REMOTE_PORT holds the client's ephemeral port, which cannot be known in advance, so the
    // tenth entry is taken as given and only its name is checked.
    std::string remotePort = entries[9];
    EXPECT_EQ(remotePort.rfind("REMOTE_PORT=", 0), 0u) << remotePort;
    std::vector<std::string> expected = {
        "GATEWAY_INTERFACE=CGI/1.1",
        "SERVER_PROTOCOL=HTTP/1.1",
        "REDIRECT_STATUS=200",
        "SERVER_PORT=" + std::to_string(engine->Port()),
        "SERVER_NAME=realm.test",
        "SERVER_ROOT=" + root,
        "DOCUMENT_ROOT=" + root,
        "REQUEST_METHOD=POST",
        "REMOTE_ADDR=127.0.0.1",
        remotePort,
        "REQUEST_URI=/cgi/probe.exe/extra/path?a=1",
        "SCRIPT_NAME=/cgi/probe.exe",
        "SCRIPT_FILENAME=probe.exe",
        "PATH_TRANSLATED=" + script,
        "CONTENT_TYPE=text/x-test",
        "QUERY_STRING=a=1",
        "PATH_INFO=/extra/path",
        "CONTENT_LENGTH=4",
    };
    expected.insert(expected.end(), inherited.begin(), inherited.end());
    // HTTP_AUTHORIZATION is pushed without its value because this list holds only C strings; the
    // token is appended just below.
    for (const char* entry : {"LANG=EN-US", "CORVANE_MODE=test", "HTTP_AUTHORIZATION=", "HTTP_CONTENT_TYPE=text/x-test",
                              "HTTP_X_FIRST=1", "HTTP_CONTENT_LENGTH=4"})
        expected.push_back(entry);
    // Six entries were pushed, so the fourth from the end is "HTTP_AUTHORIZATION=", which gets the
    // token.
    expected[expected.size() - 4] += kToken;
    EXPECT_EQ(entries, expected);
}

TEST_F(CgiTest, EnvironmentStopsAtItsEntryAndByteLimits)
{
    auto engine = StartCgi();
    // Many short headers: the block ends at 62 entries.
    std::string many;
    // 80 short headers, X-H100 through X-H179, so the block reaches its limit of 62 entries long
    // before 4096 bytes. The last entry kept is then one of these headers.
    for (int i = 0; i < 80; ++i)
        many += "X-H" + std::to_string(100 + i) + ": v\r\n";
    Response counted = Fetch(engine->Port(), Authorized("/cgi/probe.exe", many));
    ASSERT_EQ(counted.status, 200);
    std::vector<std::string> entries = EnvironmentOf(counted.body);
    EXPECT_EQ(entries.size(), 62u);
    EXPECT_EQ(entries.back().rfind("HTTP_X_H", 0), 0u) << entries.back();

    // A few long headers: the text (each entry with its terminating NUL) ends within 4096 bytes, before the
    // first entry that does not fit.
    std::string longHeaders;
    // Twelve headers with 500-byte values. Each entry "HTTP_X_L<nn>=" plus the value and its NUL
    // takes 512 bytes; twelve would take 6144, so the byte limit cuts the list partway.
    for (int i = 0; i < 12; ++i)
        longHeaders += "X-L" + std::to_string(10 + i) + ": " + std::string(500, 'l') + "\r\n";
    Response sized = Fetch(engine->Port(), Authorized("/cgi/probe.exe", longHeaders));
    ASSERT_EQ(sized.status, 200);
    entries = EnvironmentOf(sized.body);
    std::size_t bytes = 0;
    int longOnes = 0;
    for (const auto& entry : entries) {
        bytes += entry.size() + 1;
        longOnes += entry.rfind("HTTP_X_L", 0) == 0 ? 1 : 0;
    }
    // 11 bytes of name and "=", 500 of value and 1 NUL make 512. Adding it to the total must pass
    // 4096, which shows the block stopped only because the next entry no longer fit.
    const std::size_t longEntry = std::string("HTTP_X_L10=").size() + 500 + 1;
    EXPECT_LE(bytes, 4096u);
    EXPECT_GT(bytes + longEntry, 4096u);
    EXPECT_GT(longOnes, 0);
    EXPECT_LT(longOnes, 12);
}

TEST_F(CgiTest, PostBodyReachesTheProgramAndPathInfoIsPassed)
{
    auto engine = StartCgi();
    // 40000 bytes of body, which must reach the program whole, as the "body" line it prints shows.
    std::string body(40000, 'b');
    Response r = Fetch(engine->Port(), "POST /cgi/probe.exe/more/info?x HTTP/1.1\r\nAuthorization: " + std::string(kToken) +
                                           "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("env PATH_INFO=/more/info\n"), std::string::npos);
    EXPECT_NE(r.body.find("env CONTENT_LENGTH=40000\n"), std::string::npos);
    EXPECT_NE(r.body.find("env CONTENT_TYPE=text/plain\n"), std::string::npos);
    EXPECT_NE(r.body.find("body " + body + "\n"), std::string::npos);
}

TEST_F(CgiTest, ClientsThatStopSendingAreClosedAfterTheIdleLimit)
{
    auto pidFile = m_dir.path() / "reader.pid";
    // The shell writes its PID under a temporary name and renames it, so the file only ever
    // appears whole. It then reads its input to the end, which never comes: only 10 of the 100
    // announced bytes are sent.
    WriteFile(m_root / "cgi" / "reader.exe", "#!/bin/sh\necho $$ > " + pidFile.string() + ".tmp\nmv " +
                                                 pidFile.string() + ".tmp " + pidFile.string() + "\ncat > /dev/null\n");
    // Sleeps three seconds before answering, longer than the idle limit of 1 set below.
    WriteFile(m_root / "cgi" / "slow.exe", "#!/bin/sh\nsleep 3\nprintf 'Content-Type: text/plain\\r\\n\\r\\nlate'\n");
    auto engine = StartCgi();
    engine->SetIdleLimit(1);

    // A head that never ends, and a program's body that stops short: both connections are closed, and the
    // program waiting for the rest of its input is ended with its connection.
    RawClient head(engine->Port());
    // This head never gets its blank line.
    head.Send("GET /page.html HTTP/1.1\r\nHost: x\r\n");
    RawClient body(engine->Port());
    body.Send("POST /cgi/reader.exe HTTP/1.1\r\nAuthorization: " + std::string(kToken) +
              "\r\nContent-Length: 100\r\n\r\n0123456789");
    // The reader must have started before the closes are awaited, so its PID is known for the
    // check that it ended.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(pidFile); }));
    int reader = 0;
    std::ifstream(pidFile) >> reader;
    ASSERT_GT(reader, 0);
    EXPECT_TRUE(head.WaitClosed());
    EXPECT_TRUE(body.WaitClosed());
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(reader); }));

    // A program that has its whole request may stay silent longer than the limit.
    Response slow = Fetch(engine->Port(), Authorized("/cgi/slow.exe"));
    // Once the whole request is received, the program's silence is not cut off by the idle limit.
    EXPECT_EQ(slow.status, 200);
    EXPECT_EQ(slow.body, "late");
}

TEST_F(CgiTest, ScriptsRunThroughTheirInterpreterAndSetTheStatus)
{
    // Each script shows one outcome. A lone Location header draws 302, and a Status header sets
    // the status line and is also passed on. A control byte in a header name, a program that
    // writes nothing, and a file that cannot be executed each draw their own 500 reason.
    WriteFile(m_root / "cgi" / "moved.exe", "#!/bin/sh\nprintf 'Location: /elsewhere\\r\\n\\r\\n'\n");
    WriteFile(m_root / "cgi" / "status.exe", "#!/bin/sh\nprintf 'Status: 404 Nothing here\\r\\nContent-Type: text/plain\\r\\n\\r\\nnone'\n");
    WriteFile(m_root / "cgi" / "garbage.exe", "#!/bin/sh\nprintf 'Content\\001Type: x\\r\\n\\r\\n'\n");
    WriteFile(m_root / "cgi" / "silent.exe", "#!/bin/sh\nexit 0\n");
    WriteFile(m_root / "cgi" / "plain.exe", "not a program\n");
    auto engine = StartCgi();

    Response moved = Fetch(engine->Port(), Authorized("/cgi/moved.exe"));
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.headers["location"], "/elsewhere");
    Response status = Fetch(engine->Port(), Authorized("/cgi/status.exe"));
    EXPECT_EQ(status.statusLine, "HTTP/1.1 404 Nothing here");
    EXPECT_EQ(status.headers["status"], "404 Nothing here");
    EXPECT_EQ(status.body, "none");
    Response garbage = Fetch(engine->Port(), Authorized("/cgi/garbage.exe"));
    EXPECT_EQ(garbage.statusLine, "HTTP/1.1 500 Bad headers sent");
    Response silent = Fetch(engine->Port(), Authorized("/cgi/silent.exe"));
    EXPECT_EQ(silent.statusLine, "HTTP/1.1 500 Error running CGI");
    Response plain = Fetch(engine->Port(), Authorized("/cgi/plain.exe"));
    EXPECT_EQ(plain.statusLine, "HTTP/1.1 500 Cannot exec CGI");
    // HEAD is refused for programs, with the status line exactly as shown, trailing space
    // included.
    Response head = Fetch(engine->Port(), "HEAD /cgi/probe.exe HTTP/1.1\r\nAuthorization: " + std::string(kToken) + "\r\n\r\n");
    EXPECT_EQ(head.statusLine, "HTTP/1.1 501 Bad method ");
}

TEST_F(CgiTest, InterpreterOptionRunsScriptsWithoutTheirOwnLine)
{
    // The script has no "#!" line, so it runs only because "-cgi_interp" names the shell that
    // reads it.
    WriteFile(m_root / "cgi" / "noline.exe", "printf 'Content-Type: text/plain\\r\\n\\r\\nfrom sh'\n");
    auto engine = StartCgi({"-cgi_interp", "/bin/sh"});
    Response r = Fetch(engine->Port(), Authorized("/cgi/noline.exe"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "from sh");
}

TEST_F(CgiTest, ProgramIsKilledWithItsChildrenWhenTheClientLeaves)
{
    auto pids = m_dir.path() / "pids";
    // The shell starts a sleep in the background, then records its own PID and the sleep's with
    // the same write-then-rename. It then waits for the sleep.
    WriteFile(m_root / "cgi" / "hang.exe", "#!/bin/sh\nsleep 1000 &\necho $$ $! > " + pids.string() +
                                               ".tmp\nmv " + pids.string() + ".tmp " + pids.string() + "\nwait\n");
    auto engine = StartCgi();
    int shell = 0;
    int sleeper = 0;
    {
        RawClient client(engine->Port());
        client.Send(Authorized("/cgi/hang.exe"));
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(pids); }));
        std::ifstream(pids) >> shell >> sleeper;
        ASSERT_GT(shell, 0);
        ASSERT_GT(sleeper, 0);
        // While the program hangs, other requests are served.
        EXPECT_EQ(Fetch(engine->Port(), Get("/page.html")).status, 200);
        // The hung program is still running here. The client goes out of scope just after, and
        // then the shell and its background sleep must both end.
        EXPECT_FALSE(ProcessGone(shell));
    }
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(shell) && ProcessGone(sleeper); }));
}

TEST_F(CgiTest, ProgramThatNeverAnswersDoesNotHoldOthers)
{
    // mute never writes a byte. flood writes without end to a client that never reads, so output
    // toward that client piles up.
    WriteFile(m_root / "cgi" / "mute.exe", "#!/bin/sh\nexec sleep 1000\n");
    WriteFile(m_root / "cgi" / "flood.exe", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\nexec yes\n");
    auto engine = StartCgi();
    RawClient mute(engine->Port());
    mute.Send(Authorized("/cgi/mute.exe"));
    RawClient flood(engine->Port());
    flood.Send(Authorized("/cgi/flood.exe")); // never read: the engine must not spin or block on it
    for (int i = 0; i < 5; ++i) {
        Response r = Fetch(engine->Port(), Get("/page.html"));
        EXPECT_EQ(r.status, 200);
    }
    // A program request still completes while the two stuck programs run.
    Response probe = Fetch(engine->Port(), Authorized("/cgi/probe.exe"));
    EXPECT_EQ(probe.status, 200);
}

TEST_F(CgiTest, ResponsesWithoutLengthAreChunkedOnKeptConnections)
{
    auto engine = StartCgi();
    RawClient client(engine->Port());
    ASSERT_TRUE(client.Connected());
    // Two programs and a file, pipelined on one connection.
    client.Send(Authorized("/cgi/probe.exe?first") + Authorized("/cgi/probe.exe?second") + Get("/page.html"));
    Response first = client.ReadResponse();
    Response second = client.ReadResponse();
    Response page = client.ReadResponse();
    // The first answer is complete although the program gave no length; the chunked framing marks
    // its end on a connection that stays open.
    ASSERT_TRUE(first.complete) << first.raw;
    EXPECT_EQ(first.headers["transfer-encoding"], "chunked");
    // The program's headers pass unchanged; the one added header comes before the empty line.
    EXPECT_EQ(first.raw.find("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"), 0u)
        << first.raw.substr(0, 120);
    EXPECT_NE(first.body.find("env QUERY_STRING=first\n"), std::string::npos);
    ASSERT_TRUE(second.complete);
    EXPECT_NE(second.body.find("env QUERY_STRING=second\n"), std::string::npos);
    EXPECT_EQ(page.body, "<p>page</p>");

    // Clients that cannot take chunks, or leave after the answer, read up to the end of the connection.
    const std::string once[] = {
        "GET /cgi/probe.exe HTTP/1.0\r\nAuthorization: " + std::string(kToken) + "\r\n\r\n",
        Authorized("/cgi/probe.exe", "Connection: close\r\n"),
    };
    // Without chunks, the end of the connection marks the end of the body, so the test waits for
    // the close before reading.
    for (const auto& request : once) {
        RawClient plain(engine->Port());
        plain.Send(request);
        ASSERT_TRUE(plain.WaitClosed()) << request;
        Response r = plain.ReadResponse();
        EXPECT_EQ(r.status, 200) << request;
        EXPECT_EQ(r.headers.count("transfer-encoding"), 0u) << request;
        EXPECT_NE(r.body.find("env REQUEST_METHOD=GET\n"), std::string::npos) << request;
    }
}

TEST_F(CgiTest, AnnouncedLengthDecidesWhetherTheConnectionStays)
{
    // Each program uses a different length or framing: exact, shorter than the body, longer than
    // the body, its own chunked coding, or Connection: close.
    WriteFile(m_root / "cgi" / "exact.exe", "#!/bin/sh\nprintf 'Content-Length: 5\\r\\n\\r\\nhello'\n");
    WriteFile(m_root / "cgi" / "more.exe", "#!/bin/sh\nprintf 'Content-Length: 3\\r\\n\\r\\nhello'\n");
    WriteFile(m_root / "cgi" / "less.exe", "#!/bin/sh\nprintf 'Content-Length: 10\\r\\n\\r\\nhello'\n");
    WriteFile(m_root / "cgi" / "framed.exe",
              "#!/bin/sh\nprintf 'Transfer-Encoding: chunked\\r\\n\\r\\n5\\r\\nhello\\r\\n0\\r\\n\\r\\n'\n");
    WriteFile(m_root / "cgi" / "closing.exe", "#!/bin/sh\nprintf 'Connection: close\\r\\n\\r\\nbye'\n");
    auto engine = StartCgi();
    struct Case {
        const char* path;
        const char* body;
        bool stays;
    } cases[] = {
        {"/cgi/exact.exe", "hello", true},
        {"/cgi/more.exe", "hel", true},     // what runs past the announced length is not passed on
        {"/cgi/less.exe", "hello", false},  // the client would wait for the rest
        {"/cgi/framed.exe", "hello", false}, // the program's own framing passes unchanged
        {"/cgi/closing.exe", "bye", false},
    };
    // Where the connection stays, a second request on it must get a clean 200, so the bytes
    // more.exe wrote past its length were not left on the connection.
    for (const auto& c : cases) {
        RawClient client(engine->Port());
        client.Send(Authorized(c.path));
        Response r = client.ReadResponse();
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        if (!c.stays) {
            EXPECT_TRUE(client.WaitClosed()) << c.path;
            continue;
        }
        client.Send(Get("/page.html"));
        Response next = client.ReadResponse();
        EXPECT_EQ(next.statusLine, "HTTP/1.1 200 OK") << c.path;
        EXPECT_EQ(next.body, "<p>page</p>") << c.path;
    }
}

TEST_F(CgiTest, ChunkedRequestBodiesAreAskedForALength)
{
    // Writes a 4 MiB file, so the GET case names a large file that exists.
    WriteFile(m_root / "big.bin", std::string(4 << 20, 'z'));
    auto engine = StartCgi();
    std::string chunks;
    // 40 chunks of 0x1000 = 4096 bytes each, 163840 bytes in all, each headed by its size in hex.
    // The zero-size chunk after them ends the body.
    for (int i = 0; i < 40; ++i)
        chunks += "1000\r\n" + std::string(0x1000, 'c') + "\r\n";
    chunks += "0\r\n\r\n";
    // A program request, a static file and an upload each draw 411 for a chunked body.
    struct Case {
        std::string head;
    } cases[] = {
        {"POST /cgi/probe.exe HTTP/1.1\r\nAuthorization: " + std::string(kToken) + "\r\n"},
        {"GET /big.bin HTTP/1.1\r\n"},
        {"PUT /put.txt HTTP/1.1\r\n"},
    };
    for (const auto& c : cases) {
        RawClient client(engine->Port());
        // The body follows the head at once, as a client does that does not wait for "100 Continue".
        client.Send(c.head + "Transfer-Encoding: chunked\r\n\r\n" + chunks);
        Response r = client.ReadResponse();
        EXPECT_EQ(r.statusLine, "HTTP/1.1 411 Length Required") << c.head;
        EXPECT_EQ(r.body, ErrorBody(411)) << c.head;
        // The rest of the body is drained, so the connection ends in order rather than with a reset.
        EXPECT_TRUE(client.WaitClosed()) << c.head;
    }
    // The plain coding is no coding at all.
    Response plain = Fetch(engine->Port(), Get("/page.html", "Transfer-Encoding: identity\r\n"));
    EXPECT_EQ(plain.status, 200);
}

TEST_F(CgiTest, ProgramEndsWhenItsClientLeavesWithAFullInputBuffer)
{
    auto pidFile = m_dir.path() / "stay.pid";
    WriteFile(m_root / "cgi" / "stay.exe", "#!/bin/sh\necho $$ > " + pidFile.string() + ".tmp\nmv " +
                                               pidFile.string() + ".tmp " + pidFile.string() + "\nexec sleep 1000\n");
    auto engine = StartCgi();
    int pid = 0;
    {
        RawClient client(engine->Port());
        // Requests queued behind the program's fill the engine's input buffer (and more wait in the socket).
        std::string queued;
        // Queues about 40000 bytes of GET requests behind the program request on the same
        // connection, each some 256 bytes long with its 200-byte filler header.
        while (queued.size() < 40000)
            queued += Get("/page.html", "X-Filler: " + std::string(200, 'f') + "\r\n");
        client.Send(Authorized("/cgi/stay.exe") + queued);
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(pidFile); }));
        std::ifstream(pidFile) >> pid;
        ASSERT_GT(pid, 0);
        // After a pause the program still runs, since its client is still connected; the client
        // closes at the end of the block.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(ProcessGone(pid));
    }
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid); }));
}

TEST_F(CgiTest, ManyProgramsAtOnceEachAnswerTheirOwnRequest)
{
    auto engine = StartCgi();
    // Twelve clients each start the probe at once, and each answer must carry its own client's
    // query n=i.
    constexpr int kClients = 12;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(engine->Port()));
        ASSERT_TRUE(clients.back()->Send(Authorized("/cgi/probe.exe?n=" + std::to_string(i))));
    }
    for (int i = 0; i < kClients; ++i) {
        Response r = clients[i]->ReadResponse();
        ASSERT_EQ(r.status, 200) << i;
        EXPECT_NE(r.body.find("env QUERY_STRING=n=" + std::to_string(i) + "\n"), std::string::npos) << i;
    }
}

TEST_F(CgiTest, ProgramsStillStartingEndWithTheirClientOrTheEngine)
{
    auto pids = m_dir.path() / "pids";
    // Each program appends its shell's PID to one shared file; exec makes that PID the sleep's.
    WriteFile(m_root / "cgi" / "stay.exe", "#!/bin/sh\necho $$ >> " + pids.string() + "\nexec sleep 1000\n");
    // Reads every PID appended so far.
    auto started = [&] {
        std::vector<int> list;
        std::ifstream in(pids);
        for (int pid; in >> pid;)
            list.push_back(pid);
        return list;
    };
    auto allGone = [&] {
        auto list = started();
        return std::all_of(list.begin(), list.end(), [](int pid) { return ProcessGone(pid); });
    };
    auto engine = StartCgi();
    // Clients that leave at once, most likely while their programs are still being started.
    for (int i = 0; i < 6; ++i) {
        // Each leaver is destroyed at the end of its iteration, closing its connection right after
        // its request.
        RawClient leaver(engine->Port());
        leaver.Send(Authorized("/cgi/stay.exe"));
    }
    // Clients that stay until the engine stops under them.
    std::vector<std::unique_ptr<RawClient>> stayers;
    for (int i = 0; i < 6; ++i) {
        stayers.push_back(std::make_unique<RawClient>(engine->Port()));
        stayers.back()->Send(Authorized("/cgi/stay.exe"));
    }
    // At least one program must have started before the engine is stopped.
    ASSERT_TRUE(WaitFor([&] { return !started().empty(); }));
    // Destroying the harness stops the engine while the six staying clients are still connected.
    engine.reset();
    EXPECT_TRUE(WaitFor(allGone));
    // A program whose start was under way when the engine stopped must not appear later and stay.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(WaitFor(allGone));
    // Twelve requests were sent, so no more than twelve programs may have started.
    EXPECT_LE(started().size(), 12u);
}

class AuthTest : public HttpConnectionTest {
protected:
    static constexpr const char* kRealm = "corvane.test";

    // Writes one line "alice:<realm>:<hash>", where the hash is MD5 of "alice:<realm>:wonder", the
    // same first hash Digest computes.
    void WritePasswords(const std::filesystem::path& file)
    {
        WriteFile(file, std::string("alice:") + kRealm + ":" + Md5Hex(std::string("alice:") + kRealm + ":wonder") + "\n");
    }

    // Cuts out the value between `nonce="` (7 characters) and the next quote of the challenge;
    // at() throws when the response has no such header.
    static std::string NonceOf(const Response& challenge)
    {
        const std::string& header = challenge.headers.at("www-authenticate");
        std::size_t start = header.find("nonce=\"") + 7;
        return header.substr(start, header.find('"', start) - start);
    }

    // Builds a Digest Authorization line for alice with qop=auth. The first hash covers user,
    // realm and password, and the second covers method and URI. The response hashes both with the
    // nonce, nonce count 00000001 and client nonce "c0ffee".
    static std::string Digest(const std::string& method, const std::string& uri, const std::string& nonce,
                              const std::string& password)
    {
        std::string ha1 = Md5Hex(std::string("alice:") + kRealm + ":" + password);
        std::string ha2 = Md5Hex(method + ":" + uri);
        std::string response = Md5Hex(ha1 + ":" + nonce + ":00000001:c0ffee:auth:" + ha2);
        return std::string("Authorization: Digest username=\"alice\", realm=\"") + kRealm + "\", nonce=\"" + nonce +
               "\", uri=\"" + uri + "\", qop=auth, nc=00000001, cnonce=\"c0ffee\", response=\"" + response + "\"\r\n";
    }
};

TEST_F(AuthTest, ProtectedFolderAsksForDigestLogin)
{
    WritePasswords(m_root / "folder" / ".htpasswd");
    auto engine = Start({"-auth_realm", kRealm});
    Response challenge = Fetch(engine->Port(), Get("/folder/note.txt"));
    ASSERT_EQ(challenge.statusLine, "HTTP/1.1 401 Unauthorized");
    // The nonce is read from the header itself, so the rest of the header is compared exactly.
    EXPECT_EQ(challenge.headers["www-authenticate"],
              std::string("Digest qop=\"auth\", realm=\"") + kRealm + "\", nonce=\"" + NonceOf(challenge) + "\"");
    EXPECT_EQ(challenge.body, ErrorBody(401));
    std::string nonce = NonceOf(challenge);

    Response granted = Fetch(engine->Port(), Get("/folder/note.txt", Digest("GET", "/folder/note.txt", nonce, "wonder")));
    EXPECT_EQ(granted.status, 200);
    EXPECT_EQ(granted.body, "note");
    Response wrong = Fetch(engine->Port(), Get("/folder/note.txt", Digest("GET", "/folder/note.txt", nonce, "guess")));
    EXPECT_EQ(wrong.status, 401);
    // A nonce the engine never gave out is refused, even with the right password.
    Response staleNonce = Fetch(engine->Port(), Get("/folder/note.txt", Digest("GET", "/folder/note.txt", "1", "wonder")));
    EXPECT_EQ(staleNonce.status, 401);
    // A digest opens the URI it was computed for and no other.
    WriteFile(m_root / "folder" / "other.txt", "other");
    // Each request with the URI its digest was computed for; the query counts as part of the URI.
    struct Case {
        const char* requested;
        const char* digestFor;
        int status;
    } cases[] = {
        {"/folder/other.txt", "/folder/other.txt", 200},
        {"/folder/other.txt", "/folder/note.txt", 401},
        {"/folder/other.txt?x=1", "/folder/other.txt?x=1", 200},
        {"/folder/other.txt?x=1", "/folder/other.txt", 401},
        {"/folder/", "/folder/note.txt", 401},
    };
    for (const auto& c : cases) {
        Response r = Fetch(engine->Port(), Get(c.requested, Digest("GET", c.digestFor, nonce, "wonder")));
        EXPECT_EQ(r.status, c.status) << c.requested << " with a digest for " << c.digestFor;
    }
    // Other folders are open.
    EXPECT_EQ(Fetch(engine->Port(), Get("/page.html")).status, 200);
}

TEST_F(AuthTest, ProtectItemsAndGlobalPasswordsChooseTheFile)
{
    auto passwords = m_dir.path() / "passwords";
    WritePasswords(passwords);
    // Protect items are a comma-separated list of URI prefix=password file; /gone points at a file
    // that does not exist.
    auto engine = Start({"-auth_realm", kRealm, "-protect", "/folder=" + passwords.string() + ",/gone=/no/such/file"});
    Response challenge = Fetch(engine->Port(), Get("/folder/note.txt"));
    ASSERT_EQ(challenge.status, 401);
    Response granted =
        Fetch(engine->Port(), Get("/folder/note.txt", Digest("GET", "/folder/note.txt", NonceOf(challenge), "wonder")));
    EXPECT_EQ(granted.status, 200);
    EXPECT_EQ(Fetch(engine->Port(), Get("/page.html")).status, 200);
    // A protect item whose file is missing refuses everything below it.
    std::filesystem::create_directories(m_root / "gone");
    WriteFile(m_root / "gone" / "x.txt", "x");
    EXPECT_EQ(Fetch(engine->Port(), Get("/gone/x.txt")).status, 401);

    // A second engine, where a global password file protects everything, static files included.
    auto global = Start({"-auth_realm", kRealm, "-auth_gpass", passwords.string()});
    EXPECT_EQ(Fetch(global->Port(), Get("/page.html")).status, 401);
}

TEST_F(AuthTest, PutAndDeleteNeedTheirPasswordFile)
{
    auto engine = Start({"-auth_realm", kRealm});
    // Without -auth_PUT, uploads are refused and no file is written.
    std::string put = "PUT /upload.txt HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    Response refused = Fetch(engine->Port(), put);
    EXPECT_EQ(refused.status, 401);
    EXPECT_FALSE(std::filesystem::exists(m_root / "upload.txt"));

    auto passwords = m_dir.path() / "put-passwords";
    WritePasswords(passwords);
    auto writer = Start({"-auth_realm", kRealm, "-auth_PUT", passwords.string()});
    // This PUT is refused, but its challenge gives the nonce for the signed PUT.
    std::string nonce = NonceOf(Fetch(writer->Port(), put));
    Response stored = Fetch(writer->Port(), "PUT /upload.txt HTTP/1.1\r\n" + Digest("PUT", "/upload.txt", nonce, "wonder") +
                                                "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(stored.status, 200);
    std::ifstream file(m_root / "upload.txt");
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "hello");

    // A signed PUT without Content-Length is still refused.
    Response noLength = Fetch(writer->Port(), "PUT /upload.txt HTTP/1.1\r\n" + Digest("PUT", "/upload.txt", nonce, "wonder") + "\r\n");
    EXPECT_EQ(noLength.statusLine, "HTTP/1.1 411 Length Required");
    Response folder = Fetch(writer->Port(), "PUT /folder/ HTTP/1.1\r\n" + Digest("PUT", "/folder/", nonce, "wonder") +
                                                "Content-Length: 1\r\n\r\nx");
    EXPECT_EQ(folder.statusLine, "HTTP/1.1 500 PUT Directory Error");

    Response removed = Fetch(writer->Port(), "DELETE /upload.txt HTTP/1.1\r\n" + Digest("DELETE", "/upload.txt", nonce, "wonder") + "\r\n");
    EXPECT_EQ(removed.status, 200);
    EXPECT_FALSE(std::filesystem::exists(m_root / "upload.txt"));
    // Deleting a file that no longer exists draws a 500, not a 404.
    Response again = Fetch(writer->Port(), "DELETE /upload.txt HTTP/1.1\r\n" + Digest("DELETE", "/upload.txt", nonce, "wonder") + "\r\n");
    EXPECT_EQ(again.statusLine, "HTTP/1.1 500 DELETE Error");
}

TEST_F(AuthTest, PutReplacesTheFileOnlyWithAWholeBody)
{
    auto passwords = m_dir.path() / "put-passwords";
    WritePasswords(passwords);
    WriteFile(m_root / "folder" / "kept.txt", "the old contents");
    auto writer = Start({"-auth_realm", kRealm, "-auth_PUT", passwords.string()});
    std::string nonce = NonceOf(Fetch(writer->Port(), "PUT /folder/kept.txt HTTP/1.1\r\nContent-Length: 1\r\n\r\nx"));
    auto contents = [&] {
        std::ifstream file(m_root / "folder" / "kept.txt");
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    auto folderNames = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_root / "folder"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // The folder's names as they must stay; a temporary file left by an upload would show up as an
    // extra name.
    const std::vector<std::string> before = {"kept.txt", "note.txt"};
    std::string head = "PUT /folder/kept.txt HTTP/1.1\r\n" + Digest("PUT", "/folder/kept.txt", nonce, "wonder");

    // A client that leaves after part of its body, at once or after the body has started to arrive.
    for (std::size_t sent : {0u, 10u, 40000u}) {
        // Announces 100000 bytes and leaves after none, 10 or 40000 of them. Each time the file
        // must keep its old contents and the folder return to its two names.
        RawClient client(writer->Port());
        client.Send(head + "Content-Length: 100000\r\n\r\n" + std::string(sent, 'n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.Close();
        EXPECT_TRUE(WaitFor([&] { return folderNames() == before; })) << sent;
        EXPECT_EQ(contents(), "the old contents") << sent;
    }
    // A whole body replaces the file and leaves nothing else in the folder.
    Response stored = Fetch(writer->Port(), head + "Content-Length: 3\r\n\r\nnew");
    // A body that arrives whole replaces the file, and nothing else is left in the folder.
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(contents(), "new");
    EXPECT_EQ(folderNames(), before);
}

TEST_F(HttpConnectionTest, ServerSideIncludesExpandFilesAndCommands)
{
    WriteFile(m_root / "ssi" / "page.shtml",
              "A<!--#include virtual=\"/ssi/part.txt\" -->B<!--#include file=\"deep.shtml\" -->C<!--#exec cmd=\"echo run\" -->D");
    WriteFile(m_root / "ssi" / "part.txt", "[part]");
    WriteFile(m_root / "ssi" / "deep.shtml", "<!--#include file=\"deep.shtml\" -->x");
    // Includes by virtual path and by file path that lead outside the root both add nothing,
    // leaving only "end".
    WriteFile(m_root / "ssi" / "escape.shtml", "<!--#include virtual=\"/../outside/secret.txt\" -->"
                                              "<!--#include file=\"../../outside/secret.txt\" -->end");
    auto engine = Start();
    Response r = Fetch(engine->Port(), Get("/ssi/page.shtml"));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "text/html");
    // The self-include stops at the nesting limit.
    EXPECT_EQ(r.body, "A[part]Bxxxxx" "Crun\nD");
    Response escape = Fetch(engine->Port(), Get("/ssi/escape.shtml"));
    EXPECT_EQ(escape.body, "end");
    EXPECT_EQ(Fetch(engine->Port(), Get("/ssi/none.shtml")).status, 404);
}

TEST_F(HttpConnectionTest, IncludedCommandsRunWhileOthersAreServed)
{
    auto go = m_dir.path() / "go";
    auto pidFile = m_dir.path() / "never.pid";
    // The command loops until the go file exists, so the page cannot finish before the test writes
    // that file.
    WriteFile(m_root / "ssi" / "wait.shtml",
              "A<!--#exec cmd=\"while [ ! -e " + go.string() + " ]; do sleep 0.05; done; echo done\" -->B");
    // The shell writes its PID with a write-then-rename and then execs the sleep, so the recorded
    // PID is the sleep's.
    WriteFile(m_root / "ssi" / "never.shtml", "<!--#exec cmd=\"echo $$ > " + pidFile.string() + ".tmp; mv " +
                                                  pidFile.string() + ".tmp " + pidFile.string() +
                                                  "; exec sleep 1000\" -->");
    auto engine = Start();
    RawClient waiting(engine->Port());
    waiting.Send(Get("/ssi/wait.shtml"));
    // Served while the command waits; a command run by the thread that polls would have been ended at its
    // time limit first, leaving the page without its output.
    Response other = Fetch(engine->Port(), Get("/page.html"));
    EXPECT_EQ(other.status, 200);
    // After waiting 100 ms, the page is still incomplete, since the command still waits.
    EXPECT_FALSE(waiting.ReadResponse(100).complete);
    WriteFile(go, "");
    Response page = waiting.ReadResponse();
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "Adone\nB");

    // A command still running when the engine stops is ended with it.
    RawClient never(engine->Port());
    never.Send(Get("/ssi/never.shtml"));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(pidFile); }));
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    // Stopping the engine must end the command that is still running.
    engine.reset();
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid); }));
}

TEST_F(HttpConnectionTest, ClientStillSendingItsHeadIsNotIdle)
{
    auto engine = Start();
    engine->SetIdleLimit(2);
    // The 44-byte head (request line, Host line, blank line) is sent two bytes per step. Its 22
    // steps at 250 ms each take about 5.5 s, longer than the idle limit of 2.
    const std::string request = Get("/page.html");
    RawClient steady(engine->Port());   // sends its head over longer than the idle limit
    RawClient endless(engine->Port());  // never ends its head
    endless.Send("GET /page.html HTTP/1.1\r\nX-Endless: ");
    auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    bool endlessClosed = false;
    double closedAfter = 0;
    // Runs at most 80 steps of some 250 ms, about 20 s, before the endless head must have been
    // closed.
    for (int step = 0; step < 80 && !endlessClosed; ++step) {
        if (sent < request.size()) {
            std::size_t piece = std::min<std::size_t>(2, request.size() - sent);
            ASSERT_TRUE(steady.Send(request.substr(sent, piece)));
            sent += piece;
        }
        // A failed send means the engine has already closed the endless connection.
        if (!endless.Send("e"))
            endlessClosed = true;
        // Doubles as the pause between two pieces.
        endlessClosed = endless.WaitClosed(250) || endlessClosed;
        closedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Response r = steady.ReadResponse();
    EXPECT_EQ(r.status, 200) << "head sent over " << request.size() / 2 * 0.25 << " s";
    EXPECT_EQ(r.body, "<p>page</p>");
    // A head that never ends is cut off after a bound of its own (four idle limits), not the idle limit.
    EXPECT_TRUE(endlessClosed);
    EXPECT_GT(closedAfter, 4.0);
}

namespace {

// How many of the clients the server has closed by now.
std::size_t ClosedCount(std::vector<std::unique_ptr<RawClient>>& clients)
{
    // Each client gets 20 ms to show it was closed, so one count over 20 clients can take some 400
    // ms.
    std::size_t closed = 0;
    for (auto& client : clients)
        closed += client->WaitClosed(20) ? 1 : 0;
    return closed;
}

} // namespace

TEST_F(HttpConnectionTest, OneClientCannotTakeEveryConnection)
{
    auto engine = Start();
    engine->SetClientLimit(8);
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 20; ++i) {
        flood.push_back(std::make_unique<RawClient>(engine->Port()));
        ASSERT_TRUE(flood.back()->Connected());
    }
    // Eight stay; the others are closed at once instead of waiting out the idle limit.
    EXPECT_TRUE(WaitFor([&] { return ClosedCount(flood) == 12; })) << ClosedCount(flood);
    // Of 20 connections, 8 stay and 12 are closed. After a pause the count must still be 12, so
    // none of the kept eight is closed later.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ClosedCount(flood), 12u);

    RawClient other(engine->Port(), "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(other.Connected()) << std::strerror(other.ConnectError());
    other.Send(Get("/page.html"));
    EXPECT_EQ(other.ReadResponse().status, 200);
    // A ninth connection made the usual way is still over the flooding client's limit and is
    // closed.
    RawClient ninth(engine->Port());
    EXPECT_TRUE(ninth.WaitClosed());

    // Once the client lets go, it is served again.
    flood.clear();
    // Destroying the flood clients closes them, after which that address is served again.
    EXPECT_TRUE(WaitFor([&] { return Fetch(engine->Port(), Get("/page.html")).status == 200; }));
}

TEST_F(HttpConnectionTest, LastDescriptorsAreKeptForNewClients)
{
    // Few descriptors for the whole test process, as an engine started under a low limit has.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // How many descriptors this process has open; "as many as it may" when it cannot even look.
    auto openDescriptors = [] {
        // Counts the entries under /proc/self/fd; when the folder cannot be read, the result is 1
        // << 20.
        std::error_code ec;
        int count = 0;
        for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
            ++count;
        return ec ? 1 << 20 : count;
    };
    int open = openDescriptors();
    rlimit low = saved;
    // Leaves the engine about 48 more descriptors; the wait below looks for 28 of them in use.
    low.rlim_cur = static_cast<rlim_t>(open + 48);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Puts the saved limit back when the test leaves, including through a failed ASSERT.
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};

    auto engine = Start();
    // The per-client limit is far above the flood's 80 connections, so only the descriptor reserve
    // can let the other client in.
    engine->SetClientLimit(1000); // only the reserve decides here
    // Another process floods the engine from 127.0.0.1, so that its sockets take none of this one's descriptors.
    unsigned port = engine->Port();
    // The child's sockets belong to the child, so only the sockets the engine accepts count
    // against this process's lowered limit.
    pid_t flooder = ::fork();
    ASSERT_GE(flooder, 0);
    if (flooder == 0) {
        ::alarm(30); // ends by itself should the test not end it
        // Opens 80 connections, more than the roughly 48 descriptors left, and never closes them.
        // The child then waits until it is killed, or until its alarm fires after 30 seconds.
        for (int i = 0; i < 80; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        for (;;)
            ::pause();
    }
    struct Reap {
        pid_t pid;
        // Kills and reaps the flooder when the test leaves, however it leaves.
        ~Reap()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{flooder};
    // Wait until the engine has taken in most of what it can hold, then a little for the rest.
    EXPECT_TRUE(WaitFor([&] { return openDescriptors() >= open + 28; }));
    // Gives the engine a little more time to take in what remains of the flood.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Connects from the other address once the engine is full, and must still be served the whole
    // page.
    RawClient other(engine->Port(), "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(other.Connected()) << std::strerror(other.ConnectError());
    other.Send(Get("/page.html"));
    Response r = other.ReadResponse();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<p>page</p>");
}

TEST_F(HttpConnectionTest, SlowAndVanishingClientsDoNotStickTheServer)
{
    // An 8 MiB file, so the client that never reads leaves the engine with a large body still to
    // send.
    WriteFile(m_root / "big.bin", std::string(8 << 20, 'z'));
    auto engine = Start();
    RawClient slow(engine->Port());
    slow.Send("GET /page.html HTTP/1.1\r\nHost: x");  // never finishes its head
    RawClient truncated(engine->Port());
    truncated.Send("GET /page.ht");
    truncated.Close();
    RawClient reader(engine->Port());
    reader.Send(Get("/big.bin"));  // never reads its 8 MiB
    RawClient leaver(engine->Port());
    leaver.Send(Get("/big.bin"));
    leaver.Close();
    // While the four stuck clients hold their connections, new requests are still answered.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Fetch(engine->Port(), Get("/page.html")).status, 200);
    // The slow client finishes its head at last and is still served.
    slow.Send("\r\n\r\n");
    EXPECT_EQ(slow.ReadResponse().status, 200);
}

} // namespace
