// jsproxy.so as its callers use it: loaded by name, initialised with a script file and a callback table,
// asked for one URL, de-initialised.
#include "os/jsproxy/AutoProxy.h"
#include "os/kernel/GlobalMemory.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"

#include "FakeResolver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sys/stat.h>

namespace {

// Loads the library for each test and looks up its four exports, which the tests call through the
// public pointers.
class JsProxyLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryExW(L"jsproxy.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(m_module, nullptr);
        init = reinterpret_cast<pfnInternetInitializeAutoProxyDll>(
            GetProcAddress(m_module, "InternetInitializeAutoProxyDll"));
        deinit = reinterpret_cast<pfnInternetDeInitializeAutoProxyDll>(
            GetProcAddress(m_module, "InternetDeInitializeAutoProxyDll"));
        get = reinterpret_cast<pfnInternetGetProxyInfo>(GetProcAddress(m_module, "InternetGetProxyInfo"));
        limit = reinterpret_cast<pfnJsProxySetScriptTimeLimit>(GetProcAddress(m_module, "JsProxySetScriptTimeLimit"));
        // A missing export fails SetUp here, and TearDown then calls only the pointers that were
        // found.
        ASSERT_TRUE(init && deinit && get && limit);
    }
    void TearDown() override
    {
        // Runs after every test, even one that failed an assertion. It drops any script still
        // loaded and passes 0 to the time-limit setter before the module is freed.
        if (deinit)
            deinit(nullptr, 0);
        if (limit)
            limit(0);
        if (m_module)
            FreeLibrary(m_module);
    }

    HMODULE Module() const { return m_module; }
    const std::filesystem::path& Folder() const { return m_dir.path(); }

    std::string WriteScript(const std::string& text)
    {
        // Every call writes the same proxy.pac, so within a test a later script replaces an
        // earlier one.
        auto path = (m_dir.path() / "proxy.pac").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path) << text;
        return path;
    }

    // The answer for a URL, or "error <code>".
    std::string Ask(const std::string& url, const std::string& host)
    {
        LPSTR answer = nullptr;
        DWORD length = 0;
        // The export takes the host as a writable pointer, so url and host are copied into local
        // strings first.
        std::string u = url;
        std::string h = host;
        // On failure the reason is read from the calling thread's last error.
        if (!get(u.c_str(), static_cast<DWORD>(u.size()), h.data(), static_cast<DWORD>(h.size()), &answer, &length))
            return "error " + std::to_string(GetLastError());
        std::string text(answer);
        // The returned length counts the terminating NUL, for example 7 for "DIRECT".
        EXPECT_EQ(length, text.size() + 1);
        // The answer belongs to the caller, which frees it with GlobalFree.
        GlobalFree(answer);
        return text;
    }

    pfnInternetInitializeAutoProxyDll init = nullptr;
    pfnInternetDeInitializeAutoProxyDll deinit = nullptr;
    pfnInternetGetProxyInfo get = nullptr;
    pfnJsProxySetScriptTimeLimit limit = nullptr;

private:
    HMODULE m_module = nullptr;
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(JsProxyLibrary, EvaluatesTheScriptFileWithTheCallersResolver)
{
    auto path = WriteScript(R"(function FindProxyForURL(url, host) {
        if (isInNet(host, "10.1.0.0", "255.255.0.0")) return "DIRECT";
        return "PROXY proxy.corp:8080; DIRECT";
    })");
    // This is a local copy of the fake table, and init receives its address.
    AutoProxyHelperFunctions callbacks = *jsproxytest::FakeResolver();
    ASSERT_TRUE(init(0, path.data(), nullptr, &callbacks, nullptr));
    EXPECT_EQ(Ask("http://intranet.corp/", "intranet.corp"), "DIRECT");
    EXPECT_EQ(Ask("http://web.example/", "web.example"), "PROXY proxy.corp:8080; DIRECT");
    ASSERT_TRUE(deinit(nullptr, 0));
    // After de-initialisation the library no longer answers and reports
    // ERROR_INTERNET_INTERNAL_ERROR.
    EXPECT_EQ(Ask("http://web.example/", "web.example"), "error " + std::to_string(ERROR_INTERNET_INTERNAL_ERROR));
}

