// XMLHttpRequest: requests to the real content server with and without its token, synchronous and
// asynchronous; a closed port and a server that never answers fail with an error the page sees, and the
// page goes on.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/LoopbackListener.h"
#include "support/TempDir.h"
#include "os/kernel/Text.h"
#include "server/NvHttpServer.h"

using namespace browsertest;

namespace {

// Runs the content server over a folder with a CGI program and a page, for one test.
class ContentServer {
public:
    ContentServer()
    {
        auto www = m_dir.path() / "www";
        std::filesystem::create_directories(www / "cgi");
        std::filesystem::copy_file(testsupport::BinaryDir() / "cgi_probe", www / "cgi" / "probe.exe");
        std::ofstream(www / "page.html") << "<html><body><p id=p>served</p><script>var fromServer = 1;</script></body></html>";
        m_started = CNvHttpServer::Initialize(os::kernel::Utf8ToWide(www.string()), L"LANG=EN-US") == ORSA_SUCCESS;
        // The engine runs (and its URL is published) once an option change is accepted.
        m_started = m_started && PumpUntil([] { return CNvHttpServer::SetEnvironmentVariables(L"LANG=EN-US") == ORSA_SUCCESS; });
    }
    ~ContentServer() { CNvHttpServer::Uninitialize(); }
    bool Started() const { return m_started; }
    std::string Url() const { return os::kernel::WideToUtf8(CNvHttpServer::m_wstrServerURL); }
    std::string Token() const { return os::kernel::WideToUtf8(CNvHttpServer::m_wstrGUID); }

private:
    testsupport::TempDir m_dir;
    bool m_started = false;
};

// A loopback port that accepts connections into its backlog and never answers.
using SilentServer = testsupport::LoopbackListener;

TEST(XhrTest, TheContentServerRunsCgiProgramsForRequestsWithItsToken)
{
    ContentServer server;
    ASSERT_TRUE(server.Started());
    PageHarness page;
    ASSERT_TRUE(page.Load(server.Url() + "/page.html"));
    EXPECT_EQ(page.Eval("fromServer + document.getElementById('p').textContent"), "1served");

    // A program URL navigated with the token as an extra request header runs the program; without it the
    // server's refusal is the navigation error.
    PageHarness program;
    ASSERT_EQ(program.host.Navigate(server.Url() + "/cgi/probe.exe?page=1", {"Authorization: " + server.Token()}), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return program.events.completed + program.events.failed > 0; }));
    ASSERT_EQ(program.events.completed, 1);
    EXPECT_EQ(program.Eval("document.body.textContent.indexOf('env QUERY_STRING=page=1') >= 0"), "true");
    EXPECT_FALSE(program.Load(server.Url() + "/cgi/probe.exe"));
    EXPECT_EQ(program.events.navigation.back(), "navigate-error 500");

    // Asynchronous, with the token the page got from the host, through a relative URL.
    page.Eval("var token = '" + server.Token() + "'; var log = [];"
              "function get(path, withToken) {"
              "  var x = new XMLHttpRequest(); x.open('GET', path);"
              "  if (withToken) x.setRequestHeader('Authorization', token);"
              "  x.onreadystatechange = function () { log.push('state' + x.readyState); };"
              "  x.onload = function () { log.push(x.status + ':' + (x.responseText.indexOf('env LANG=EN-US') >= 0)); };"
              "  x.send(); return x; }"
              "get('cgi/probe.exe?q=1', true);");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("log.length") == "2"; }));
    EXPECT_EQ(page.Eval("log.join(' ')"), "state4 200:true");

    page.Eval("log = []; get('/cgi/probe.exe', false);");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("log.length") == "2"; }));
    EXPECT_EQ(page.Eval("log.join(' ')"), "state4 500:false");

    // Synchronous POST: the body reaches the program.
    EXPECT_EQ(page.Eval("var s = new XMLHttpRequest(); s.open('POST', '/cgi/probe.exe', false);"
                        "s.setRequestHeader('Authorization', token); s.send('a=1&b=2');"
                        "s.status + ':' + (s.responseText.indexOf('body a=1&b=2') >= 0) + ':' + s.getResponseHeader('content-type')"),
              "200:true:text/plain");
}

TEST(XhrTest, RequestsThatGetNoAnswerFailAndThePageGoesOn)
{
    SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    page.Eval("var results = [];"
              "function send(url, timeout) {"
              "  var x = new XMLHttpRequest(); x.open('GET', url); x.timeout = timeout;"
              "  x.onload = function () { results.push('load ' + x.status); };"
              "  x.onerror = function () { results.push('error ' + x.status + ' ' + x.readyState); };"
              "  x.send(); }"
              "send('http://127.0.0.1:9/closed', 0);"
              "send('http://127.0.0.1:" + std::to_string(silent.Port()) + "/silent', 300);"
              "setTimeout(function () { results.push('page alive'); }, 10);");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("results.length") == "3"; }));
    std::string results = page.Eval("results.sort().join('|')");
    EXPECT_EQ(results, "error 0 4|error 0 4|page alive");
    // A synchronous request that gets no answer throws where the script can catch it.
    EXPECT_EQ(page.Eval("try { var s = new XMLHttpRequest(); s.open('GET', 'http://127.0.0.1:9/', false); s.send(); 'sent' }"
                        " catch (e) { 'caught ' + s.status }"),
              "caught 0");
    // A request to a local file answers like a server would.
    page.Eval("var f = new XMLHttpRequest(); f.open('GET', 'scripts/first.js'); f.onload = function () { results.push('file ' + f.status); }; f.send();");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("results.length") == "4"; }));
    EXPECT_EQ(page.Eval("results[3]"), "file 200");
}

} // namespace
