// Whole-process tests of pages in windows: the real paneHost, started by dockkeeper in a fresh host root whose
// UI folder holds the test's own pages. The pages prove what they saw through their console output and the
// `window.external` calls they make, both of which reach the debug log; they close their windows themselves,
// and paneHost then ends on its own.

#include "DebugLog.h"
#include "diag/LogRecord.h"
#include "ProgramRun.h"

#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/LoopbackListener.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

using e2e::DebugLog;
using e2e::ProgramRun;

namespace {

// The levels records are written at.
using diag::kTrace;
using diag::kError;

std::string OpenCommand(const std::string& name, const std::string& uri, const std::string& userData)
{
    return "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name +
           "\",\"ID_DATA_UIFRMWRK_URI\":\"" + uri + "\",\"ID_DATA_UIFRMWRK_USERDATA\":" + userData + "}}";
}

std::string CallbackCommand(const std::string& name, const std::string& userData)
{
    return "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name +
           "\",\"ID_DATA_UIFRMWRK_URI\":\"/cb\",\"ID_DATA_UIFRMWRK_USERDATA\":" + userData +
           ",\"ID_DATA_UIFRMWRK_MODE\":[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"]}}";
}

std::string Console(const std::string& text)
{
    return "console: " + text;
}

std::string EventScript(const std::string& name, const std::string& json)
{
    return "[wstrScript.c_str()=OnCorvaneEvent(\"" + name + "\"," + json + ");]";
}

// The page of the first test: it reports its start-up data, and when the session agent's data arrives as
// "CV_NAVIGATE" it reports that too (with the types the two arguments have), names its window after it and
// closes the window.
constexpr const char* kNavigatePage = R"html(<!DOCTYPE html>
<html><head><script>
function OnCorvaneEvent(name, data) {
    if (name !== "CV_NAVIGATE")
        return 1;
    console.log("navigate " + typeof name + " " + typeof data + " " + JSON.stringify(data));
    window.external.extSetTaskBarName("seen " + data.n);
    window.external.EXTCLOSE();
    return 1;
}
window.onload = function () {
    console.log("loaded with " + window.external.extPeekUserdata());
};
</script></head><body><p>page</p></body></html>
)html";

// The opener of the second test opens a popup as soon as it has loaded and closes its own window once the
// popup's second post has arrived.
constexpr const char* kOpenerPage = R"html(<!DOCTYPE html>
<html><head><script>
var seen = [];
function OnCorvaneEvent(name, data) {
    if (name !== "CV_CHILD_POSTDATA")
        return 1;
    seen.push(data.seq);
    console.log("opener got " + seen.join(","));
    if (seen.length === 2)
        window.external.extClose();
    return 1;
}
window.onload = function () {
    window.external.extOpenNewPage("/t/popup.html", "{\"q\":\"x\"}");
};
</script></head><body><p>opener</p></body></html>
)html";

// The popup posts twice in a row, then once more with text that is not JSON (which must not reach the
// opener), and closes itself.
constexpr const char* kPopupPage = R"html(<!DOCTYPE html>
<html><head><script>
function OnCorvaneEvent(name, data) {
    return 0;
}
window.onload = function () {
    console.log("popup data " + window.external.extPeekUserdata());
    var first = window.external.extPostDataToParentWindow("{\"seq\":1}");
    var second = window.external.extPostDataToParentWindow("{\"seq\":2}");
    var bad = window.external.extPostDataToParentWindow("{seq:3");
    console.log("popup posted " + (first >>> 0).toString(16) + " " + (second >>> 0).toString(16) + " " +
                (bad >>> 0).toString(16));
    window.external.extClose();
};
</script></head><body><p>popup</p></body></html>
)html";

class PageWindowE2E : public testsupport::HostRootFixture {
protected:
    testsupport::PlatformLibraries Platform() const override { return testsupport::PlatformLibraries::FromBuild; }

    void SetUp() override
    {
        HostRootFixture::SetUp();
        m_log = std::make_unique<DebugLog>(Layout().DebugFolder());
    }

