// The page host's HTTP client follows redirects itself: hop by hop, each offered to the caller's check, within
// a limit, and with credentials kept for the origin they were given for.
#include "os/browser/HttpClient.h"

#include <gtest/gtest.h>

#include <vector>

#include "LocalServers.h"

using os::browser::HttpClient;
using os::browser::ScriptHost;

namespace {

// Builds a request with a ten-second timeout and sends it through HttpClient::Perform; the check
// and the header list default to empty, so most cases below need only a URL.
ScriptHost::HttpReply Get(const std::string& url, const HttpClient::RedirectCheck& check = {},
                          std::vector<std::string> headers = {}, const std::string& method = "GET")
{
    ScriptHost::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    request.timeoutMs = 10000;
    return HttpClient::Perform(request, nullptr, check);
}

} // namespace

TEST(HttpClient, RedirectsAreFollowedHopByHopWithinTheLimit)
{
    nettest::HttpTestServer server;
    const std::string origin = server.Origin();
    struct Case {
        std::string url;
        std::string method;
        int status;
        int transport;
        std::string finalUrl;
    };
    // finalUrl is where the reply ends up; for a refused hop it is the refused target, as in the
    // loop and file: cases. The third case redirects twice before reaching the 404.
    const Case cases[] = {
        {origin + "/302", "GET", 200, 0, origin + "/200"},
        {origin + "/302rel", "GET", 200, 0, origin + "/200"},
        {origin + "/302to?" + origin + "/302to?" + origin + "/404", "GET", 404, 0, origin + "/404"},
        {origin + "/loop", "GET", 0, HttpClient::kRedirectRefused, origin + "/loop"},
        {origin + "/302to?file:///etc/hostname", "GET", 0, HttpClient::kRedirectRefused, "file:///etc/hostname"},
        {origin + "/302nolocation", "GET", 302, 0, origin + "/302nolocation"},
        // Only GET follows.
        {origin + "/302", "POST", 302, 0, origin + "/302"},
    };
    // SCOPED_TRACE tags each failure with its method and URL, since two cases share the same URL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.url);
        ScriptHost::HttpReply reply = Get(c.url, {}, {}, c.method);
        EXPECT_EQ(reply.status, c.status) << reply.error;
        EXPECT_EQ(reply.transport, c.transport);
        EXPECT_EQ(reply.url, c.finalUrl);
    }
}

TEST(HttpClient, EachHopIsOfferedToTheCheckAndARefusedOneIsNeverRequested)
{
    nettest::HttpTestServer own;
    nettest::HttpTestServer other;
    std::vector<std::string> offered;
    // Records each offered URL and accepts only URLs under own's origin; the trailing slash in the
    // prefix test stops another origin that merely begins with the same text from passing.
    auto ownOnly = [&](const std::string& url) {
        offered.push_back(url);
        return url.rfind(own.Origin() + "/", 0) == 0;
    };
    // The first hop stays on own and is accepted; the second points at other and is refused, so
    // the reply carries no status and no body.
    ScriptHost::HttpReply reply = Get(own.Origin() + "/302to?" + own.Origin() + "/302to?" + other.Origin() + "/200", ownOnly);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.transport, HttpClient::kRedirectRefused);
    EXPECT_TRUE(reply.body.empty());
    // The starting URL is never offered; only redirect targets are, in the order they are reached.
    EXPECT_EQ(offered, (std::vector<std::string>{own.Origin() + "/302to?" + other.Origin() + "/200", other.Origin() + "/200"}));
    // other received no request at all, so a refused hop is turned down before it is fetched.
    EXPECT_TRUE(other.Requests().empty());

    offered.clear();
    // A single accepted hop offers one URL and ends at the 200 page.
    reply = Get(own.Origin() + "/302", ownOnly);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(offered, std::vector<std::string>{own.Origin() + "/200"});
}

TEST(HttpClient, CredentialsStayWithTheOriginTheyWereGivenFor)
{
    nettest::HttpTestServer own;
    nettest::HttpTestServer other;
    // Authorization and Cookie are the credentials here; X-Page is an ordinary header that must
    // survive every hop.
    const std::vector<std::string> headers = {"Authorization: secret-token", "Cookie: id=1", "X-Page: kept"};
    // The /headers page writes the headers it received into its body, which the searches below
    // inspect.
    ScriptHost::HttpReply same = Get(own.Origin() + "/302to?" + own.Origin() + "/headers", {}, headers);
    ASSERT_EQ(same.status, 200);
    EXPECT_NE(same.body.find("Authorization: secret-token"), std::string::npos) << same.body;
    EXPECT_NE(same.body.find("Cookie: id=1"), std::string::npos);

    // Once a redirect leaves the origin they do not follow, not even back to it.
    ScriptHost::HttpReply away = Get(own.Origin() + "/302to?" + other.Origin() + "/headers", {}, headers);
    ASSERT_EQ(away.status, 200);
    EXPECT_EQ(away.body.find("secret-token"), std::string::npos) << away.body;
    EXPECT_EQ(away.body.find("Cookie"), std::string::npos);
    EXPECT_NE(away.body.find("X-Page: kept"), std::string::npos);
    // Three hops go from own to other and back to own, yet the credentials are still absent at the
    // end.
    ScriptHost::HttpReply back =
        Get(own.Origin() + "/302to?" + other.Origin() + "/302to?" + own.Origin() + "/headers", {}, headers);
    ASSERT_EQ(back.status, 200);
    EXPECT_EQ(back.body.find("secret-token"), std::string::npos) << back.body;
}
