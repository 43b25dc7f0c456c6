// Real pages in real windows: the thread manager opens each window on its own UI thread, the HTML dialog loads
// a page written into the host root's user interface folder, and the page reports what it sees through
// console.log, which the dialog writes into the debug log as "console: ..." records.

#include "windows/NvWinDlg.h"
#include "diag/LogRecord.h"

#include "channel/WindowCommand.h"
#include "server/NvHttpServer.h"
#include "threads/UIThreadManager.h"
#include "os/browser/StorageArea.h"
#include "os/inet/InternetOptions.h"
#include "os/kernel/Synch.h"
#include "os/user/InputSimulation.h"
#include "os/user/WinUser.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackListener.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testsupport::Eventually;

namespace {

// The levels records are written at.
using diag::kTrace;
using diag::kWarning;
using diag::kError;

// A loopback HTTP server that answers every request with 404 after a delay: an image from it keeps a page
// loading for that long.
class SlowServer {
public:
    // The serving thread starts only when the listener is listening. Otherwise no thread runs, and
    // nothing here answers a request sent to Url().
    explicit SlowServer(int delayMs) : m_delayMs(delayMs)
    {
        if (m_listener.Listening())
            m_thread = std::thread([this] { Serve(); });
    }
    // m_stop is set before the join. Serve checks it between polls and between delay steps, so
    // destroying the server does not wait out the whole delay.
    ~SlowServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_listener.Port()) + path;
    }

private:
    // Serves one connection at a time: accept, read once, hold the connection for m_delayMs,
    // answer 404, close. A second request waits behind the first, which only lengthens the page's
    // load.
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listener.Fd(), POLLIN, 0};
            // The 50 ms poll timeout lets the loop see m_stop even when no connection arrives.
            if (poll(&p, 1, 50) <= 0)
                continue;
            int client = accept(m_listener.Fd(), nullptr, nullptr);
            if (client < 0)
                continue;
            char buffer[4096];
            (void)recv(client, buffer, sizeof buffer, 0);
            // The delay runs in 10 ms steps, so 1500 ms is 150 sleeps. A stop request cuts it
            // short at the next step.
            for (int waited = 0; waited < m_delayMs && !m_stop; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // sizeof answer - 1 leaves out the literal's trailing NUL. MSG_NOSIGNAL stops a peer
            // that already hung up from raising SIGPIPE in the test process.
            static const char answer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            close(client);
        }
    }

    int m_delayMs;
    testsupport::LoopbackListener m_listener;
    // Atomic because the destructor writes it on the test's thread while Serve reads it on the
    // serving thread.
    std::atomic<bool> m_stop{false};
    // Joined in the destructor body, before any member is destroyed, so the listener that Serve
    // polls outlives the thread.
    std::thread m_thread;
};

// The page function every fixture page has: each event is logged with the types of its two arguments.
const char* const kEventScript = R"(
function OnCorvaneEvent(name, data) {
  console.log("event " + name + " " + typeof name + " " + typeof data + " " + JSON.stringify(data));
}
)";

// Gives each test a host root that uses the built platform libraries. It adds a capture of the
// debug log under the root's "log" folder, the www folder and an initialised thread manager. The
// helpers below read every result back from the captured records.
class NvWinDlgTest : public testsupport::HostRootFixture {
protected:
    testsupport::PlatformLibraries Platform() const override { return testsupport::PlatformLibraries::FromBuild; }

    void SetUp() override
    {
        // The base fixture runs first, because Root() and Layout() come from it.
        HostRootFixture::SetUp();
        m_log = std::make_unique<testsupport::LogCapture>(Root().Path() / "log");
        // An ASSERT here ends SetUp early. m_running is still false then, so TearDown does not
        // uninitialise a manager that was never initialised.
        ASSERT_TRUE(m_log->Ready());
        std::filesystem::create_directories(Layout().WebFolder());
        // The manager gets the address of m_noThreadEvent. The ExtClose test waits on this handle
        // once the last window's thread has gone.
        ASSERT_EQ(CUIThreadManager::Initialize(&m_noThreadEvent), ORSA_SUCCESS);
        m_running = true;
    }
    void TearDown() override
    {
        // The manager shuts down while the log capture still exists, so records written as the
        // remaining windows close are still caught. The capture is released afterwards.
        if (m_running)
            CUIThreadManager::Uninitialize();
        m_log.reset();
        HostRootFixture::TearDown();
    }

    // Writes a page below www; `body` goes into <body>, after a script defining OnCorvaneEvent.
    void WritePage(const std::string& path, const std::string& body, const std::string& head = "")
    {
        std::filesystem::path file = Layout().WebFolder() / path;
        std::filesystem::create_directories(file.parent_path());
        // The path doubles as the page title, and `head` goes before the event script. A page
        // whose body defines its own OnCorvaneEvent replaces the one from kEventScript, because
        // the body's script runs later.
        std::ofstream(file) << "<!DOCTYPE html><html><head><title>" << path << "</title>" << head << "<script>"
                            << kEventScript << "</script></head><body>" << body << "</body></html>";
    }

    // Pushes one window command to the thread called `name`. Several tests open a window with
    // their first Push and then send events with callback set and "/x" as the URI; the page
    // receives those as CV_NAVIGATE with the user data as its second argument.
    static ORSA_STATUS Push(const std::wstring& name, const std::wstring& uri, const std::wstring& userData = L"",
                            bool callback = false)
    {
        // `name` and `uri` are pasted in unescaped, so they must not contain quotes or
        // backslashes.
        std::wstring text = L"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name +
                            L"\",\"ID_DATA_UIFRMWRK_URI\":\"" + uri + L"\"";
        // userData is inserted as raw JSON, not quoted. L"{\"k\":0}" is an object, L"\"text\"" a
        // string and L"1" a number. An empty value leaves the field out.
        if (!userData.empty())
            text += L",\"ID_DATA_UIFRMWRK_USERDATA\":" + userData;
        if (callback)
            text += L",\"ID_DATA_UIFRMWRK_MODE\":[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"]";
        text += L"}}";
        JsonWrapper command;
        // EXPECT rather than ASSERT, because the helper returns a status. A parse failure is
        // reported and the command is pushed anyway.
        EXPECT_EQ(command.Parse(text), ORSA_SUCCESS);
        return CUIThreadManager::PushCommand(name, command);
    }

    // Polls the captured log until some record contains `part` at `level`, or guardMs runs out.
    // kAnyLevel accepts any level.
    bool LogHas(const std::string& part, std::uint32_t level = testsupport::LogCapture::kAnyLevel, int guardMs = testsupport::kGuardMs)
    {
        return Eventually([&] { return m_log->Contains(part, level); }, guardMs);
    }

    // The page's console lines, in order.
    std::vector<std::string> Console(const std::string& prefix = "")
    {
        std::vector<std::string> lines;
        for (const auto& record : m_log->Records()) {
            // rfind(..., 0) == 0 tests for a prefix. substr(9) drops exactly the nine characters
            // of "console: ", so the record "console: event X" gives "event X". Records stay in
            // log order.
            if (record.text.rfind("console: " + prefix, 0) == 0)
                lines.push_back(record.text.substr(9));
        }
        return lines;
    }

    std::size_t Count(const std::string& part, std::uint32_t level = testsupport::LogCapture::kAnyLevel)
    {
        std::size_t count = 0;
        // Each matching record adds 1, as the bool converts to 0 or 1. A record that contains
        // `part` twice still counts once.
        for (const auto& record : m_log->Records())
            count += (level == testsupport::LogCapture::kAnyLevel || record.level == level) &&
                     record.text.find(part) != std::string::npos;
        return count;
    }

    // Index of the first record containing `part` (records.size() when none).
    std::size_t IndexOf(const std::string& part)
    {
        // One snapshot of the records is searched. The tests compare two such indices with
        // EXPECT_LT to check which record came first.
        auto records = m_log->Records();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].text.find(part) != std::string::npos)
                return i;
        }
        return records.size();
    }

    // The HTML dialogs of this process, outermost windows first.
    static std::vector<CNvWinDlg*> Dialogs()
    {
        std::vector<CNvWinDlg*> dialogs;
        // EnumWindows calls the lambda for each top-level window, with the vector passed through
        // lParam. The dynamic_cast keeps only windows whose object is a CNvWinDlg, and returning
        // TRUE continues the enumeration.
        EnumWindows(
            [](HWND hwnd, LPARAM lParam) -> BOOL {
                if (auto* dialog = dynamic_cast<CNvWinDlg*>(os::ui::Window::FromHandle(hwnd)))
                    reinterpret_cast<std::vector<CNvWinDlg*>*>(lParam)->push_back(dialog);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&dialogs));
        return dialogs;
    }

    // The invisible main window of a dialog's stack: its frame's parent.
    static HWND MainWindowOf(const CNvWinDlg* dialog) { return GetParent(GetParent(dialog->Handle())); }
    // The dialog of the thread's own window (whose main window has no owner), or of a popup (whose has).
    static CNvWinDlg* FindDialog(bool popup)
    {
        // A thread's own main window has no owner and a popup's main window has one. Comparing
        // "has an owner" with `popup` therefore returns the first dialog of the asked-for kind, or
        // nullptr when there is none.
        for (CNvWinDlg* dialog : Dialogs()) {
            if ((GetWindow(MainWindowOf(dialog), GW_OWNER) != nullptr) == popup)
                return dialog;
        }
        return nullptr;
    }

    // A main page that opens one popup; both log the events they get, and the popup lets them fall through
    // to its opener.
    void WritePopupPair()
    {
        // The main page replaces OnCorvaneEvent so that its lines start with "main event". Once
        // loaded, it opens the popup with "{}" as user data.
        WritePage("main/index.html", R"(<script>
function OnCorvaneEvent(name, data) { console.log("main event " + name + " " + JSON.stringify(data)); }
window.onload = function () { window.external.extOpenNewPage("/main/popup.html", "{}"); };
</script>)");
        // The popup skips CV_WM_ACTIVATE, so its own activations log nothing. Every other event is
        // logged and then passed on with extSetLastResult(0).
        WritePage("main/popup.html", R"(<script>
function OnCorvaneEvent(name, data) {
  if (name == "CV_WM_ACTIVATE") return;
  console.log("popup event " + name + " " + JSON.stringify(data));
  window.external.extSetLastResult(0);
}
window.onload = function () { console.log("popup loaded"); };
</script>)");
    }

    // Created in SetUp, because its folder lies in the host root that the base fixture makes.
    std::unique_ptr<testsupport::LogCapture> m_log;
    HANDLE m_noThreadEvent = nullptr;
    // True only after Initialize succeeded. TearDown reads it.
    bool m_running = false;
};

