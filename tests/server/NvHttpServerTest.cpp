// The content server: start on its own thread, publish its URL, guard CGI programs with its token, pass the
// page language to CGI programs and stop.
#include "EngineHarness.h"
#include "os/kernel/Text.h"
#include "server/NvHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/syscall.h>
#include <thread>

using namespace servertest;

namespace {

// The longest time-out seen, over `span`, of a thread of this process asleep in poll(2), as the kernel shows
// the sleeping call's arguments. Only the server thread calls poll here (the kernel layer's waits use ppoll),
// and an idle server sleeps in its poll almost all the time. Nothing when the kernel does not show them.
std::optional<long> LongestPollTimeout(std::chrono::milliseconds span)
{
    std::optional<long> longest;
#ifdef SYS_poll
    auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream in(task.path() / "syscall");
            long number = -1;
            std::string fds, count, timeout;
            if (in >> number >> fds >> count >> timeout && number == SYS_poll)
                longest = std::max(longest.value_or(0), std::stol(timeout, nullptr, 16));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
#else
    (void)span;
#endif
    return longest;
}

TEST(NvHttpServerTest, StartsServesWithTheTokenAndStops)
{
    testsupport::TempDir dir;
    auto www = dir.path() / "www";
    std::filesystem::create_directories(www / "cgi");
    std::filesystem::create_directories(www / "empty");
    std::filesystem::copy_file(testsupport::BinaryDir() / "cgi_probe", www / "cgi" / "probe.exe");

    ASSERT_EQ(CNvHttpServer::Initialize(os::kernel::Utf8ToWide(www.string()), L"LANG=EN-US"), ORSA_SUCCESS);
    // The token: a lower-case 8-4-4-4-12 GUID.
    std::string token = os::kernel::WideToUtf8(CNvHttpServer::m_wstrGUID);
    ASSERT_EQ(token.size(), 36u);
    for (std::size_t i = 0; i < token.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_TRUE(dash ? token[i] == '-' : std::isxdigit(static_cast<unsigned char>(token[i])) && !std::isupper(static_cast<unsigned char>(token[i])))
            << token;
    }
    // Once an option change is accepted the engine runs and its URL is published (both under the server lock).
    ASSERT_TRUE(WaitFor([] { return CNvHttpServer::SetEnvironmentVariables(L"LANG=EN-US") == ORSA_SUCCESS; }));
    std::string url = os::kernel::WideToUtf8(CNvHttpServer::m_wstrServerURL);
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    unsigned port = static_cast<unsigned>(std::stoul(url.substr(17)));
    EXPECT_GT(port, 0u);
    EXPECT_LT(port, 65536u);

    std::string request = "GET /cgi/probe.exe?x=1 HTTP/1.1\r\nAuthorization: " + token + "\r\n\r\n";
    Response allowed = Fetch(port, request);
    EXPECT_EQ(allowed.status, 200);
    EXPECT_NE(allowed.body.find("env LANG=EN-US\n"), std::string::npos);
    EXPECT_EQ(Fetch(port, "GET /cgi/probe.exe HTTP/1.1\r\n\r\n").statusLine, "HTTP/1.1 500 Cannot exec CGI");
    EXPECT_EQ(Fetch(port, "GET /empty/ HTTP/1.1\r\n\r\n").status, 403);

    EXPECT_EQ(CNvHttpServer::SetEnvironmentVariables(L"LANG=FR-FR"), ORSA_SUCCESS);
    EXPECT_NE(Fetch(port, request).body.find("env LANG=FR-FR\n"), std::string::npos);

    CNvHttpServer::Uninitialize();
    RawClient after(port);
    EXPECT_FALSE(after.Connected());
    EXPECT_EQ(CNvHttpServer::SetEnvironmentVariables(L"LANG=DE-DE"), ORSA_E_SERVER_NOT_RUNNING);
}

TEST(NvHttpServerTest, WithoutARootServesTheWwwFolderAndStopsWithinOnePoll)
{
    // No installation in this host root, so no user interface folder: the root is "www" in the current folder.
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "host");
    setenv("PANEHOST_ROOT", (dir.path() / "host").c_str(), 1);
    std::filesystem::create_directories(dir.path() / "www" / "cgi");
    std::filesystem::copy_file(testsupport::BinaryDir() / "cgi_probe", dir.path() / "www" / "cgi" / "probe.exe");
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    struct Restore {
        std::filesystem::path folder;
        ~Restore()
        {
            std::filesystem::current_path(folder);
            unsetenv("PANEHOST_ROOT");
        }
    } restore{previous};

    ASSERT_EQ(CNvHttpServer::Initialize(L"", L""), ORSA_SUCCESS);
    ASSERT_TRUE(WaitFor([] { return CNvHttpServer::SetEnvironmentVariables(L"") == ORSA_SUCCESS; }));
    std::string url = os::kernel::WideToUtf8(CNvHttpServer::m_wstrServerURL);
    unsigned port = static_cast<unsigned>(std::stoul(url.substr(17)));
    std::string token = os::kernel::WideToUtf8(CNvHttpServer::m_wstrGUID);
    Response r = Fetch(port, "GET /cgi/probe.exe HTTP/1.1\r\nAuthorization: " + token + "\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("env DOCUMENT_ROOT=www\n"), std::string::npos) << r.body;

    // The server thread waits for connections 200 ms at a time (shorter only while it lingers after work)...
    std::optional<long> poll = LongestPollTimeout(std::chrono::milliseconds(600));
    if (poll) {
        EXPECT_EQ(*poll, 200);
    }

    // ...and stops after the poll under way and one more; a generous bound still tells that apart from polls of
    // a second or more.
    auto start = std::chrono::steady_clock::now();
    CNvHttpServer::Uninitialize();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 1000);
    EXPECT_FALSE(RawClient(port).Connected());
    if (!poll)
        GTEST_SKIP() << "the poll's time-out was not checked: this kernel does not show a sleeping thread's call";
}

} // namespace
