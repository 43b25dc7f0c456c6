// Starting the engine: options, configuration files, listeners and option changes.
#include "EngineHarness.h"
#include "os/winsock/Listener.h"
#include "server/HttpOptions.h"
#include "support/LogCapture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace servertest;

namespace {

// Owns a copy of the words and builds a null-terminated char* array over them; argc() counts that
// trailing null too, so three words give argc() == 4, the same way the literal 12 is passed for
// eleven words further down.
struct Argv {
    explicit Argv(std::vector<std::string> words) : m_words(std::move(words))
    {
        // The pointers refer to the strings held in m_words, so m_words must not change after
        // construction or they dangle.
        for (auto& word : m_words)
            m_pointers.push_back(word.data());
        m_pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(m_pointers.size()); }
    char** argv() { return m_pointers.data(); }

    std::vector<std::string> m_words;
    std::vector<char*> m_pointers;
};

// Starts an engine from a word list and stops it on destruction; m_args is declared first, so it
// is built before the constructor body hands its pointers to panehttp_init and is destroyed only
// after panehttp_stop has run.
class Engine {
public:
    explicit Engine(std::vector<std::string> words) : m_args(std::move(words))
    {
        m_context = panehttp_init(m_args.argc(), m_args.argv());
    }
    ~Engine()
    {
        // panehttp_init yields null when startup fails, and only a started context is stopped.
        if (m_context)
            panehttp_stop(m_context);
    }
    panehttp_context* get() const { return m_context; }
    std::string Option(const char* name) const
    {
        const char* value = panehttp_get_option(m_context, name);
        // An unset option comes back as null, mapped to the text "(null)" so the default table can
        // compare every entry as a string.
        return value ? value : "(null)";
    }

private:
    Argv m_args;
    panehttp_context* m_context = nullptr;
};

TEST(HttpContextTest, EveryOptionStartsAtItsDefault)
{
    // Port 0 lets the system choose a free port; the listener test shows the chosen port is
    // nonzero and differs between engines.
    Engine engine({"panehttp", "-ports", "0"});
    ASSERT_NE(engine.get(), nullptr);
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"root", "."}, {"index_files", "index.html,index.htm,index.php,index.cgi"}, {"dir_list", "yes"},
        {"cgi_ext", "cgi,pl,php"}, {"cgi_interp", "(null)"}, {"cgi_env", "(null)"}, {"ssi_ext", "shtml,shtm"},
        {"auth_gpass", "(null)"}, {"auth_PUT", "(null)"}, {"access_log", "(null)"}, {"error_log", "(null)"},
        {"mime_types", "(null)"}, {"ssl_cert", "(null)"}, {"aliases", "(null)"}, {"acl", "(null)"},
        {"cfg_uri", "(null)"}, {"protect", "(null)"}, {"service", "(null)"}, {"systray", "no"}, {"threads", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine.Option(c.name), c.value) << c.name;
    // Only checked for being non-empty, since its exact default is not pinned here.
    EXPECT_FALSE(engine.Option("auth_realm").empty());
    // The 20 cases, auth_realm and ports (given on the command line) make the 22 entries of the
    // option table.
    EXPECT_EQ(server::HttpOptions::Table().size(), 22u);
    // The leading tab is what produces "-root\t\tWeb root directory" in the usage text matched by
    // the exit test.
    EXPECT_EQ(std::string(server::HttpOptions::Spec(server::Option::Root).description), "\tWeb root directory");
}

TEST(HttpContextTest, ListenerTakesAChosenPortOnLoopbackOnly)
{
    Engine first({"panehttp", "-ports", "0"});
    Engine second({"panehttp", "-ports", "0"});
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    ASSERT_EQ(panehttp_listener_count(first.get()), 1u);
    os::winsock::Endpoint a;
    os::winsock::Endpoint b;
    ASSERT_TRUE(panehttp_listener(first.get(), 0)->LocalEndpoint(a));
    ASSERT_TRUE(panehttp_listener(second.get(), 0)->LocalEndpoint(b));
    EXPECT_EQ(a.address, "127.0.0.1");
    EXPECT_GT(a.port, 0);
    EXPECT_NE(a.port, b.port);

    RawClient other(a.port, "127.0.0.2");
    EXPECT_FALSE(other.Connected());
    EXPECT_EQ(other.ConnectError(), ECONNREFUSED);
    RawClient loopback(a.port);
    EXPECT_TRUE(loopback.Connected());
}