// Builds the line that kEventScript logs: the name, "string" (the typeof of the name), the typeof
// of the data, then the JSON. For example, Event("CV_NAVIGATE", "1", "number") gives "event
// CV_NAVIGATE string number 1".
std::string Event(const std::string& name, const std::string& json, const char* type = "object")
{
    return "event " + name + " string " + type + " " + json;
}

} // namespace

// ---- the URI rule and the dispatch table need no window ----

TEST(NvWinDlgRules, ConvertNavigatePathTurnsUrisIntoUrls)
{
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    // A fixed server URL makes the expansion of ".exe" URIs predictable.
    CNvHttpServer::m_wstrServerURL = L"http://127.0.0.1:4321";
    // A dialog made with nullptr opens no window. The rules are checked through its methods alone.
    CNvWinDlg dialog(nullptr);
    const std::wstring base = dialog.GetLocalBase();
    // The local base is a file URL ending in the www folder. Each "@" in the table stands for it.
    ASSERT_EQ(base.rfind(L"file:///", 0), 0u);
    ASSERT_EQ(base.substr(base.size() - 4), L"/www");

    struct Case {
        std::wstring uri;
        std::wstring url;    // "@" stands for the local base
        std::wstring folder; // "=" keeps the folder of the row before
    };
    // The rows expect the folder to be the first segment of a relative URI with its slashes:
    // "/main/" for "/main/sub/page.html?_=5", and empty when no slash follows a segment ("/solo",
    // "/", "index.html"). Absolute URLs and URIs sent to the content server leave the folder as
    // the row before set it. ".exe" in the path, before any "?", sends a URI to the server.
    const Case cases[] = {
        {L"/main/index.html", L"@/main/index.html", L"/main/"},
        {L"main/index.html", L"@main/index.html", L"main/"},
        {L"index.html", L"@index.html", L""},
        {L"/main/sub/page.html?_=5", L"@/main/sub/page.html?_=5", L"/main/"},
        {L"http://example.test/a.html", L"http://example.test/a.html", L"="},
        {L"https://example.test/b.html", L"https://example.test/b.html", L"="},
        {L"file:///opt/x.html", L"file:///opt/x.html", L"="},
        // Only a lower-case scheme counts as absolute.
        {L"HTTP://example.test/c.html", L"@HTTP://example.test/c.html", L"HTTP:/"},
        {L"/cgi/run.exe?x=a.html", L"http://127.0.0.1:4321/cgi/run.exe?x=a.html", L"="},
        {L"/cgi/run.exe", L"http://127.0.0.1:4321/cgi/run.exe", L"="},
        // ".exe" after the "?" does not make a program.
        {L"/page.html?file=setup.exe", L"@/page.html?file=setup.exe", L""},
        {L"/solo", L"@/solo", L""},
        {L"/", L"@/", L""},
    };
    // Carries the expected folder from row to row. A "=" row expects the value left by the row
    // before it, so the order of the rows matters.
    std::wstring folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uri.begin(), c.uri.end()));
        dialog.SetURI(c.uri);
        // Expands "@". For example, "@/main/index.html" becomes the base followed by
        // "/main/index.html".
        std::wstring expected = c.url[0] == L'@' ? base + c.url.substr(1) : c.url;
        EXPECT_EQ(dialog.ConvertNavigatePath(), expected);
        if (c.folder != L"=")
            folder = c.folder;
        EXPECT_EQ(dialog.GetCurrentFolder(), folder);
    }
}

TEST(NvWinDlgRules, ExternalTableHasEveryMethodAtItsIdInAnyLetterCase)
{
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    CNvWinDlg dialog(nullptr);
    const wchar_t* const names[] = {
        L"extClose", L"extGetCurrentID", L"extOpenNewPage", L"extChangeBgImg", L"extShowMinimizedWindow",
        L"extGetFullURL", L"extGetFullLocalURL", L"extSetTaskBarName", L"extOpenFileChooser", L"extSetWindowPos",
        L"extShowWindow", L"extGetTopLeftPos", L"extSetWindowSize", L"extOpenThreadDialog", L"extCenterWindow",
        L"extSideShow", L"extUpdateMainUIImg", L"extMoveToRightBottom", L"extOpenStandardIE", L"extIsMainUIHidden",
        L"extTrace", L"extMessageBox", L"extCheckBasicNetworkConnection", L"extCheckUrlConnection",
        L"extCheckUrlConnectionWithTimeout", L"extGetFolderFromTree", L"extCreateTreeFolder", L"extOpenNamedWindow",
        L"extLogInfo", L"extLogWarning", L"extLogEvent", L"extLogError", L"extSetLastResult", L"extCreateMutex",
        L"extPeekUserdata", L"extChangePage", L"extHideFolderTree", L"extShowFullScreen", L"extSetTopMost",
        L"extFastCall", L"extEnableTaskBarUI", L"extQueryTaskBarUI", L"extForceForegroundWindow",
        L"extPostDataToParentWindow", L"extSetMinInfo", L"extGetDateFormat", L"extGetTimeFormat"};
    const os::ui::DispatchTable& table = dialog.ExternalTable();
    // The table holds exactly 47 entries, with ids running from 1 to 47 in the order of `names`.
    // So names[id - 1] is the name expected at id.
    ASSERT_EQ(table.Count(), 47u);
    for (DISPID id = 1; id <= 47; ++id) {
        std::wstring name = names[id - 1];
        DISPID found = 0;
        EXPECT_EQ(table.GetIdOfName(name, &found), S_OK);
        EXPECT_EQ(found, id) << std::string(name.begin(), name.end());
        // The upper-cased copy checks that a lookup ignores letter case and still finds the same
        // id.
        std::wstring upper = name;
        for (auto& c : upper)
            c = static_cast<wchar_t>(std::towupper(c));
        EXPECT_EQ(table.GetIdOfName(upper, &found), S_OK);
        EXPECT_EQ(found, id);
    }
    DISPID found = 0;
    EXPECT_EQ(table.GetIdOfName(L"extNoSuchMethod", &found), DISP_E_UNKNOWNNAME);
    // Lookup is by whole name: "extClos" is one letter short of "extClose" and is still unknown.
    EXPECT_EQ(table.GetIdOfName(L"extClos", &found), DISP_E_UNKNOWNNAME);
}

