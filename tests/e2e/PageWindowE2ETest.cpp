// Whole-process tests of pages in windows: the real paneHost, started by dockkeeper in a fresh host root whose
// UI folder holds the test's own pages. The pages prove what they saw through their console output and the
// `window.external` calls they make, both of which reach the debug log; they close their windows themselves,
// and paneHost then ends on its own.

#include "DebugLog.h"
#include "ProgramRun.h"

#include "support/HostRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using e2e::DebugLog;
using e2e::ProgramRun;

namespace {

constexpr std::uint32_t kTrace = 2;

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