    void WritePage(const std::string& relative, const char* text)
    {
        std::filesystem::path file = Layout().WebFolder() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    std::unique_ptr<ProgramRun> StartDockKeeper()
    {
        auto run = std::make_unique<ProgramRun>("dockkeeper", std::vector<std::string>{});
        EXPECT_TRUE(run->Started());
        m_paneHostPid = e2e::PaneHostPidOf(run->WaitForLine("paneHost started pid="));
        EXPECT_GT(m_paneHostPid, 0);
        return run;
    }

    void Send(ProgramRun& dockKeeper, const std::string& command, int ackNumber)
    {
        dockKeeper.WriteLine(command);
        EXPECT_EQ(dockKeeper.WaitForLine("ack"), "ack " + std::to_string(ackNumber)) << command;
    }

    // paneHost has ended by itself (nobody asked it to close anything): the last window went, the read loop
    // stopped taking commands and the process stopped in its usual order, with exit code 0.
    void ExpectEndedByItself(ProgramRun& dockKeeper, int commands)
    {
        ASSERT_GT(m_paneHostPid, 0);
        ASSERT_TRUE(e2e::WaitForProcessEnd(m_paneHostPid));
        dockKeeper.CloseInput();
        EXPECT_EQ(dockKeeper.WaitForLine("paneHost "), "paneHost exited code=0");
        EXPECT_EQ(dockKeeper.WaitForLine("commands="),
                  "commands=" + std::to_string(commands) + " acks=" + std::to_string(commands));
        EXPECT_EQ(dockKeeper.Wait(), 0);
        EXPECT_FALSE(m_log->Contains("close request from the console"));
        long countedDown = m_log->Find("UI threads counts down to zero. Set hNoThreadEvent.", -1, kTrace);
        ASSERT_GE(countedDown, 0);
        long gaveUp = m_log->Find("thread manager refuses to process any command, so gives up reading from pipe.",
                                  -1, kTrace);
        EXPECT_GE(gaveUp, 0);
        EXPECT_GT(m_log->Find("<== CPaneShellApp::ExitInstance", -1, kTrace), countedDown);
    }

    // The thread ids ("tid=" of the record lines) of the records holding `part`.
    std::set<std::string> ThreadsLogging(const std::string& part) const
    {
        std::set<std::string> threads;
        for (const auto& entry : std::filesystem::directory_iterator(Layout().DebugFolder())) {
            std::ifstream in(entry.path(), std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                std::size_t tid = line.find(" tid=");
                if (tid != std::string::npos && line.find(part) != std::string::npos)
                    threads.insert(line.substr(tid + 5, line.find(' ', tid + 5) - tid - 5));
            }
        }
        return threads;
    }

    std::unique_ptr<DebugLog> m_log;
    int m_paneHostPid = 0;
};

} // namespace

TEST_F(PageWindowE2E, PageRunsReceivesTheSecondCommandsDataAndClosesItsWindowAndPaneHostEnds)
{
    WritePage("t/page.html", kNavigatePage);
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "/t/page.html", "{\"start\":1}"), 1);
    // The page ran its script with its start-up data.
    ASSERT_TRUE(m_log->WaitFor(Console("loaded with {\"start\":1}"), kTrace));

    Send(*dockKeeper, CallbackCommand("main", "{\"n\":7}"), 2);
    ASSERT_TRUE(m_log->WaitFor(Console("navigate string object {\"n\":7}"), kTrace));
    ExpectEndedByItself(*dockKeeper, 2);

    EXPECT_EQ(m_log->Count(EventScript("CV_NAVIGATE", "{\"n\":7}"), kTrace), 1u);
    EXPECT_TRUE(m_log->Contains("==> CNvWinDlg::extSetTaskBarName", kTrace));
    long closed = m_log->Find("==> CNvWinDlg::extClose", -1, kTrace);
    ASSERT_GE(closed, 0);
    EXPECT_GT(m_log->Find("remove from thread map. thread=main", -1, kTrace), closed);
    EXPECT_EQ(m_log->Count("create thread. thread=main", kTrace), 1u);
    EXPECT_FALSE(m_log->Contains("page script error"));
}