TEST(HttpContextTest, ListenerFailuresStopTheEngine)
{
    // Holding this port open makes any engine that asks for it fail to bind.
    os::winsock::Listener taken;
    ASSERT_EQ(taken.Open(0), 0u);
    std::string busy = std::to_string(taken.Port());
    EXPECT_EQ(Engine({"panehttp", "-ports", busy}).get(), nullptr);
    // One listener failing stops the whole engine even though port 0 alone would have bound.
    EXPECT_EQ(Engine({"panehttp", "-ports", "0,"+ busy}).get(), nullptr);
    EXPECT_EQ(Engine({"panehttp", "-ports", "0s"}).get(), nullptr);
    EXPECT_EQ(Engine({"panehttp", "-ports", "http"}).get(), nullptr);
    // A thread count other than 1 is refused at startup, and the running engine likewise refuses
    // "3" later.
    EXPECT_EQ(Engine({"panehttp", "-ports", "0", "-threads", "4"}).get(), nullptr);
    EXPECT_EQ(Engine({"panehttp", "-ports", "0", "-acl", "bogus"}).get(), nullptr);
    // A repeated 0 is allowed and gives two listeners, each on its own chosen port.
    EXPECT_NE(Engine({"panehttp", "-ports", "0,0"}).get(), nullptr);
}

TEST(HttpContextTest, ConfigurationFileIsReadBeforeTheVector)
{
    testsupport::TempDir dir;
    auto conf = dir.path() / "named.conf";
    // Comments, blank lines, a line without a value ("broken") and an unknown option must not stop
    // startup; "ports 0" in the file supplies the port.
    WriteFile(conf, "# a comment\n\nroot /from/file   # trailing comment\ndir_list no\nindex_files a.html\n"
                    "broken\nnonsense_option 1\nports 0\n");
    // The configuration file is the trailing argument without a dash; because the file is read
    // first, the vector's -root wins while the file's other options stay.
    Engine named({"panehttp", "-root", "/from/vector", conf.string()});
    ASSERT_NE(named.get(), nullptr);
    EXPECT_EQ(named.Option("root"), "/from/vector");
    EXPECT_EQ(named.Option("dir_list"), "no");
    EXPECT_EQ(named.Option("index_files"), "a.html");

    // Without a named file, "panehttp.conf" next to the program (or in the current folder) is read.
    WriteFile(dir.path() / "bin" / "panehttp.conf", "ports 0\ncgi_ext exe\n");
    // Only the program path is given, so the panehttp.conf placed in its bin folder is found and
    // its "ports 0" is the only port setting.
    Engine beside({(dir.path() / "bin" / "panehttp").string()});
    ASSERT_NE(beside.get(), nullptr);
    EXPECT_EQ(beside.Option("cgi_ext"), "exe");

    // A named file that cannot be opened is logged and the defaults stay.
    Engine missing({"panehttp", "-ports", "0", (dir.path() / "missing.conf").string()});
    ASSERT_NE(missing.get(), nullptr);
    EXPECT_EQ(missing.Option("cgi_ext"), "cgi,pl,php");
}

TEST(HttpContextTest, ContentServerVectorWithItsNullEntryStarts)
{
    testsupport::TempDir dir;
    std::string root = dir.path().string();
    std::vector<char*> argv = {const_cast<char*>("panehttp"), const_cast<char*>("-ports"), const_cast<char*>("0"),
                               const_cast<char*>("-cgi_ext"), const_cast<char*>("exe"), const_cast<char*>("-root"),
                               root.data(), const_cast<char*>("-dir_list"), const_cast<char*>("no"),
                               const_cast<char*>("-protect"), const_cast<char*>("token"), nullptr};
    // The count 12 includes the trailing null entry after the eleven words.
    panehttp_context* context = panehttp_init(12, argv.data());
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(panehttp_get_option(context, "protect"), "token");
    EXPECT_STREQ(panehttp_get_option(context, "root"), root.c_str());
    panehttp_stop(context);
}

TEST(HttpContextTest, OptionWithoutValuePrintsUsageAndExits)
{
    Argv args({"panehttp", "-ports", "0", "-root"});
    // EXPECT_EXIT runs the call in a child process and matches its stderr: the version line first,
    // then the -root and -threads usage lines in that order.
    EXPECT_EXIT(panehttp_init(args.argc(), args.argv()), ::testing::ExitedWithCode(1),
                "panehttp version 2\\.0(.|\n)*-root\t\tWeb root directory(.|\n)*-threads\tNumber of worker threads");
}