TEST_F(JsProxyLibrary, ReportsBadScriptsMissingFilesAndTimeOutsAsErrors)
{
    AutoProxyHelperFunctions callbacks = *jsproxytest::FakeResolver();
    std::string missing = "/nonexistent/proxy.pac";
    EXPECT_FALSE(init(0, missing.data(), nullptr, &callbacks, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    auto bad = WriteScript("this is not javascript");
    EXPECT_FALSE(init(0, bad.data(), nullptr, &callbacks, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT);

    // Sets the script time limit for the looping script below; TearDown passes 0 afterwards.
    limit(300);
    auto looping = WriteScript("function FindProxyForURL(u, h) { if (h == 'x') for (;;) {} return 5; }");
    ASSERT_TRUE(init(0, looping.data(), nullptr, &callbacks, nullptr));
    // Host "x" never leaves the loop and is cut off by the limit. Host "y" gets 5, a number, which
    // is reported as a bad script rather than returned as an answer.
    EXPECT_EQ(Ask("http://x/", "x"), "error " + std::to_string(ERROR_TIMEOUT));
    EXPECT_EQ(Ask("http://y/", "y"), "error " + std::to_string(ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT));
}

TEST_F(JsProxyLibrary, TakesTheScriptFromABufferWhenOneIsGiven)
{
    std::string script = "function FindProxyForURL(u, h) { return 'PROXY ' + h + ':1'; }";
    // The buffer length counts the terminating NUL.
    AUTO_PROXY_SCRIPT_BUFFER buffer{sizeof(AUTO_PROXY_SCRIPT_BUFFER), script.data(),
                                    static_cast<DWORD>(script.size() + 1)};
    // There is no file and no callback table, so the script comes from the buffer alone.
    ASSERT_TRUE(init(0, nullptr, nullptr, nullptr, &buffer));
    EXPECT_EQ(Ask("http://h/", "h"), "PROXY h:1");
}

TEST_F(JsProxyLibrary, AScriptThatThrowsFromItsGlobalsFailsTheCallAndTheProcessGoesOn)
{
    AutoProxyHelperFunctions callbacks = *jsproxytest::FakeResolver();
    auto always = WriteScript(
        "Object.defineProperty(this, 'FindProxyForURL', { get: function () { throw new Error('boom'); } });");
    // The getter throws the first time FindProxyForURL is read, which happens during init, so init
    // fails.
    EXPECT_FALSE(init(0, always.data(), nullptr, &callbacks, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT);

    auto second = WriteScript("var n = 0; Object.defineProperty(this, 'FindProxyForURL', { get: function () {"
                              " if (n++) throw new Error('boom'); return function () { return 'DIRECT'; }; } });");
    // n++ yields 0 on the first read, so init finds a function. Every later read throws, and that
    // fails the query.
    ASSERT_TRUE(init(0, second.data(), nullptr, &callbacks, nullptr));
    EXPECT_EQ(Ask("http://web.example/", "web.example"), "error " + std::to_string(ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT));

    // The one-shot evaluation behind WinHttpGetProxyForUrl takes the same path.
    auto evaluate = reinterpret_cast<pfnJsProxyEvaluate>(GetProcAddress(Module(), "JsProxyEvaluate"));
    ASSERT_NE(evaluate, nullptr);
    std::string script = "var n = 0; Object.defineProperty(this, 'FindProxyForURL', { get: function () {"
                         " if (n++) throw new Error('boom'); return function () { return 'DIRECT'; }; } });";
    LPSTR answer = nullptr;
    // JsProxyEvaluate gets the same script without any init. It must fail with the bad-script code
    // and leave answer null.
    EXPECT_EQ(evaluate(script.c_str(), static_cast<DWORD>(script.size()), "http://web.example/", "web.example",
                       &callbacks, &answer),
              ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT);
    EXPECT_EQ(answer, nullptr);
}

TEST_F(JsProxyLibrary, OnlyARegularScriptFileOfBoundedSizeIsRead)
{
    AutoProxyHelperFunctions callbacks = *jsproxytest::FakeResolver();
    const std::string fifo = (Folder() / "proxy.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The text is the function plus kMaxPacScriptSize filler characters, so the file is larger
    // than kMaxPacScriptSize.
    std::string large = "function FindProxyForURL(u, h) { return 'DIRECT'; } //" + std::string(kMaxPacScriptSize, 'x');
    const std::string tooLarge = WriteScript(large);
    struct Case {
        std::string path;
    } cases[] = {{fifo}, {"/dev/zero"}, {Folder().string()}, {tooLarge}};
    for (Case& c : cases) {
        // A FIFO without a writer would block a reader that waits for one; /dev/zero never ends.
        auto done = std::async(std::launch::async, [&] {
            BOOL loaded = init(0, c.path.data(), nullptr, &callbacks, nullptr);
            return std::make_pair(loaded, GetLastError()); // the last error is the calling thread's
        });
        // A reader stuck on one of these cannot be stopped, and the future's destructor would wait
        // for it. So a hang ends the whole program with a message naming the path.
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            std::fprintf(stderr, "%s: the script file is still being read\n", c.path.c_str());
            std::_Exit(1);
        }
        auto [loaded, error] = done.get();
        EXPECT_FALSE(loaded) << c.path;
        // Each refusal must be reported as a bad script, not as a missing file or a read error.
        EXPECT_EQ(error, ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT) << c.path;
    }
}