TEST_F(PageWindowE2E, PopupPostingTwiceIsSeenByItsOpenerInOrderAndBothWindowsCloseThemselves)
{
    WritePage("t/opener.html", kOpenerPage);
    WritePage("t/popup.html", kPopupPage);
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "/t/opener.html", "{}"), 1);
    ASSERT_TRUE(m_log->WaitFor(Console("opener got 1,2"), kTrace));
    ExpectEndedByItself(*dockKeeper, 1);

    // The popup's page data is its whole command, with the user data its opener gave.
    EXPECT_TRUE(m_log->Contains("\"ID_DATA_UIFRMWRK_USERDATA\":{\"q\":\"x\"}", kTrace));
    EXPECT_TRUE(m_log->Contains(Console("popup posted 20ff0000 20ff0000 e0ff0007"), kTrace));
    EXPECT_TRUE(m_log->Contains("bstrJsonData is not a valid JSON string, nRet="));

    // Both posts ran in the opener, the first before the second, once each; the text that is not JSON did not.
    long first = m_log->Find(EventScript("CV_CHILD_POSTDATA", "{\"seq\":1}"), -1, kTrace);
    long second = m_log->Find(EventScript("CV_CHILD_POSTDATA", "{\"seq\":2}"), -1, kTrace);
    ASSERT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(m_log->Count("[wstrScript.c_str()=OnCorvaneEvent(\"CV_CHILD_POSTDATA\"", kTrace), 2u);
    long seenFirst = m_log->Find(Console("opener got 1"), -1, kTrace);
    ASSERT_GE(seenFirst, 0);
    EXPECT_GT(m_log->Find(Console("opener got 1,2"), seenFirst, kTrace), seenFirst);
    EXPECT_EQ(m_log->Count(Console("opener got "), kTrace), 2u);
    EXPECT_FALSE(m_log->Contains("page script error"));
}

namespace {

// Each level of popup opens the next until the third; the third posts to its opener and closes itself, and
// each level passes what it got on to its own opener, wrapped, and closes itself.
constexpr const char* kNestingPopupPage = R"html(<!DOCTYPE html>
<html><head><script>
function level() {
    return JSON.parse(window.external.extPeekUserdata()).ID_DATA_UIFRMWRK_USERDATA.level;
}
function OnCorvaneEvent(name, data) {
    if (name !== "CV_CHILD_POSTDATA")
        return 0;
    console.log("level " + level() + " got " + JSON.stringify(data));
    window.external.extPostDataToParentWindow(JSON.stringify({ from: level(), inner: data }));
    window.external.extClose();
    return 0;
}
window.onload = function () {
    console.log("level " + level() + " loaded");
    if (level() < 3) {
        window.external.extOpenNewPage("/t/nest.html", JSON.stringify({ level: level() + 1 }));
        return;
    }
    window.external.extPostDataToParentWindow("{\"from\":3}");
    window.external.extClose();
};
</script></head><body><p>nested</p></body></html>
)html";

constexpr const char* kNestingOpenerPage = R"html(<!DOCTYPE html>
<html><head><script>
function OnCorvaneEvent(name, data) {
    if (name !== "CV_CHILD_POSTDATA")
        return 1;
    console.log("opener got " + JSON.stringify(data));
    window.external.extClose();
    return 1;
}
window.onload = function () {
    window.external.extOpenNewPage("/t/nest.html", "{\"level\":1}");
};
</script></head><body><p>opener</p></body></html>
)html";

// A script element that throws while the page loads, the next one that still runs and calls window.external
// with arguments it cannot take, and an event handler that closes the window once an event has come.
constexpr const char* kThrowingPage = R"html(<!DOCTYPE html>
<html><head>
<script>
throw new Error("thrown while loading");
</script>
<script>
function attempt(what, call) {
    try {
        call();
        console.log(what + " accepted");
    } catch (e) {
        console.log(what + " " + e.name);
    }
}
attempt("no arguments", function () { window.external.extSetWindowPos(); });
attempt("surplus arguments", function () { window.external.extClose(1, 2); });
attempt("object for a number", function () { window.external.extSetWindowSize({}, 5); });
attempt("unknown method", function () { window.external.extNoSuchMethod(); });
function OnCorvaneEvent(name, data) {
    if (name !== "CV_NAVIGATE")
        return 1;
    console.log("event after the throw " + JSON.stringify(data));
    window.external.extClose();
    return 1;
}
console.log("second script ran");
</script>
</head><body><p>throwing</p></body></html>
)html";