TEST(HttpContextTest, SetOptionAnswersWhetherItTookEffect)
{
    Engine engine({"panehttp", "-ports", "0"});
    ASSERT_NE(engine.get(), nullptr);
    EXPECT_EQ(panehttp_set_option(engine.get(), "cgi_env", "LANG=FR-FR"), 1);
    EXPECT_EQ(engine.Option("cgi_env"), "LANG=FR-FR");
    EXPECT_EQ(panehttp_set_option(engine.get(), "no_such", "1"), 0);
    // Threads cannot change on a running engine: the call returns 0 and the value stays "1".
    EXPECT_EQ(panehttp_set_option(engine.get(), "threads", "3"), 0);
    EXPECT_EQ(engine.Option("threads"), "1");
    // An invalid port list is refused and the existing single listener is kept.
    EXPECT_EQ(panehttp_set_option(engine.get(), "ports", "0s"), 0);
    EXPECT_EQ(panehttp_listener_count(engine.get()), 1u);
    // A valid list replaces the listeners, here with two.
    EXPECT_EQ(panehttp_set_option(engine.get(), "ports", "0,0"), 1);
    EXPECT_EQ(panehttp_listener_count(engine.get()), 2u);
}

TEST(HttpContextTest, AccessListRefusesClients)
{
    testsupport::TempDir dir;
    WriteFile(dir.path() / "a.txt", "a");
    EngineHarness denied({"-root", dir.path().string(), "-acl", "-127.0.0.0/8"});
    ASSERT_TRUE(denied.Started());
    RawClient refused(denied.Port());
    ASSERT_TRUE(refused.Connected());
    refused.Send("GET /a.txt HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(refused.WaitClosed());
    EXPECT_EQ(refused.ReadResponse().status, 0);

    EngineHarness allowed({"-root", dir.path().string(), "-acl", "+127.0.0.1,-10.0.0.0/8"});
    EXPECT_EQ(Fetch(allowed.Port(), "GET /a.txt HTTP/1.1\r\n\r\n").body, "a");
}

TEST(HttpContextTest, LogsGoToTheirFiles)
{
    testsupport::TempDir dir;
    WriteFile(dir.path() / "www" / "a.txt", "a");
    auto access = dir.path() / "access.log";
    auto errors = dir.path() / "error.log";
    // Captures the debug log in its own folder so the records sent there can be inspected after
    // the engine stops.
    testsupport::LogCapture debugLog(dir.path() / "debug");
    ASSERT_TRUE(debugLog.Ready());
    {
        EngineHarness engine({"-root", (dir.path() / "www").string(), "-access_log", access.string(), "-error_log",
                              errors.string(), "-protect", "/=/no/such/passwords"});
        ASSERT_TRUE(engine.Started());
        Fetch(engine.Port(), "GET /a.txt HTTP/1.1\r\nUser-Agent: probe/1\r\n\r\n");
        // An unknown option is logged as an error; the debug log check for "no such option:
        // [no_such]" depends on this call.
        EXPECT_EQ(engine.SetOption("no_such", "1"), 0);
    }
    std::ifstream accessFile(access);
    std::string line;
    ASSERT_TRUE(std::getline(accessFile, line));
    // rfind with position 0 returns 0 only when the line starts with the prefix: client address,
    // then "-" for ident and user, then the timestamp.
    EXPECT_EQ(line.rfind("127.0.0.1 - - [", 0), 0u) << line;
    EXPECT_NE(line.find("] \"GET /a.txt HTTP/1.1\" 401 "), std::string::npos) << line;
    // The user agent is the last quoted field, preceded by "-" for the missing referrer.
    EXPECT_NE(line.find(" - \"probe/1\""), std::string::npos) << line;
    std::ifstream errorFile(errors);
    std::string all((std::istreambuf_iterator<char>(errorFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("[error] [client 127.0.0.1] \"GET /a.txt HTTP/1.1\" check_auth: cannot open /no/such/passwords: "),
              std::string::npos)
        << all;

    // The debug log carries both: errors at level 5, access lines at level 2, under the engine's own tag and
    // the adapter's name as their source.
    EXPECT_TRUE(debugLog.Contains("\"GET /a.txt HTTP/1.1\" check_auth: cannot open /no/such/passwords: ", 5));
    EXPECT_TRUE(debugLog.Contains("no such option: [no_such]", 5));
    EXPECT_TRUE(debugLog.Contains("] \"GET /a.txt HTTP/1.1\" 401 ", 2));
    // Only records about this request are checked for their module and source, since the
    // unknown-option record has no request line.
    for (const auto& record : debugLog.Records()) {
        if (record.text.find("GET /a.txt") == std::string::npos)
            continue;
        EXPECT_EQ(record.module, "panehttp") << record.text;
        EXPECT_EQ(record.sourceFile, "ORSA_CV_DebugLogAdapter") << record.text;
    }
}

} // namespace