TEST(NvWinDlgRules, OnlyPagesOfTheUserInterfaceAreTrusted)
{
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    CNvHttpServer::m_wstrServerURL = L"http://127.0.0.1:4321";
    CNvWinDlg dialog(nullptr);
    const std::string www = root.Layout().WebFolder().string();
    std::filesystem::create_directories(root.Layout().WebFolder() / "main");
    std::filesystem::create_directories(root.Path() / "outside");
    std::error_code error;
    std::filesystem::create_directory_symlink(root.Path() / "outside", root.Layout().WebFolder() / "escape", error);
    // The symlink must exist, because the "escape" row depends on it.
    ASSERT_FALSE(error);

    struct Case {
        std::string url;
        bool trusted;
    };
    const Case cases[] = {
        {"file:///" + www + "/main/index.html", true},
        {"file://" + www + "/main/index.html?_=1#x", true},
        {"file:///" + www + "/main/%69ndex.html", true},
        {"file:///" + www + "/../outside/x.html", false},
        {"file:///" + www + "/main/%2e%2e/%2e%2e/outside/x.html", false},
        {"file:///" + www + "/escape/x.html", false}, // a link out of the folder
        {"file:///" + www + "x/main.html", false},      // a sibling folder whose name starts the same
        {"file:///etc/passwd", false},
        {"http://127.0.0.1:4321/cgi/status.exe", true},
        {"http://127.0.0.1:4322/cgi/status.exe", false},
        {"https://127.0.0.1:4321/", false},
        {"http://example.test/", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog.IsTrustedPage(c.url), c.trusted) << c.url;

    struct Request {
        std::string document;
        std::string request;
        bool allowed;
    };
    const std::string page = "file:///" + www + "/main/index.html";
    // A page of the user interface may request other sites, its own files and the server. A page
    // from a site may request only its own scheme, host and port, never the server or local files.
    // A local page outside www may not read even a file beside it.
    const Request requests[] = {
        {page, "http://example.test/data", true},
        {page, "file:///" + www + "/main/data.json", true},
        {page, "http://127.0.0.1:4321/cgi/status.exe", true},
        {"http://example.test/a.html", "http://example.test/b.json", true},
        {"http://example.test/a.html", "http://example.test:8080/b.json", false},
        {"http://example.test/a.html", "https://example.test/b.json", false},
        {"http://example.test/a.html", "http://127.0.0.1:4321/cgi/status.exe", false},
        {"http://example.test/a.html", page, false},
        {"http://example.test/a.html", "file:///etc/passwd", false},
        {"file:///tmp/other.html", "file:///tmp/data.json", false},
    };
    for (const Request& r : requests)
        EXPECT_EQ(dialog.MayRequest(r.document, r.request), r.allowed) << r.document << " -> " << r.request;
}

TEST(NvWinDlgRules, PagesOfTheUserInterfaceKeepTheirStorageInTheHostRoot)
{
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    CNvHttpServer::m_wstrServerURL = L"http://127.0.0.1:4321";
    CNvWinDlg dialog(nullptr);
    const std::string www = root.Layout().WebFolder().string();
    std::filesystem::create_directories(root.Layout().WebFolder() / "main");
    // Only the folder of the storage file is checked, <root>/storage, and the fact that pages of
    // the user interface share that one file.
    const std::filesystem::path file = dialog.StorageFileFor("file:///" + www + "/main/index.html");
    EXPECT_EQ(file.parent_path(), root.Path() / "storage");
    // Every page of the user interface, local or from the content server, shares it.
    EXPECT_EQ(dialog.StorageFileFor("file:///" + www + "/other/page.html?_=1"), file);
    EXPECT_EQ(dialog.StorageFileFor("http://127.0.0.1:4321/main/index.html"), file);
    // Other pages keep theirs in memory.
    for (const std::string& url : {std::string("http://example.test/"), "file:///" + www + "/../outside.html",
                                   std::string("file:///etc/passwd"), std::string("")})
        EXPECT_EQ(dialog.StorageFileFor(url), std::filesystem::path()) << url;
}

// ---- pages on UI threads ----

TEST_F(NvWinDlgTest, EventsSentWhileThePageLoadsRunAfterItInOrder)
{
    // The 1500 ms delay keeps the image pending, so onload and document completion wait for it.
    // The three callbacks below arrive during that time.
    SlowServer server(1500);
    WritePage("main/slow.html",
              "<img src='" + server.Url("/slow.png") + "'>"
              "<script>console.log('peek ' + window.external.extPeekUserdata());"
              "window.onload = function () { console.log('loaded'); };</script>");
    // {"start":1} is the page data that extPeekUserdata returns while the page is still loading.
    ASSERT_EQ(Push(L"main", L"/main/slow.html", L"{\"start\":1}"), ORSA_SUCCESS);
    // Waits until the window has taken the opening command, so the callbacks go to a window that
    // already exists.
    ASSERT_TRUE(LogHas("[m_wstrPageData={\"start\":1}]"));
    ASSERT_EQ(Push(L"main", L"/x", L"{\"k\":0}", true), ORSA_SUCCESS);
    ASSERT_EQ(Push(L"main", L"/x", L"\"text\"", true), ORSA_SUCCESS);
    ASSERT_EQ(Push(L"main", L"/x", L"{\"k\":2}", true), ORSA_SUCCESS);

    // All three events must have arrived before their order is checked.
    ASSERT_TRUE(Eventually([&] { return Console("event CV_NAVIGATE").size() == 3; }));
    // They waited for the page.
    EXPECT_TRUE(m_log->Contains("rejects to execute JavaScript while page initialization.", kWarning));
    // The order required: the peek runs in the loading page's inline script before document
    // completion, and the first event comes after it.
    std::size_t complete = IndexOf("==> CNvWinDlg::OnDocumentComplete");
    EXPECT_LT(complete, IndexOf("console: event CV_NAVIGATE"));
    EXPECT_LT(IndexOf("console: peek "), complete);

    std::vector<std::string> events = Console("event CV_NAVIGATE");
    EXPECT_EQ(events[0], Event("CV_NAVIGATE", "{\"k\":0}"));
    // Raw "\"text\"" reaches the page as a string, so typeof data there is "string".
    EXPECT_EQ(events[1], Event("CV_NAVIGATE", "\"text\"", "string"));
    EXPECT_EQ(events[2], Event("CV_NAVIGATE", "{\"k\":2}"));
    EXPECT_EQ(Console("peek "), std::vector<std::string>{"peek {\"start\":1}"});
    // The activation on opening reached the page once, after the load.
    EXPECT_TRUE(LogHas("console: " + Event("CV_WM_ACTIVATE", "{\"STATE\":\"WA_ACTIVE\"}")));
    EXPECT_EQ(Console("event CV_WM_ACTIVATE").size(), 1u);
}

TEST_F(NvWinDlgTest, FailingScriptIsLoggedAndTheNextStillRuns)
{
    WritePage("main/index.html", "<script>console.log('ready');</script>");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: ready"));
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    // A callback without user data makes a script with an empty argument: a syntax error.
    ASSERT_EQ(Push(L"main", L"/x", L"", true), ORSA_SUCCESS);
    ASSERT_EQ(Push(L"main", L"/x", L"{\"after\":true}", true), ORSA_SUCCESS);
    // The event pushed after the failing one still reaches the page, so one failed script does not
    // stop those queued behind it.
    ASSERT_TRUE(LogHas("console: " + Event("CV_NAVIGATE", "{\"after\":true}")));
    EXPECT_TRUE(m_log->Contains("[wstrScript.c_str()=OnCorvaneEvent(\"CV_NAVIGATE\",);]", kTrace));
    EXPECT_TRUE(m_log->Contains("IHTMLWindow2::execScript HRESULT=", kError));
}

TEST_F(NvWinDlgTest, PageThatThrowsWhileLoadingStillGetsItsEvents)
{
    WritePage("main/index.html",
              "<script>throw new Error('broken page');</script><script>console.log('second script');</script>");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    // The thrown error is logged at error level, yet the next script block still runs and the page
    // completes.
    ASSERT_TRUE(LogHas("broken page", kError));
    ASSERT_TRUE(LogHas("console: second script"));
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    ASSERT_EQ(Push(L"main", L"/x", L"1", true), ORSA_SUCCESS);
    // Raw "1" arrives as a number, so typeof data is "number".
    EXPECT_TRUE(LogHas("console: " + Event("CV_NAVIGATE", "1", "number")));
}

TEST_F(NvWinDlgTest, LocalStorageOfTheUserInterfaceOutlivesItsWindows)
{
    WritePage("main/index.html", "<script>var visits = Number(localStorage.getItem('visits') || 0) + 1;"
                                 "localStorage.setItem('visits', visits); console.log('visits ' + visits);"
                                 "window.onload = function () { window.external.extClose(); };</script>");
    // The first window closes itself from onload, right after bumping the counter.
    ASSERT_EQ(Push(L"first", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: visits 1"));
    // The first thread must be gone before the second window opens, so "visits 2" can only come
    // from storage that outlived the first window.
    ASSERT_TRUE(LogHas("remove from thread map. thread=first", kTrace));
    ASSERT_EQ(Push(L"second", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: visits 2"));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(Root().Path() / "storage"))
        files.push_back(entry.path());
    // Exactly one file lies in the storage folder, and reading it back with StorageArea gives "2".
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(os::browser::StorageArea(files[0]).Get("visits"), "2");
}

TEST_F(NvWinDlgTest, ExtCloseInAnyLetterCaseClosesTheWindowAndEndsItsThread)
{
    struct Case {
        const char* call;
        bool duringLoad;
    };
    // Two rows call extClose from the inline script while the page loads. The other two call it
    // after onload, through setTimeout 0. Each row uses a different letter case.
    const Case cases[] = {{"EXTCLOSE", false}, {"extclose", false}, {"ExtClose", true}, {"extClose", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // w1 to w4 give each row its own thread name and folder, so one row's records cannot
        // satisfy the next row's check.
        std::string name = "w" + std::to_string(++n);
        std::string call = std::string("window.external.") + c.call + "();";
        WritePage(name + "/index.html",
                  c.duringLoad ? "<script>" + call + "</script>"
                               : "<script>window.onload = function () { setTimeout(function () { " + call + " }, 0); };</script>");
        std::wstring wname(name.begin(), name.end());
        ASSERT_EQ(Push(wname, L"/" + wname + L"/index.html"), ORSA_SUCCESS);
        EXPECT_TRUE(LogHas("remove from thread map. thread=" + name, kTrace));
    }
    // The last window gone: the process would stop.
    EXPECT_EQ(WaitForSingleObject(m_noThreadEvent, testsupport::kGuardMs), WAIT_OBJECT_0);
}

TEST_F(NvWinDlgTest, PopupsNestOnOneThreadAndEachOpenerGetsBothPostsInOrder)
{
    // Each page opens the next level until the third; the innermost posts twice and closes; every opener that
    // has received both posts passes two of its own up and closes too.
    WritePage("main/index.html", R"(<script>
var got = 0;
function OnCorvaneEvent(name, data) {
  if (name != "CV_CHILD_POSTDATA") return;
  console.log("main got " + JSON.stringify(data));
  if (++got == 2) window.external.extClose();
}
window.onload = function () {
  console.log("lonely post " + window.external.extPostDataToParentWindow('{"x":1}'));
  window.external.extOpenNewPage("/main/popup.html", '{"level":1}');
};
</script>)");
    WritePage("main/popup.html", R"(<script>
var level = JSON.parse(window.external.extPeekUserdata())["ID_DATA_UIFRMWRK_USERDATA"].level;
var got = 0;
function passUp() {
  console.log("bad post " + window.external.extPostDataToParentWindow("not json"));
  window.external.extPostDataToParentWindow('{"from":' + level + ',"n":1}');
  window.external.extPostDataToParentWindow('{"from":' + level + ',"n":2}');
  window.external.extClose();
}
function OnCorvaneEvent(name, data) {
  if (name != "CV_CHILD_POSTDATA") return;
  console.log("level " + level + " got " + JSON.stringify(data));
  if (++got == 2) passUp();
}
window.onload = function () {
  console.log("popup level " + level);
  if (level < 3) window.external.extOpenNewPage("/main/popup.html", '{"level":' + (level + 1) + '}');
  else passUp();
};
</script>)");
    // Main's thread ends only after the chain unwinds. Level 3 posts twice and closes, level 2
    // does the same on its second post, then level 1, and finally main closes on its own second
    // post.
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("remove from thread map. thread=main", kTrace));

    EXPECT_EQ(Console("popup level"), (std::vector<std::string>{"popup level 1", "popup level 2", "popup level 3"}));
    EXPECT_EQ(Console("level 2 got"),
              (std::vector<std::string>{"level 2 got {\"from\":3,\"n\":1}", "level 2 got {\"from\":3,\"n\":2}"}));
    EXPECT_EQ(Console("level 1 got"),
              (std::vector<std::string>{"level 1 got {\"from\":2,\"n\":1}", "level 1 got {\"from\":2,\"n\":2}"}));
    EXPECT_EQ(Console("main got"),
              (std::vector<std::string>{"main got {\"from\":1,\"n\":1}", "main got {\"from\":1,\"n\":2}"}));
    // A window that no page opened has no opener; text that is not JSON is refused and disturbs nobody.
    EXPECT_EQ(Console("lonely post"), std::vector<std::string>{"lonely post " + std::to_string(static_cast<std::int32_t>(0xE0FF000Fu))});
    // passUp runs once at each of the three levels, and each run makes one non-JSON post. That
    // gives three "bad post" lines, all with the same refusal status.
    EXPECT_EQ(Console("bad post").size(), 3u);
    for (const std::string& line : Console("bad post"))
        EXPECT_EQ(line, "bad post " + std::to_string(static_cast<std::int32_t>(0xE0FF0007u)));
    EXPECT_TRUE(m_log->Contains("parent window doesn't exist", kError));
    EXPECT_TRUE(m_log->Contains("bstrJsonData is not a valid JSON string, nRet=", kError));
    // Every popup ran on the opener's thread: one thread was created.
    EXPECT_EQ(Count("create thread. thread=", kTrace), 1u);
}

TEST_F(NvWinDlgTest, ActivationIsReportedOncePerChangeOfState)
{
    WritePage("main/index.html", "<script>console.log('ready');</script>");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    // Waits for the activation on opening first, so that the posted messages below are the only
    // later changes of state.
    ASSERT_TRUE(LogHas("console: " + Event("CV_WM_ACTIVATE", "{\"STATE\":\"WA_ACTIVE\"}")));
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    HWND hwnd = dialogs[0]->Handle();
    struct Step {
        UINT state;
        HWND other;
    };
    // Repeats, a message naming the other window, and an unknown state send nothing. Click-activation is told
    // as active, and counts as a state of its own.
    const Step steps[] = {{WA_INACTIVE, nullptr}, {WA_INACTIVE, nullptr}, {WA_ACTIVE, hwnd}, {7, nullptr},
                          {WA_CLICKACTIVE, nullptr}, {WA_ACTIVE, nullptr}, {WA_INACTIVE, nullptr}};
    // All seven are posted at once and handled in order. INACTIVE reports inactive, and the second
    // INACTIVE is a repeat. ACTIVE naming hwnd is skipped. 7 only logs a warning. CLICKACTIVE
    // reports active, and the ACTIVE after it reports active again. The final INACTIVE reports
    // inactive. With the opening activation that makes five lines.
    for (const Step& step : steps)
        ASSERT_TRUE(PostMessageW(hwnd, WM_ACTIVATE, step.state, reinterpret_cast<LPARAM>(step.other)));
    const std::string active = Event("CV_WM_ACTIVATE", "{\"STATE\":\"WA_ACTIVE\"}");
    const std::string inactive = Event("CV_WM_ACTIVATE", "{\"STATE\":\"WA_INACTIVE\"}");
    ASSERT_TRUE(LogHas("Unknown nState=0x7", kWarning));
    ASSERT_TRUE(Eventually([&] { return Console("event CV_WM_ACTIVATE").size() >= 5; }));
    EXPECT_EQ(Console("event CV_WM_ACTIVATE"), (std::vector<std::string>{active, inactive, active, active, inactive}));
}

TEST_F(NvWinDlgTest, MissingPageIsANavigateErrorAndTheWindowStaysUsable)
{
    ASSERT_EQ(Push(L"main", L"/main/missing.html"), ORSA_SUCCESS);
    // The navigation error is logged at error level with dwError.
    ASSERT_TRUE(LogHas("[dwError=0x194]", kError));
    // The browser shows its error page; events still reach it (and fail there, as the page has no handler).
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    ASSERT_EQ(Push(L"main", L"/x", L"{\"k\":1}", true), ORSA_SUCCESS);
    // The callback's script is still built and traced, but running it fails on the error page.
    EXPECT_TRUE(LogHas("[wstrScript.c_str()=OnCorvaneEvent(\"CV_NAVIGATE\",{\"k\":1});]", kTrace));
    EXPECT_TRUE(LogHas("IHTMLWindow2::execScript HRESULT=", kError));
    // The window still closes when asked.
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // WM_CLOSE to the invisible main window ends the window and its thread.
    ASSERT_TRUE(PostMessageW(MainWindowOf(dialogs[0]), WM_CLOSE, 0, 0));
    EXPECT_TRUE(LogHas("remove from thread map. thread=main", kTrace));
}

TEST_F(NvWinDlgTest, ChangePageNavigatesWithNewDataAndKeepsTheFolder)
{
    WritePage("main/index.html",
              "<script>window.onload = function () { window.external.extChangePage('/main/next.html', '{\"n\":7}'); };</script>");
    // The next page logs its user data, the last 15 characters of the full local URL
    // ("/www/main/a.png" is 15 long), and whether its URI contains the www path past index 0. That
    // check is true only when the stored URI is the full URL rather than "/main/next.html".
    WritePage("main/next.html",
              "<script>var d = JSON.parse(window.external.extPeekUserdata());"
              "console.log('next ' + JSON.stringify(d['ID_DATA_UIFRMWRK_USERDATA']) + ' ' +"
              " window.external.extGetFullLocalURL('/main/a.png').slice(-15) + ' ' +"
              " (d['ID_DATA_UIFRMWRK_URI'].indexOf('/www/main/next.html') > 0));</script>");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: next "));
    // The data given to extChangePage arrives as user data, and "/main/a.png" resolves under the
    // local base.
    EXPECT_EQ(Console("next"), std::vector<std::string>{"next {\"n\":7} /www/main/a.png true"});
}

TEST_F(NvWinDlgTest, WindowClosedWhileScriptsWaitDropsThemUnrun)
{
    // An 8000 ms delay keeps the page loading for the rest of the test, so the queued scripts
    // never get a loaded page to run in.
    SlowServer server(8000);
    WritePage("main/slow.html", "<img src='" + server.Url("/slow.png") + "'>");
    ASSERT_EQ(Push(L"main", L"/main/slow.html"), ORSA_SUCCESS);
    // Waits until the window exists before pushing the three callbacks to it.
    ASSERT_TRUE(LogHas("==> CNvWinDlg::OnNavigateComplete"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Push(L"main", L"/x", L"{\"k\":" + std::to_wstring(i) + L"}", true), ORSA_SUCCESS);
    // The window has taken all three (a command it has not taken would open the window again once it closed),
    // and queued them for the page.
    ASSERT_TRUE(Eventually([&] { return Count("[wstrJsonData.c_str()=", kTrace) >= 3; }));
    ASSERT_TRUE(Eventually([&] { return Count("rejects to execute JavaScript while page initialization.", kWarning) >= 3; }));
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    HWND main = MainWindowOf(dialogs[0]);
    ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(LogHas("remove from thread map. thread=main", kTrace));
    EXPECT_TRUE(m_log->Contains("scripts dropped with the window [dropped=0x", kTrace));
    // No CV_NAVIGATE script was ever traced as run: the three were dropped, not run late.
    EXPECT_FALSE(m_log->Contains("[wstrScript.c_str()=OnCorvaneEvent(\"CV_NAVIGATE\""));
}

TEST_F(NvWinDlgTest, WrongArgumentTypesAreCatchableErrors)
{
    WritePage("main/index.html", R"(<script>
function attempt(label, f) {
  try { console.log(label + " returned " + f()); } catch (e) { console.log(label + " threw"); }
}
attempt("pos", function () { return window.external.extSetWindowPos("left", 3); });
attempt("few", function () { return window.external.extGetFullURL(); });
attempt("number text", function () { window.external.extSetLastResult("12"); return "ok"; });
attempt("url", function () { return window.external.extGetFullURL(42); });
attempt("later", function () { return JSON.stringify(window.external.extFastCall("lib.so", "{}")); });
attempt("later bool", function () { return window.external.extCreateMutex("m"); });
console.log("done");
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: done"));
    // A string where extSetWindowPos expects a number throws, and so does a call with too few
    // arguments. attempt catches both, so the script goes on to "done".
    EXPECT_EQ(Console("pos"), std::vector<std::string>{"pos threw"});
    EXPECT_EQ(Console("few"), std::vector<std::string>{"few threw"});
    EXPECT_EQ(Console("number text"), std::vector<std::string>{"number text returned ok"});
    // The string "12" is converted to a number: extSetLastResult traces lResult=0xc, which is 12.
    EXPECT_TRUE(m_log->Contains("[lResult=0xc]", kTrace));
    // Methods that are not there yet say so and give their failure value.
    EXPECT_EQ(Console("later"), (std::vector<std::string>{"later returned \"\"", "later bool returned false"}));
    EXPECT_TRUE(m_log->Contains("CNvWinDlg::extFastCall is not available in this version.", kWarning));
    ASSERT_EQ(Console("url").size(), 1u);
    // A number where a path is expected becomes text and resolves like a path. 42 ends in
    // "/main/42", under the page's folder.
    EXPECT_EQ(Console("url")[0].substr(Console("url")[0].size() - 8), "/main/42");
}

TEST_F(NvWinDlgTest, TitleDragsTheWindowAndImagesAndLinksAreNotDragged)
{
    WritePage("main/index.html", R"(<style>body{margin:0}
#title{position:absolute;left:0;top:0;width:300px;height:40px;background:#336}
#pic{position:absolute;left:0;top:100px;width:60px;height:60px;display:block}
#link{position:absolute;left:0;top:200px;font-size:30px}</style>
<div id="title"><span id="inner">Title</span></div><img id="pic" src="nothing.png"><a id="link" href="#x">link</a>
<script>
document.addEventListener("dragstart", function (e) { console.log("dragstart " + e.target.tagName); });
document.addEventListener("mouseup", function (e) { console.log("mouseup " + e.target.tagName); });
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    CNvWinDlg* dialog = dialogs[0];
    // The frame is the dialog's parent, and the invisible main window is the frame's parent.
    HWND frame = GetParent(dialog->Handle());
    RECT before{};
    GetWindowRect(frame, &before);
    ASSERT_TRUE(Eventually([&] { return IsWindowVisible(dialog->Handle()) != FALSE; }));

    // Pressing inside the title (on a child of it) and dragging moves the frame, and the dialog with it.
    // A person presses, and moves once the window has begun to follow the mouse.
    ASSERT_TRUE(Eventually([&] { return WindowFromPoint(POINT{before.left + 20, before.top + 10}) == dialog->Handle(); }));
    os::user::input::MoveTo(before.left + 20, before.top + 10);
    os::user::input::Press(os::user::input::Button::Left);
    // The dialog traces OnHtmlMouseDownTitle for a press inside #title, here at (20, 10) on its
    // span.
    ASSERT_TRUE(LogHas("==> CNvWinDlg::OnHtmlMouseDownTitle", kTrace));
    // Five steps of (20, 10) end 100 px right of and 50 px below the press. That offset is what
    // the frame's new position must show.
    for (int step = 1; step <= 5; ++step)
        os::user::input::MoveTo(before.left + 20 + 20 * step, before.top + 10 + 10 * step);
    os::user::input::Release(os::user::input::Button::Left);
    RECT moved{};
    ASSERT_TRUE(Eventually([&] {
        GetWindowRect(frame, &moved);
        return moved.left == before.left + 100 && moved.top == before.top + 50;
    }));
    RECT dialogRect{};
    ASSERT_TRUE(Eventually([&] {
        GetWindowRect(dialog->Handle(), &dialogRect);
        // The dialog follows its frame to the same top-left corner.
        return dialogRect.left == moved.left && dialogRect.top == moved.top;
    }));

    // An image and a link start a drag that the dialog cancels: the window stays where it is.
    for (const auto& [y, tag] : {std::pair{130, "IMG"}, std::pair{215, "A"}}) {
        SCOPED_TRACE(tag);
        std::size_t mouseups = Console("mouseup").size();
        os::user::input::Drag(POINT{moved.left + 20, moved.top + y}, POINT{moved.left + 90, moved.top + y + 40}, 5);
        // A new mouseup shows that the gesture has ended, so the frame's position can be read.
        ASSERT_TRUE(Eventually([&] { return Console("mouseup").size() > mouseups; }));
        EXPECT_TRUE(m_log->Contains(std::string("console: dragstart ") + tag));
        RECT after{};
        GetWindowRect(frame, &after);
        EXPECT_EQ(after.left, moved.left);
        EXPECT_EQ(after.top, moved.top);
        EXPECT_TRUE(dialog->Browser()->LastDragCancelled());
    }
}

TEST_F(NvWinDlgTest, CloseCommandGoesToTheTopmostPageAndFallsThroughToItsOpener)
{
    WritePopupPair();
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: popup loaded"));
    // Two dialogs: the opener and its popup.
    ASSERT_EQ(Dialogs().size(), 2u);
    ASSERT_NE(FindDialog(false), nullptr);
    HWND main = MainWindowOf(FindDialog(false));
    // SC_CLOSE goes to the opener's invisible main window. The popup's page hears it first and
    // passes it on with extSetLastResult(0), so main hears it second.
    ASSERT_TRUE(PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0));
    ASSERT_TRUE(LogHas("console: main event CV_ON_SYSTEM_COMMAND {\"CMD\":\"SC_CLOSE\"}"));
    EXPECT_LT(IndexOf("console: popup event CV_ON_SYSTEM_COMMAND {\"CMD\":\"SC_CLOSE\"}"),
              IndexOf("console: main event CV_ON_SYSTEM_COMMAND"));
    // The page decides: nothing closed.
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(Dialogs().size(), 2u);
    // Alt+F4 on an HTML dialog goes to its own invisible main window: here the popup's, so the popup's page
    // hears it (and lets it fall through to nobody else: the popup's chain is its own).
    CNvWinDlg* popup = FindDialog(true);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(PostMessageW(popup->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0));
    ASSERT_TRUE(LogHas("ALT + F4 in CNvWinDlg", kTrace));
    // The popup's count reaches 2 (the first SC_CLOSE and this one) while main's stays at 1.
    ASSERT_TRUE(Eventually([&] { return Console("popup event CV_ON_SYSTEM_COMMAND").size() == 2; }));
    EXPECT_EQ(Console("main event CV_ON_SYSTEM_COMMAND").size(), 1u);
    // A callback command reaches the popup first as well, then the opener.
    ASSERT_EQ(Push(L"main", L"/x", L"{\"k\":1}", true), ORSA_SUCCESS);
    // The callback passes through the popup's handler on its way to the opener.
    ASSERT_TRUE(LogHas("console: main event CV_NAVIGATE {\"k\":1}"));
    EXPECT_TRUE(m_log->Contains("console: popup event CV_NAVIGATE {\"k\":1}"));
}

TEST_F(NvWinDlgTest, WindowWithAnOpenPopupClosesWhenAsked)
{
    WritePopupPair();
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: popup loaded"));
    CNvWinDlg* opener = FindDialog(false);
    ASSERT_NE(opener, nullptr);
    HWND main = MainWindowOf(opener);
    // What the thread manager does to close a window: the popup closes first, then its opener.
    ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_TRUE(LogHas("remove from thread map. thread=main", kTrace));
    // No dialog remains, the popup included.
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(NvWinDlgTest, PopupDisablesItsOpenerAndReNavigationReachesEveryPageOfTheChain)
{
    WritePopupPair();
    WritePage("other/index.html", "<script>console.log('other page ' + location.href.split('/www')[1]);</script>");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: popup loaded"));
    CNvWinDlg* opener = FindDialog(false);
    ASSERT_NE(opener, nullptr);
    // Behind its modal popup the opener's dialog is disabled, and its frame with it.
    EXPECT_FALSE(IsWindowEnabled(opener->Handle()));
    EXPECT_FALSE(IsWindowEnabled(GetParent(opener->Handle())));

    // RENAVIGATE mode, unlike a callback, gives the thread's window a new URI to load.
    std::wstring text = L"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\","
                        L"\"ID_DATA_UIFRMWRK_URI\":\"/other/index.html\",\"ID_DATA_UIFRMWRK_MODE\":[\"ID_VALUE_UIFRMWRK_RENAVIGATE\"]}}";
    JsonWrapper command;
    ASSERT_EQ(command.Parse(text), ORSA_SUCCESS);
    ASSERT_EQ(CUIThreadManager::PushCommand(L"main", command), ORSA_SUCCESS);
    // Two lines, one per page of the chain: the opener and the popup.
    ASSERT_TRUE(Eventually([&] { return Console("other page").size() == 2; }));
    for (const std::string& line : Console("other page"))
        EXPECT_EQ(line.rfind("other page /other/index.html?_=", 0), 0u) << line;
}

TEST_F(NvWinDlgTest, PagePaintsOverTheColourKeyAndLeavesOfflineMode)
{
    // Offline is set before the window opens. Loading the page logs the offline state and clears
    // it.
    os::inet::InternetOptions::Instance().SetOffline(true);
    WritePage("main/index.html", R"(<style>html,body{margin:0;background:transparent}
#box{position:absolute;left:40px;top:30px;width:50px;height:20px;background:#ff0000}</style><div id="box"></div>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    EXPECT_TRUE(m_log->Contains("Connection is offline mode.", kTrace));
    EXPECT_FALSE(os::inet::InternetOptions::Instance().Offline());

    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    CNvWinDlg* dialog = dialogs[0];
    BYTE alpha = 0;
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(dialog->Handle(), &key, &alpha, &flags));
    EXPECT_EQ(key, kNvWinDlgColorKey);
    EXPECT_EQ(flags, LWA_COLORKEY);
    EXPECT_TRUE(GetWindowLongPtrW(dialog->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    // The surface is read on the dialog's thread, once it has painted the loaded page.
    struct Probe {
        CNvWinDlg* dialog;
        std::uint32_t box = 0;
        std::uint32_t outside = 0;
    } probe{dialog};
    ASSERT_TRUE(Eventually([&] {
        UpdateWindow(dialog->Handle());
        // (60, 40) lies inside #box, which spans 40 to 90 across and 30 to 50 down. (10, 10) lies
        // above and left of it. 0xFFFF0000 is #ff0000 with full alpha.
        probe.box = dialog->SurfacePixel(60, 40);
        probe.outside = dialog->SurfacePixel(10, 10);
        return probe.box == 0xFFFF0000u;
    }));
    EXPECT_EQ(probe.outside, 0xFFA20A91u); // the colour key, where the page is transparent
    // (95, 40) lies 5 px right of the box's right edge at 90, where the page is transparent.
    EXPECT_EQ(dialog->SurfacePixel(95, 40), 0xFFA20A91u);
}

TEST_F(NvWinDlgTest, DroppedFilesReachThePageAsOneArrayInDropOrder)
{
    WritePage("main/index.html", R"(<script>
function UiInternal_OnDHTMLDlgDragAndDropCallback(files) {
  console.log("dropped " + files.length + " " + JSON.stringify(files));
}
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    RECT rect{};
    GetWindowRect(dialogs[0]->Handle(), &rect);
    // The names contain escaped quotes and non-ASCII letters, and they are given out of
    // alphabetical order.
    const std::vector<std::wstring> files = {L"/data/b.txt", L"/data/a \"quoted\".txt", L"/data/\u00e9t\u00e9.log"};
    ASSERT_TRUE(os::user::input::DropFiles(rect.left + 50, rect.top + 50, files));
    ASSERT_TRUE(LogHas("console: dropped 3 "));
    // The page receives one array in drop order ("b" before "a"), with the quotes escaped by
    // JSON.stringify.
    EXPECT_EQ(Console("dropped"),
              std::vector<std::string>{"dropped 3 [\"/data/b.txt\",\"/data/a \\\"quoted\\\".txt\",\"/data/\u00e9t\u00e9.log\"]"});
    EXPECT_TRUE(m_log->Contains("DragDropFileName: /data/b.txt", kTrace));
}

TEST_F(NvWinDlgTest, PageOutsideTheUserInterfaceGetsNoExternalAndNoLocalFiles)
{
    const std::filesystem::path outside = Root().Path() / "outside" / "page.html";
    std::filesystem::create_directories(outside.parent_path());
    const std::string inside = "file:///" + Layout().WebFolder().string() + "/main/index.html";
    // The outside page logs whether it sees window.external, tries a synchronous read of a page in
    // www, then tries to navigate into www and logs 50 ms later.
    std::ofstream(outside) << "<html><body><script>"
                              "console.log('outside external ' + typeof window.external);"
                              "var x = new XMLHttpRequest(); x.open('GET', '" << inside << "', false);"
                              "try { x.send(); } catch (e) {}"
                              "console.log('outside read ' + x.status + ' ' + x.responseText.length);"
                              "location.href = '" << inside << "';"
                              "setTimeout(function () { console.log('outside still here'); }, 50);"
                              "</script></body></html>";
    WritePage("main/index.html",
              "<script>console.log('inside external ' + typeof window.external.extClose);"
              "if (!window.done) { window.done = 1; }</script>");
    // The start page moves to the outside file with extChangePage once loaded, with empty user
    // data.
    WritePage("main/start.html",
              "<script>window.onload = function () { window.external.extChangePage('file:///" + outside.string() + "', ''); };</script>");
    ASSERT_EQ(Push(L"main", L"/main/start.html"), ORSA_SUCCESS);
    // "still here" is logged 50 ms after the navigation attempt, so the outside page was still
    // shown then.
    ASSERT_TRUE(LogHas("console: outside still here"));
    EXPECT_EQ(Console("outside external"), std::vector<std::string>{"outside external undefined"});
    // Status 0 and an empty body: the read got nothing.
    EXPECT_EQ(Console("outside read"), std::vector<std::string>{"outside read 0 0"});
    EXPECT_TRUE(m_log->Contains("console: request refused: " + inside));
    // The page could not navigate back into the user interface either.
    EXPECT_TRUE(Console("inside external").empty());
}

TEST(NvWinDlgRules, DragAndResizeClassesAreMatchedExactlyInClassOrder)
{
    struct Case {
        const char* classes;
        int hitTest;
    };
    // Matching is by whole, case-sensitive class. The top border answers to ORSA_UI_CLASS_HTTOP
    // but not ORSA_UI_CSS_HTTOP, while the other borders listed use ORSA_UI_CSS_ names. When
    // several classes match, the first one in the attribute wins, and a double space still
    // separates classes. HTRIGHTX, with extra letters, matches nothing.
    const Case cases[] = {
        {"ORSA_UI_CLASS_DRAGABLE", HTCAPTION},
        {"button ORSA_UI_CLASS_DRAGABLE", HTCAPTION},
        {"orsa_ui_class_dragable", 0},
        {"ORSA_UI_CSS_DRAGABLE", 0}, // the caption name carries CLASS, not CSS
        {"ORSA_UI_CLASS_HTTOP", HTTOP},
        {"ORSA_UI_CSS_HTTOP", 0},
        {"ORSA_UI_CSS_HTLEFT ORSA_UI_CLASS_DRAGABLE", HTLEFT},
        {"ORSA_UI_CLASS_DRAGABLE  ORSA_UI_CSS_HTLEFT", HTCAPTION},
        {"ORSA_UI_CSS_HTBOTTOM", HTBOTTOM},
        {"ORSA_UI_CSS_HTBOTTOMLEFT", HTBOTTOMLEFT},
        {"ORSA_UI_CSS_HTBOTTOMRIGHT", HTBOTTOMRIGHT},
        {"ORSA_UI_CSS_HTRIGHT", HTRIGHT},
        {"ORSA_UI_CSS_HTTOPLEFT", HTTOPLEFT},
        {"x ORSA_UI_CSS_HTTOPRIGHT", HTTOPRIGHT},
        {"ORSA_UI_CSS_HTRIGHTX", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNvWinDlg::DragRegionOfClass(c.classes), c.hitTest) << c.classes;
}

TEST_F(NvWinDlgTest, ClassesDragAndSizeTheWindowAndKeysStayWithTheWindow)
{
    WritePage("main/index.html", R"(<style>body{margin:0}
.bar{position:absolute;left:0;top:0;width:400px;height:40px;background:#336}
#edge{position:absolute;left:700px;top:200px;width:100px;height:100px;background:#633}
#plain{position:absolute;left:0;top:300px;width:100px;height:100px;background:#363}</style>
<div class="bar ORSA_UI_CLASS_DRAGABLE"><span id="inner" class="label">Title</span></div>
<div id="edge" class="ORSA_UI_CSS_HTRIGHT"></div><div id="plain" class="orsa_ui_class_dragable"></div>
<script>
document.addEventListener("mousedown", function (e) { console.log("mousedown " + e.target.id); });
document.addEventListener("keydown", function (e) { console.log("key " + e.keyCode); });
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    CNvWinDlg* dialog = dialogs[0];
    HWND frame = GetParent(dialog->Handle());
    ASSERT_TRUE(Eventually([&] { return IsWindowVisible(dialog->Handle()) != FALSE; }));
    RECT start{};
    GetWindowRect(frame, &start);

    // Presses at (x, y) in screen coordinates, waits for the page's mousedown on `target`, then
    // moves in four quarter steps ending at (x + dx, y + dy) and releases. With dx 60, the steps
    // are 15, 30, 45 and 60.
    auto dragBy = [&](int x, int y, int dx, int dy, const std::string& target) {
        std::size_t before = Console("mousedown " + target).size();
        // The page's window is the one under the point (and not its frame) before the press.
        ASSERT_TRUE(Eventually([&] { return WindowFromPoint(POINT{x, y}) == dialog->Handle(); }));
        os::user::input::MoveTo(x, y);
        os::user::input::Press(os::user::input::Button::Left);
        // The page still gets its mouse-down; then the window follows the mouse.
        ASSERT_TRUE(Eventually([&] { return Console("mousedown " + target).size() > before; }));
        for (int step = 1; step <= 4; ++step)
            os::user::input::MoveTo(x + dx * step / 4, y + dy * step / 4);
        os::user::input::Release(os::user::input::Button::Left);
    };

    // A child without a drag class inside the caption element drags.
    dragBy(start.left + 10, start.top + 10, 60, 30, "inner");
    ASSERT_TRUE(Eventually([&] {
        RECT now{};
        GetWindowRect(frame, &now);
        return now.left == start.left + 60 && now.top == start.top + 30;
    }));
    RECT moved{};
    GetWindowRect(frame, &moved);
    // The right border class sizes the window.
    dragBy(moved.left + 750, moved.top + 250, 40, 0, "edge");
    ASSERT_TRUE(Eventually([&] {
        RECT now{};
        GetWindowRect(frame, &now);
        return now.right - now.left == (start.right - start.left) + 40 && now.left == moved.left;
    }));
    // A class name in the wrong letter case does nothing.
    RECT sized{};
    GetWindowRect(frame, &sized);
    // (50, 350) lies in #plain, which spans 300 to 400 down.
    dragBy(sized.left + 50, sized.top + 350, 50, 50, "plain");
    EXPECT_TRUE(Eventually([&] { return Console("mousedown plain").size() == 1; }));
    RECT still{};
    GetWindowRect(frame, &still);
    EXPECT_EQ(still.left, sized.left);
    EXPECT_EQ(still.top, sized.top);

    // Keys: Escape does not close, F5 and Ctrl+P never reach the page, other keys do.
    os::user::input::PressKeys({VK_ESCAPE});
    os::user::input::PressKeys({VK_F5});
    os::user::input::PressKeys({VK_CONTROL, 'P'});
    // 'A' is pressed last, so once "key 65" is logged the earlier keys have had their turn.
    os::user::input::PressKeys({'A'});
    ASSERT_TRUE(LogHas("console: key 65"));
    EXPECT_TRUE(IsWindowVisible(dialog->Handle()));
    // Codes 27, 116 and 80 are Escape, F5 and 'P'. Escape reaches the page and the window stays
    // visible.
    EXPECT_TRUE(m_log->Contains("console: key 27"));
    EXPECT_FALSE(m_log->Contains("console: key 116"));
    EXPECT_FALSE(m_log->Contains("console: key 80"));
}

TEST_F(NvWinDlgTest, SecondPopupOpenedBeforeTheFirstClosedLeavesTheFirstReachable)
{
    // Both popups are opened in the same onload, the second while the first is still open.
    WritePage("main/index.html", R"(<script>
window.onload = function () {
  window.external.extOpenNewPage("/main/popup.html", '{"n":1}');
  window.external.extOpenNewPage("/main/popup.html", '{"n":2}');
};
</script>)");
    // The second popup closes itself once loaded; the first stays.
    WritePage("main/popup.html", R"(<script>
var n = JSON.parse(window.external.extPeekUserdata())["ID_DATA_UIFRMWRK_USERDATA"].n;
window.onload = function () {
  console.log("popup " + n + " loaded");
  if (n == 2) setTimeout(function () { window.external.extClose(); }, 0);
};
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: popup 2 loaded"));
    ASSERT_TRUE(Eventually([&] { return Dialogs().size() == 2; })); // the opener and the first popup
    CNvWinDlg* opener = FindDialog(false);
    ASSERT_NE(opener, nullptr);
    HWND main = MainWindowOf(opener);
    // Closing the window closes the first popup too, so the thread ends.
    ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_TRUE(LogHas("remove from thread map. thread=main", kTrace));
}

namespace {

// A page outside the user interface that reports every event and drop it receives.
constexpr const char* kOutsidePage = "<html><body><script>"
                                     "function OnCorvaneEvent(name, data) { console.log('outside got ' + name); }"
                                     "function UiInternal_OnDHTMLDlgDragAndDropCallback(f) { console.log('outside dropped'); }"
                                     "console.log('outside loaded');"
                                     "</script></body></html>";

} // namespace

TEST_F(NvWinDlgTest, EventsWaitWhileAPageOutsideTheUserInterfaceIsShown)
{
    const std::filesystem::path outside = Root().Path() / "outside" / "page.html";
    std::filesystem::create_directories(outside.parent_path());
    std::ofstream(outside) << kOutsidePage;
    const std::string outsideUrl = "file:///" + outside.string();
    WritePage("main/start.html", "<script>window.onload = function () { window.external.extChangePage('" + outsideUrl + "', ''); };</script>");
    WritePage("main/back.html", R"(<script>
function UiInternal_OnDHTMLDlgDragAndDropCallback(files) { console.log("back dropped " + files.length); }
function OnCorvaneEvent(name, data) {
  if (name != "CV_NAVIGATE") return;
  console.log("back got " + JSON.stringify(data));
  if (data.out) window.external.extChangePage(')" + outsideUrl + R"(', '');
}
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/start.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: outside loaded"));

    // The session agent's data and a drop wait while the web page is shown...
    ASSERT_EQ(Push(L"main", L"/x", L"{\"k\":1}", true), ORSA_SUCCESS);
    // The window took the data, as its trace shows, but the outside page was not given it.
    ASSERT_TRUE(Eventually([&] { return Count("[wstrJsonData.c_str()={\"k\":1}]", kTrace) == 1; }));
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    RECT rect{};
    GetWindowRect(dialogs[0]->Handle(), &rect);
    ASSERT_TRUE(os::user::input::DropFiles(rect.left + 50, rect.top + 50, {L"/data/a.txt"}));
    // Two waiting warnings: one for the callback and one for the drop.
    ASSERT_TRUE(Eventually([&] { return Count("scripts wait for a page of the user interface", kWarning) >= 2; }));

    // ... and reach the next page of the user interface, in order.
    std::wstring text = L"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\","
                        L"\"ID_DATA_UIFRMWRK_URI\":\"/main/back.html\",\"ID_DATA_UIFRMWRK_MODE\":[\"ID_VALUE_UIFRMWRK_RENAVIGATE\"]}}";
    JsonWrapper command;
    ASSERT_EQ(command.Parse(text), ORSA_SUCCESS);
    // RENAVIGATE returns the window to the user interface. back.html then receives the waiting
    // data and, after it, the drop.
    ASSERT_EQ(CUIThreadManager::PushCommand(L"main", command), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: back dropped 1"));
    EXPECT_LT(IndexOf("console: back got {\"k\":1}"), IndexOf("console: back dropped 1"));
    EXPECT_TRUE(Console("outside got").empty());
    EXPECT_TRUE(Console("outside dropped").empty());

    // Waiting when the window closes, they go with it.
    ASSERT_EQ(Push(L"main", L"/x", L"{\"out\":1}", true), ORSA_SUCCESS);
    ASSERT_TRUE(Eventually([&] { return Console("outside loaded").size() == 2; }));
    ASSERT_EQ(Push(L"main", L"/x", L"{\"k\":2}", true), ORSA_SUCCESS);
    ASSERT_TRUE(Eventually([&] { return Count("[wstrJsonData.c_str()={\"k\":2}]", kTrace) == 1; }));
    // The window is closed while {"k":2} waits. The scripts are dropped with it, and the outside
    // page still received nothing.
    ASSERT_TRUE(PostMessageW(MainWindowOf(Dialogs()[0]), WM_CLOSE, 0, 0));
    ASSERT_TRUE(LogHas("remove from thread map. thread=main", kTrace));
    EXPECT_TRUE(LogHas("scripts dropped with the window [dropped=0x", kTrace));
    EXPECT_TRUE(Console("outside got").empty());
}

TEST_F(NvWinDlgTest, EventsAfterANavigationIsAskedForWaitForTheNextPage)
{
    // The slow image keeps a.html loading, so both events below queue for it.
    SlowServer server(1500);
    // On "go" a page asks for the next one; on "busy" it keeps its thread a while before it does.
    auto page = [](const std::string& name, const std::string& next) {
        // Each page logs its CV_NAVIGATE data. "busy" holds the UI thread for 1500 ms, and both
        // "go" and "busy" then move the window to `next`.
        return "<script>function OnCorvaneEvent(name, data) {"
               "  if (name != 'CV_NAVIGATE') return;"
               "  console.log('" + name + " got ' + JSON.stringify(data));"
               "  if (data.busy) { var end = Date.now() + 1500; while (Date.now() < end) {} }"
               "  if (data.go || data.busy) window.external.extChangePage('/main/" + next + "', '');"
               "}</script>";
    };
    WritePage("main/a.html", "<img src='" + server.Url("/slow.png") + "'>" + page("a", "b.html"));
    WritePage("main/b.html", page("b", "c.html"));
    // The pages chain a to b to c and back to a.
    WritePage("main/c.html", page("c", "a.html"));
    ASSERT_EQ(Push(L"main", L"/main/a.html"), ORSA_SUCCESS);
    // The navigation is complete but the document is not, so the events below must wait for a.
    ASSERT_TRUE(LogHas("==> CNvWinDlg::OnNavigateComplete"));
    // Both wait for the first page; the first asks for the next page, so the second is the next page's.
    ASSERT_EQ(Push(L"main", L"/x", L"{\"go\":1}", true), ORSA_SUCCESS);
    ASSERT_EQ(Push(L"main", L"/x", L"{\"n\":2}", true), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: b got {\"n\":2}"));
    EXPECT_EQ(Console("a got"), std::vector<std::string>{"a got {\"go\":1}"});

    // An event that comes while the page is busy, and is handled after it asked for the next page but
    // before that page began to load, is the next page's too.
    ASSERT_EQ(Push(L"main", L"/x", L"{\"busy\":1}", true), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: b got {\"busy\":1}"));
    ASSERT_EQ(Push(L"main", L"/x", L"{\"n\":3}", true), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: c got {\"n\":3}"));
    // b got exactly {"n":2} and {"busy":1}; {"n":3} went to c.
    EXPECT_EQ(Console("b got"), (std::vector<std::string>{"b got {\"n\":2}", "b got {\"busy\":1}"}));
}

TEST_F(NvWinDlgTest, LineAndParagraphSeparatorsInEventDataReachThePage)
{
    WritePage("main/index.html", R"(<script>
function codes(text) { return text.charCodeAt(1) + "," + text.length; }
function OnCorvaneEvent(name, data) {
  if (name == "CV_NAVIGATE") console.log("main got " + codes(data.ls) + " " + codes(data.ps));
  if (name == "CV_CHILD_POSTDATA") console.log("main got post " + codes(data.ls));
}
function UiInternal_OnDHTMLDlgDragAndDropCallback(files) { console.log("main dropped " + codes(files[0])); }
window.onload = function () { window.external.extOpenNewPage("/main/popup.html", "{}"); };
</script>)");
    // The popup posts U+2028 to its opener as a JSON escape, then closes.
    WritePage("main/popup.html", R"(<script>
window.onload = function () {
  console.log("popup posted " + window.external.extPostDataToParentWindow('{"ls":"a\u2028b"}'));
  window.external.extClose();
};
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: main got post 8232,3"));
    // Written as escapes in the command, and as the characters themselves.
    ASSERT_EQ(Push(L"main", L"/x", L"{\"ls\":\"a\\u2028b\",\"ps\":\"c\\u2029d\"}", true), ORSA_SUCCESS);
    ASSERT_EQ(Push(L"main", L"/x", L"{\"ls\":\"e\u2028f\",\"ps\":\"g\u2029h\"}", true), ORSA_SUCCESS);
    ASSERT_TRUE(Eventually([&] { return Console("main got 8232").size() == 2; }));
    EXPECT_EQ(Console("main got 8232"), (std::vector<std::string>(2, "main got 8232,3 8233,3")));

    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    RECT rect{};
    GetWindowRect(dialogs[0]->Handle(), &rect);
    ASSERT_TRUE(os::user::input::DropFiles(rect.left + 50, rect.top + 50, {L"/\u2028.txt"}));
    ASSERT_TRUE(LogHas("console: main dropped 8232,6"));
    EXPECT_FALSE(m_log->Contains("page script error"));
}

TEST_F(NvWinDlgTest, EachPopupPostsToItsOpenerAndClosingEndsEveryPopup)
{
    struct Case {
        const char* name;        // of the window and its folder
        const char* openerClose; // what the opener does once both posts came
    };
    // In "asked" the opener does nothing after both posts and the test closes the window. In
    // "itself" the opener calls extClose.
    const Case cases[] = {{"asked", ""}, {"itself", "window.external.extClose();"}};
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        // The opener opens two popups, the second while the first is open; each popup keeps a timer going
        // until it is closed, and posts its number to its opener on the first tick.
        WritePage(name + "/index.html", R"(<script>
var got = [];
function OnCorvaneEvent(event, data) {
  if (event != "CV_CHILD_POSTDATA") return;
  got.push(data.n);
  console.log(")" + name + R"( opener got " + got.join(","));
  if (got.length == 2) { )" + c.openerClose + R"( }
}
window.onload = function () {
  window.external.extOpenNewPage("/)" + name + R"(/popup.html", '{"n":1}');
  window.external.extOpenNewPage("/)" + name + R"(/popup.html", '{"n":2}');
};
</script>)");
        // Each popup logs a tick every 20 ms but posts only on the first one. ">>> 0" makes the
        // status unsigned, so toString(16) prints it without a minus sign.
        WritePage(name + "/popup.html", R"(<script>
var n = JSON.parse(window.external.extPeekUserdata())["ID_DATA_UIFRMWRK_USERDATA"].n;
var ticks = 0;
window.onload = function () {
  setInterval(function () {
    console.log(")" + name + R"( popup " + n + " tick");
    if (++ticks > 1) return;
    var status = window.external.extPostDataToParentWindow('{"n":' + n + '}') >>> 0;
    console.log(")" + name + R"( popup " + n + " posted " + status.toString(16));
  }, 20);
};
</script>)");
        std::wstring wname(name.begin(), name.end());
        ASSERT_EQ(Push(wname, L"/" + wname + L"/index.html"), ORSA_SUCCESS);
        ASSERT_TRUE(Eventually([&] { return Console(name + " popup 1 posted").size() + Console(name + " popup 2 posted").size() == 2; }));
        // The second popup's opener is the page that opened it, not the popup open before it.
        EXPECT_EQ(Console(name + " popup 1 posted"), std::vector<std::string>{name + " popup 1 posted 20ff0000"});
        EXPECT_EQ(Console(name + " popup 2 posted"), std::vector<std::string>{name + " popup 2 posted 20ff0000"});
        ASSERT_TRUE(LogHas("console: " + name + " opener got 1,2"));
        // An empty openerClose means the opener stays open, so the test closes it through its main
        // window.
        if (!*c.openerClose) {
            CNvWinDlg* opener = FindDialog(false);
            ASSERT_NE(opener, nullptr);
            ASSERT_TRUE(PostMessageW(MainWindowOf(opener), WM_CLOSE, 0, 0));
        }
        ASSERT_TRUE(LogHas("remove from thread map. thread=" + name, kTrace));
        EXPECT_TRUE(Dialogs().empty());
        // Nothing of either popup runs on.
        std::size_t ticks = Console(name + " popup").size();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Console(name + " popup").size(), ticks);
    }
}

TEST_F(NvWinDlgTest, PopupAskedForByAClosingPageIsDroppedWithALogLine)
{
    // extClose comes before extOpenNewPage in the same handler, so the popup is asked for by a
    // page that is already closing.
    WritePage("main/index.html", R"(<script>
window.onload = function () {
  window.external.extClose();
  window.external.extOpenNewPage("/main/popup.html", "{}");
};
</script>)");
    WritePage("main/popup.html", "<script>console.log('popup loaded');</script>");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("remove from thread map. thread=main", kTrace));
    EXPECT_TRUE(LogHas("popup request dropped", kWarning));
    EXPECT_TRUE(Console("popup loaded").empty());
}

TEST_F(NvWinDlgTest, PageSizesItsWindowOnlyWithinTheScreen)
{
    // The green background makes a painted pixel read 0xFF00FF00.
    WritePage("main/index.html", R"(<style>html,body{margin:0;background:#00ff00}</style><script>
function OnCorvaneEvent(name, data) {
  if (name != "CV_NAVIGATE") return;
  window.external.extSetWindowSize(data.cx, data.cy);
  console.log("sized " + data.cx + " " + data.cy);
}
</script>)");
    ASSERT_EQ(Push(L"main", L"/main/index.html"), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("<== CNvWinDlg::OnDocumentComplete"));
    std::vector<CNvWinDlg*> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    CNvWinDlg* dialog = dialogs[0];
    // The largest size a window may be dragged to. Requests above it are clamped to it.
    const int cxMax = GetSystemMetrics(SM_CXMAXTRACK);
    const int cyMax = GetSystemMetrics(SM_CYMAXTRACK);
    struct Case {
        int cx, cy;
        int width, height;
    };
    // 640x480 is kept. 60000 is clamped to the maximum. -5 becomes 0. The largest int height is
    // clamped to cyMax while the width of 700 is kept.
    const Case cases[] = {{640, 480, 640, 480}, {60000, 60000, cxMax, cyMax}, {-5, 300, 0, 300}, {700, 2147483647, 700, cyMax}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        std::wstring data = L"{\"cx\":" + std::to_wstring(c.cx) + L",\"cy\":" + std::to_wstring(c.cy) + L"}";
        ASSERT_EQ(Push(L"main", L"/x", data, true), ORSA_SUCCESS);
        ASSERT_TRUE(LogHas("console: sized " + std::to_string(c.cx) + " " + std::to_string(c.cy)));
        // The frame and the dialog must both take the size.
        for (HWND hwnd : {GetParent(dialog->Handle()), dialog->Handle()}) {
            RECT rect{};
            GetWindowRect(hwnd, &rect);
            EXPECT_EQ(rect.right - rect.left, c.width);
            EXPECT_EQ(rect.bottom - rect.top, c.height);
        }
    }
    // The window still paints (its surface is the new size), and closes when asked.
    ASSERT_EQ(Push(L"main", L"/x", L"{\"cx\":300,\"cy\":200}", true), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("console: sized 300 200"));
    ASSERT_TRUE(Eventually([&] {
        UpdateWindow(dialog->Handle());
        // (299, 199) is the last pixel inside 300x200 and must be green. (300, 10) lies just past
        // the width and must read 0.
        return dialog->SurfacePixel(299, 199) == 0xFF00FF00u && dialog->SurfacePixel(300, 10) == 0u;
    }));
    ASSERT_TRUE(PostMessageW(MainWindowOf(dialog), WM_CLOSE, 0, 0));
    EXPECT_TRUE(LogHas("remove from thread map. thread=main", kTrace));
}