// Closes its own window while it is still loading.
constexpr const char* kClosingWhileLoadingPage = R"html(<!DOCTYPE html>
<html><head><script>
console.log("closing during the load");
window.external.extClose();
</script></head><body><p>gone</p></body></html>
)html";

} // namespace

TEST_F(PageWindowE2E, PopupsNestThreeDeepOnTheWindowsThreadAndPostBackDownTheChain)
{
    WritePage("t/opener.html", kNestingOpenerPage);
    WritePage("t/nest.html", kNestingPopupPage);
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "/t/opener.html", "{}"), 1);
    const std::string delivered = "{\"from\":1,\"inner\":{\"from\":2,\"inner\":{\"from\":3}}}";
    ASSERT_TRUE(m_log->WaitFor(Console("opener got " + delivered), kTrace));
    ExpectEndedByItself(*dockKeeper, 1);

    for (const char* loaded : {"level 1 loaded", "level 2 loaded", "level 3 loaded"})
        EXPECT_EQ(m_log->Count(Console(loaded), kTrace), 1u) << loaded;
    // Every page of the chain ran on the one UI thread of the window.
    std::set<std::string> threads = ThreadsLogging("console: level ");
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(m_log->Count("create thread. thread=main", kTrace), 1u);
    EXPECT_EQ(m_log->Count("[wstrScript.c_str()=OnCorvaneEvent(\"CV_CHILD_POSTDATA\"", kTrace), 3u);
    EXPECT_FALSE(m_log->Contains("page script error"));
}

TEST_F(PageWindowE2E, ScriptThrowingWhileLoadingIsLoggedAndThePageGoesOn)
{
    WritePage("t/throw.html", kThrowingPage);
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "/t/throw.html", "{}"), 1);
    ASSERT_TRUE(m_log->WaitFor(Console("second script ran"), kTrace));
    Send(*dockKeeper, CallbackCommand("main", "{\"n\":1}"), 2);
    ASSERT_TRUE(m_log->WaitFor(Console("event after the throw {\"n\":1}"), kTrace));
    ExpectEndedByItself(*dockKeeper, 2);

    long thrown = m_log->Find("page script error: ", -1, kError);
    ASSERT_GE(thrown, 0);
    EXPECT_NE(m_log->Records()[thrown].text.find("thrown while loading"), std::string::npos);
    EXPECT_GT(m_log->Find(Console("second script ran"), -1, kTrace), thrown);
    // Calls the table cannot take fail in the script as errors it can catch; none of them reached a method.
    EXPECT_TRUE(m_log->Contains(Console("no arguments TypeError"), kTrace));
    EXPECT_TRUE(m_log->Contains(Console("surplus arguments TypeError"), kTrace));
    EXPECT_TRUE(m_log->Contains(Console("object for a number TypeError"), kTrace));
    EXPECT_TRUE(m_log->Contains(Console("unknown method TypeError"), kTrace));
    EXPECT_FALSE(m_log->Contains("==> CNvWinDlg::extSetWindowPos"));
    EXPECT_FALSE(m_log->Contains("==> CNvWinDlg::extSetWindowSize"));
    EXPECT_EQ(m_log->Count("==> CNvWinDlg::extClose", kTrace), 1u);
}

TEST_F(PageWindowE2E, PageClosingItsWindowWhileLoadingEndsThePaneHost)
{
    WritePage("t/gone.html", kClosingWhileLoadingPage);
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "/t/gone.html", "{}"), 1);
    ASSERT_TRUE(m_log->WaitFor(Console("closing during the load"), kTrace));
    ExpectEndedByItself(*dockKeeper, 1);
    EXPECT_EQ(m_log->Count("==> CNvWinDlg::extClose", kTrace), 1u);
    EXPECT_TRUE(m_log->Contains("remove from thread map. thread=main", kTrace));
}

TEST_F(PageWindowE2E, MissingPageIsANavigateErrorAndTheWindowStaysUsable)
{
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "/t/absent.html", "{}"), 1);
    ASSERT_TRUE(m_log->WaitFor("[strURL=file:///", kError));
    long error = m_log->Find("[strURL=file:///", -1, kError);
    ASSERT_GE(error, 0);
    const std::string text = m_log->Records()[error].text;
    EXPECT_NE(text.find("/t/absent.html"), std::string::npos) << text;
    EXPECT_NE(text.find("[dwError=0x194]"), std::string::npos) << text; // not found
    // The window still takes its commands: data as an event (the error page has no handler for it, so that
    // script fails and is logged), then a close from outside.
    Send(*dockKeeper, CallbackCommand("main", "{\"after\":\"error\"}"), 2);
    const std::string script = "[wstrScript.c_str()=OnCorvaneEvent(\"CV_NAVIGATE\",{\"after\":\"error\"});]";
    ASSERT_TRUE(m_log->WaitFor(script, kTrace));
    long ran = m_log->Find(script, -1, kTrace);
    EXPECT_TRUE(testsupport::Eventually(
        [&] { return m_log->Find("IHTMLWindow2::execScript HRESULT=0x80020009", ran, kError) > ran; }));
    dockKeeper->WriteLine("#close");
    EXPECT_EQ(dockKeeper->WaitForLine("close requested"), "close requested");
    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_EQ(dockKeeper->Wait(), 0);
    EXPECT_TRUE(m_log->Contains("remove from thread map. thread=main", kTrace));
}

namespace {

// Opens two popups, the second while the first is open; each popup keeps a timer going until it is closed.
constexpr const char* kTwoPopupsOpener = R"html(<!DOCTYPE html>
<html><head><script>
window.onload = function () {
    window.external.extOpenNewPage("/t/ticking.html", "{\"n\":1}");
    window.external.extOpenNewPage("/t/ticking.html", "{\"n\":2}");
};
</script></head><body><p>opener</p></body></html>
)html";

constexpr const char* kTickingPopup = R"html(<!DOCTYPE html>
<html><head><script>
var n = JSON.parse(window.external.extPeekUserdata()).ID_DATA_UIFRMWRK_USERDATA.n;
window.onload = function () {
    setInterval(function () { console.log("popup " + n + " tick"); }, 50);
};
</script></head><body><p>popup</p></body></html>
)html";

} // namespace

TEST_F(PageWindowE2E, CloseRequestEndsAWindowWithTwoPopupsAndPaneHostWithIt)
{
    WritePage("t/opener.html", kTwoPopupsOpener);
    WritePage("t/ticking.html", kTickingPopup);
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "/t/opener.html", "{}"), 1);
    ASSERT_TRUE(m_log->WaitFor(Console("popup 1 tick"), kTrace));
    ASSERT_TRUE(m_log->WaitFor(Console("popup 2 tick"), kTrace));
    dockKeeper->WriteLine("#close");
    EXPECT_EQ(dockKeeper->WaitForLine("close requested"), "close requested");
    // Every window closed, so paneHost ends with the pipe still open.
    EXPECT_TRUE(e2e::WaitForProcessEnd(m_paneHostPid));
    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_EQ(dockKeeper->Wait(), 0);
    EXPECT_TRUE(m_log->Contains("close request from the console", kTrace));
    EXPECT_TRUE(m_log->Contains("remove from thread map. thread=main", kTrace));
}

namespace {

// Pages that hold their window's thread as long as they may: a synchronous request to a server that never
// answers (asked to wait 45 s), and a loop of long native calls that never returns by itself. Each reports
// how its request ended; the script's own limit (5 s) would end either long after a close request.
constexpr const char* kHeldByRequestPage = R"html(<!DOCTYPE html>
<html><head><script>
window.onload = function () {
    var request = new XMLHttpRequest();
    request.open("GET", "http://127.0.0.1:PORT/never", false);
    request.timeout = 45000;
    request.ontimeout = function () { console.log("held request timed out"); };
    request.onerror = function () { console.log("held request failed"); };
    console.log("holding");
    try { request.send(); } catch (e) { console.log("held request threw"); }
};
</script></head><body><p>held</p></body></html>
)html";

constexpr const char* kHeldByNativeCallsPage = R"html(<!DOCTYPE html>
<html><head><script>
window.onload = function () {
    console.log("holding");
    for (;;)
        new Array(4e6).join("x");
};
</script></head><body><p>held</p></body></html>
)html";

} // namespace

// A close request (SIGTERM) ends paneHost while its page still holds the window's thread, well inside the
// time the page's script may run; what the page saw says why it ended.
TEST_F(PageWindowE2E, CloseRequestEndsAPageHoldingItsThread)
{
    // Accepts connections into its backlog and never reads or answers them.
    testsupport::LoopbackListener silent;
    ASSERT_TRUE(silent.Listening());
    std::string byRequest = kHeldByRequestPage;
    byRequest.replace(byRequest.find("PORT"), 4, std::to_string(silent.Port()));
    struct Case {
        const char* name; // also names the measured time among the test's properties
        std::string page;
        const char* sign; // what the log shows of the page being stopped by the close request
    } cases[] = {
        {"request", byRequest, "console: held request failed"},
        {"native_calls", kHeldByNativeCallsPage, "script stopped: its window is closing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePage("t/held.html", c.page.c_str());
        auto dockKeeper = StartDockKeeper();
        Send(*dockKeeper, OpenCommand("main", "/t/held.html", "{}"), 1);
        ASSERT_TRUE(m_log->WaitFor(Console("holding"), kTrace));
        // The page is inside its request or its calls by now; give it a moment to be well inside.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto asked = std::chrono::steady_clock::now();
        dockKeeper->WriteLine("#close");
        EXPECT_EQ(dockKeeper->WaitForLine("close requested"), "close requested");
        ASSERT_TRUE(e2e::WaitForProcessEnd(m_paneHostPid));
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        RecordProperty(std::string("close_to_exit_ms_") + c.name, static_cast<int>(took.count()));
        dockKeeper->CloseInput();
        EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
        EXPECT_EQ(dockKeeper->Wait(), 0);
        EXPECT_TRUE(m_log->Contains(c.sign)) << "ended after " << took.count() << " ms";
        EXPECT_FALSE(m_log->Contains("held request timed out"));
        EXPECT_FALSE(m_log->Contains("longer than its time limit"));
        std::filesystem::remove_all(Layout().DebugFolder());
        std::filesystem::create_directories(Layout().DebugFolder());
    }
}

namespace {

// A PNG's pixels (0xAARRGGBB), read back with cairo.
class PngPixels {
public:
    explicit PngPixels(const std::filesystem::path& file)
        : m_surface(cairo_image_surface_create_from_png(file.c_str()))
    {
    }
    ~PngPixels() { cairo_surface_destroy(m_surface); }
    PngPixels(const PngPixels&) = delete;
    PngPixels& operator=(const PngPixels&) = delete;

    bool Valid() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(m_surface); }
    int Height() const { return cairo_image_surface_get_height(m_surface); }
    std::uint32_t At(int x, int y) const
    {
        const unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    std::size_t CountOf(std::uint32_t pixel) const
    {
        std::size_t count = 0;
        for (int y = 0; y < Height(); ++y) {
            for (int x = 0; x < Width(); ++x)
                count += At(x, y) == pixel;
        }
        return count;
    }

private:
    cairo_surface_t* m_surface;
};

constexpr std::uint32_t kTitleBar = 0xFF17324D;   // the demo's title bar
constexpr std::uint32_t kBackground = 0xFFEEF2F6; // the demo's page background
constexpr std::uint32_t kColourKey = 0xFFA20A91;  // what the windows leave transparent

} // namespace

// The demo that `./run` shows, as it runs there: its pages, its commands, the PNG of each window.
TEST_F(PageWindowE2E, DemoRunsItsWholeFlowEndsByItselfAndPaintsEachWindow)
{
    const std::filesystem::path source = PANEHOST_SOURCE_DIR;
    std::filesystem::copy(source / "demo" / "www", Layout().WebFolder(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path snapshots = Root().Path() / "snapshots";
    std::filesystem::create_directories(snapshots);
    setenv("PANEHOST_WINDOW_SNAPSHOTS", snapshots.c_str(), 1);

    ProgramRun dockKeeper("dockkeeper", {(source / "demo" / "commands.txt").string()});
    ASSERT_GT(e2e::PaneHostPidOf(dockKeeper.WaitForLine("paneHost started pid=")), 0);
    EXPECT_EQ(dockKeeper.WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_EQ(dockKeeper.WaitForLine("commands="), "commands=7 acks=7");
    EXPECT_EQ(dockKeeper.Wait(), 0);
    unsetenv("PANEHOST_WINDOW_SNAPSHOTS");

    // The main page's flow: start-up data, the status program answering to the token, the session agent's
    // data, then the popup's two posts in order; the settings page closes when told.
    EXPECT_TRUE(m_log->Contains(Console("main: start-up data {\"view\":\"overview\"}"), kTrace));
    EXPECT_TRUE(m_log->Contains(Console("main: status.exe answered 200: language=EN-GB | query=view=overview"), kTrace));
    EXPECT_TRUE(m_log->Contains(Console("main: event CV_NAVIGATE {\"scan\":\"finished\",\"threats\":0}"), kTrace));
    EXPECT_TRUE(m_log->Contains(Console("popup: posted twice, statuses 0x20ff0000 0x20ff0000"), kTrace));
    long first = m_log->Find(Console("main: event CV_CHILD_POSTDATA {\"answer\":\"yes\",\"seq\":1}"), -1, kTrace);
    ASSERT_GE(first, 0);
    EXPECT_GT(m_log->Find(Console("main: event CV_CHILD_POSTDATA {\"files\":2,\"seq\":2}"), first, kTrace), first);
    EXPECT_TRUE(m_log->Contains(Console("main: closing (complete)"), kTrace));
    EXPECT_TRUE(m_log->Contains(Console("settings: closing (asked by the session agent)"), kTrace));
    EXPECT_FALSE(m_log->Contains("page script error"));
    EXPECT_FALSE(m_log->Contains("close request from the console"));

    // One PNG per window: main (800x600), settings (520x300) and the popup (520x220), each painted over its
    // whole surface: the title bar and the background show, and nothing is left in the colour key. Each page's
    // own marks show it drew its final state as a dashboard: main's flow bar filled to its end (all four steps)
    // with its gradient, the soft shadow under a status card; the settings' real-time box checked and the box
    // below it not.
    struct Mark {
        const char* what;
        int x;
        int y;
        std::uint32_t colour;
        int tolerance; // per channel
    };
    struct Expected {
        const char* prefix;
        int width;
        int height;
        std::vector<Mark> marks;
    };
    const Expected windows[] = {
        {"index_html-", 800, 600,
         {{"flow bar, start of its gradient", 550, 145, 0xFF2F70B2, 12},
          {"flow bar, end of its gradient (4 of 4 steps)", 760, 145, 0xFF3FB06C, 12},
          {"shadow under the first status card", 140, 162, 0xFFE3E9ED, 5}}},
        {"index_html-", 520, 300,
         {{"checked box", 36, 104, 0xFF0075FF, 12}, {"unchecked box", 36, 129, 0xFFFFFFFF, 12}}},
        {"popup_html-", 520, 220, {}},
    };
    auto near = [](std::uint32_t a, std::uint32_t b, int tolerance) {
        for (int shift = 0; shift < 32; shift += 8) {
            int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (difference > tolerance || difference < -tolerance)
                return false;
        }
        return true;
    };
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(snapshots))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 3u);
    for (const Expected& window : windows) {
        SCOPED_TRACE(std::string(window.prefix) + std::to_string(window.width));
        const std::filesystem::path* found = nullptr;
        for (const auto& file : files) {
            PngPixels png(file);
            if (file.filename().string().rfind(window.prefix, 0) == 0 && png.Valid() && png.Width() == window.width &&
                png.Height() == window.height)
                found = &file;
        }
        ASSERT_NE(found, nullptr);
        PngPixels png(*found);
        EXPECT_EQ(png.At(5, 5), kTitleBar);
        // (Left of the last 8px, where the page's scroll bar lies when the page is taller than the window.)
        EXPECT_EQ(png.At(window.width - 12, 45), kTitleBar);
        EXPECT_EQ(png.At(5, window.height - 5), kBackground);
        EXPECT_EQ(png.At(window.width / 2, 60), kBackground); // between the title bar and the first card
        for (const Mark& mark : window.marks)
            EXPECT_TRUE(near(png.At(mark.x, mark.y), mark.colour, mark.tolerance))
                << mark.what << ": " << std::hex << png.At(mark.x, mark.y) << " is not near " << mark.colour;
        EXPECT_EQ(png.CountOf(kColourKey), 0u);
    }
}
