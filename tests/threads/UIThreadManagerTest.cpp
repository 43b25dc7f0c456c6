/*
 * Tests the UI thread manager in three groups. The pure helpers (time suffix, mode check) are
 * called directly. Queuing, limits and refusals are checked against a fresh host root without the
 * manager thread. With the manager thread running, the tests open real windows, deliver callbacks,
 * close and reopen windows and shut down. Commands are built as JSON text and parsed the way the
 * client's are, and most results are read from the captured log. Log checks are polled with
 * Eventually, since UI threads log asynchronously.
 */
#include "threads/UIThreadManager.h"
#include "diag/LogRecord.h"

#include "channel/WindowCommand.h"
#include "config/SignerList.h"
#include "fastcall/CFastCallMgr.h"
#include "os/crypto/Hex.h"
#include "platform/JsonBridgeLibrary.h"
#include "os/kernel/Handle.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/user/WinUser.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using testsupport::Eventually;

namespace {

// The levels records are written at.
using diag::kTrace;
using diag::kWarning;
using diag::kError;


// One window command. The defaults let a test write Push({L"name"}) for a plain start-up command
// with the default URI, no user data and no modes. omitUri leaves out the URI member entirely,
// which is not the same as an empty URI.
struct WindowSpec {
    WindowSpec(std::wstring name_, std::wstring uri_ = L"/main/index.html", std::wstring userData_ = L"",
               std::vector<std::wstring> modes_ = {}, bool omitUri_ = false)
        : name(std::move(name_)), uri(std::move(uri_)), userData(std::move(userData_)), modes(std::move(modes_)),
          omitUri(omitUri_)
    {
    }

    std::wstring name;
    std::wstring uri;
    std::wstring userData; // JSON text; empty: no user data
    std::vector<std::wstring> modes;
    bool omitUri;
};

// Builds a command the way the client hands one over: parsed from its text.
JsonWrapper Command(const WindowSpec& spec)
{
    // The name and URI are pasted in without escaping, so they must not contain quotes or
    // backslashes. userData goes in as raw JSON, so a quoted string stays a JSON string and braces
    // make an object.
    std::wstring text = L"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + spec.name + L"\"";
    if (!spec.omitUri)
        text += L",\"ID_DATA_UIFRMWRK_URI\":\"" + spec.uri + L"\"";
    if (!spec.userData.empty())
        text += L",\"ID_DATA_UIFRMWRK_USERDATA\":" + spec.userData;
    if (!spec.modes.empty()) {
        text += L",\"ID_DATA_UIFRMWRK_MODE\":[";
        for (std::size_t i = 0; i < spec.modes.size(); ++i)
            text += (i ? L",\"" : L"\"") + spec.modes[i] + L"\"";
        text += L"]";
    }
    text += L"}}";
    JsonWrapper command;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; a parse failure is reported and the wrapper is still returned.
    EXPECT_EQ(command.Parse(text), ORSA_SUCCESS);
    return command;
}

ORSA_STATUS Push(const WindowSpec& spec)
{
    JsonWrapper command = Command(spec);
    // The command is a named local because PushCommand rewrites it: its URI gains the time suffix,
    // as a later test reads back.
    return CUIThreadManager::PushCommand(spec.name, command);
}

// Collects this process's top-level windows that have no owner; windows of other processes are
// skipped. The vector reaches the callback through lParam.
std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid == GetCurrentProcessId() && !GetWindow(hwnd, GW_OWNER))
                reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The record of a script run in a page.
std::string PageScript(const std::string& script)
{
    // Start of the record a page logs when it runs a script. Callers match it at the start of the
    // record text, and add the closing bracket when they need an exact match.
    return "[wstrScript.c_str()=" + script;
}

// Counts the records that contain part, optionally only at one level. Used where an event must
// appear an exact number of times, not just at least once.
std::size_t Count(const testsupport::LogCapture& log, const std::string& part,
                  std::uint32_t level = testsupport::LogCapture::kAnyLevel)
{
    std::size_t count = 0;
    for (const auto& record : log.Records()) {
        // The bool adds 1 for each record that matches both conditions.
        count += (level == testsupport::LogCapture::kAnyLevel || record.level == level) &&
                 record.text.find(part) != std::string::npos;
    }
    return count;
}

// A fresh host root and a log of the test's own. The manager's state is process-wide; every test case runs
// in a process of its own.
class ThreadManagerTest : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        // The base fixture's root must exist before the log is directed into its log folder.
        HostRootFixture::SetUp();
        m_log = std::make_unique<testsupport::LogCapture>(Root().Path() / "log");
        ASSERT_TRUE(m_log->Ready());
    }
    void TearDown() override
    {
        // The capture, and with it the default log handle, goes before the root and its folder are
        // removed.
        m_log.reset();
        HostRootFixture::TearDown();
    }

    bool LogHas(const std::string& part, std::uint32_t level = testsupport::LogCapture::kAnyLevel)
    {
        // Polls, because UI threads may write their records after the triggering call has
        // returned.
        return Eventually([&] { return m_log->Contains(part, level); });
    }

    std::unique_ptr<testsupport::LogCapture> m_log;
};

// The same with the manager thread running, so UI threads really start and windows really open.
class RunningManagerTest : public ThreadManagerTest {
protected:
    void SetUp() override
    {
        ThreadManagerTest::SetUp();
        // Initialize hands back the no-thread event. m_running is set only after it succeeds, so
        // TearDown never uninitializes a manager that did not start.
        ASSERT_EQ(CUIThreadManager::Initialize(&m_noThreadEvent), ORSA_SUCCESS);
        m_running = true;
    }
    void TearDown() override
    {
        // Tests that shut the manager down themselves clear m_running, so Uninitialize is not
        // called twice.
        if (m_running)
            CUIThreadManager::Uninitialize();
        ThreadManagerTest::TearDown();
    }

    // Waits until `count` windows of the named thread have been created with their page data.
    bool WindowOpened(const std::string& pageData, std::size_t count = 1)
    {
        // The closing bracket makes the match exact, so page data "1" does not also match "12".
        std::string part = "[m_wstrPageData=" + pageData + "]";
        return Eventually([&] { return Count(*m_log, part) >= count; });
    }

    HANDLE m_noThreadEvent = nullptr;
    bool m_running = false;
};

} // namespace

// The suffix is appended with ?_= even after an existing query, e.g. a.html?x=1 becomes
// a.html?x=1?_=1700000000. An empty URI gets only the suffix.
TEST(UIThreadManagerLogic, TimeSuffixIsAppendedEvenToAQuery)
{
    struct Case {
        std::wstring uri;
        std::int64_t seconds;
        std::wstring queued;
    };
    const Case cases[] = {
        {L"main.html", 1700000000, L"main.html?_=1700000000"},
        {L"a.html?x=1", 1700000000, L"a.html?x=1?_=1700000000"},
        {L"", 5, L"?_=5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUIThreadManager::AppendTimeSuffix(c.uri, c.seconds), c.queued);
}

TEST(UIThreadManagerLogic, ModeIsSetOnlyByAnArrayElementOfExactlyItsText)
{
    struct Case {
        const wchar_t* modeMember; // the JSON text of "ID_DATA_UIFRMWRK_MODE", null: absent
        bool callback;
    };
    const Case cases[] = {
        {nullptr, false},
        {L"[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"]", true},
        {L"[\"ID_VALUE_UIFRMWRK_RENAVIGATE\",\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"]", true},
        {L"\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"", false}, // a single string is no array
        {L"[\"id_value_uiFrmWrk_javascript_callback\"]", false}, // case matters
        {L"{\"0\":\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"}", false},
        {L"[[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"]]", false},
    };
    // Each case puts the mode member into an otherwise empty object; a null modeMember leaves the
    // object empty.
    for (const Case& c : cases) {
        std::wstring text = L"{";
        if (c.modeMember)
            text += std::wstring(L"\"ID_DATA_UIFRMWRK_MODE\":") + c.modeMember;
        text += L"}";
        JsonWrapper templ;
        ASSERT_EQ(templ.Parse(text), ORSA_SUCCESS);
        // The streamed text names the failing case. The wide literal is narrowed character by
        // character, which is enough for these ASCII cases.
        EXPECT_EQ(CUIThreadManager::IsModeSet(templ, ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK), c.callback)
            << (c.modeMember ? std::string(c.modeMember, c.modeMember + std::wcslen(c.modeMember)) : "absent");
    }
}

// With a limit of 2 and "x" exempt, a and b fill both slots, x is recorded without counting, and c
// is refused with a warning.
TEST_F(ThreadManagerTest, LimitRefusesNewNamesAndTheExceptionNeitherCountsNorIsRefused)
{
    CUIThreadManager::SetMaxThreadNum(2);
    CUIThreadManager::SetMaxThreadException(L"x");
    // Refused or not, every command is accepted with success.
    for (const wchar_t* name : {L"a", L"x", L"b", L"c", L"x"})
        EXPECT_EQ(Push({name}), ORSA_SUCCESS);
    // An entry that was recorded has its start-up command queued; a refused name has no entry.
    std::wstring data;
    // PopCommand takes one queued command off the named entry's queue and fails when there is none
    // or no entry.
    EXPECT_TRUE(CUIThreadManager::PopCommand(L"a", data));
    EXPECT_TRUE(CUIThreadManager::PopCommand(L"b", data));
    EXPECT_TRUE(CUIThreadManager::PopCommand(L"x", data));
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"x", data)); // the second "x" found its entry: no mode, no change
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"c", data));
    // The limit is logged in hexadecimal, 0x2 for 2.
    EXPECT_TRUE(m_log->Contains("reach maximum thread count=0x2, thread=c", kWarning));
    EXPECT_TRUE(m_log->Contains("Filter out the UI thread is exactly matached to exception.[wstrThreadName=x]", kTrace));

    // 0 removes the limit.
    CUIThreadManager::SetMaxThreadNum(0);
    // With the limit removed, c is now recorded and its start-up command queued.
    EXPECT_EQ(Push({L"c"}), ORSA_SUCCESS);
    EXPECT_TRUE(CUIThreadManager::PopCommand(L"c", data));
}

TEST_F(ThreadManagerTest, EmptyNameMatchesTheEmptyExceptionAndIsNeverRefused)
{
    // With a limit of 1, a takes the only slot. The empty name is still recorded, since it matches
    // the exception this test never sets, while b is refused.
    CUIThreadManager::SetMaxThreadNum(1);
    EXPECT_EQ(Push({L"a"}), ORSA_SUCCESS);
    EXPECT_EQ(Push({L""}), ORSA_SUCCESS);
    EXPECT_EQ(Push({L"b"}), ORSA_SUCCESS);
    std::wstring data;
    EXPECT_TRUE(CUIThreadManager::PopCommand(L"", data));
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"b", data));
}

TEST_F(ThreadManagerTest, TemplateWithoutUriIsRefusedAndRecordsNothing)
{
    // The status is compared as a raw number. Besides refusing, the push logs the missing URI at
    // error level and records no entry.
    EXPECT_EQ(Push({L"a", L"", L"", {}, true}), 0xE0FF0007u);
    std::wstring data;
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"a", data));
    EXPECT_TRUE(m_log->Contains("Missing Argument: ID_DATA_UIFRMWRK_URI", kError));
}

TEST_F(ThreadManagerTest, UriIsRewrittenInTheCommandAndUserDataIsQueuedAsCompactText)
{
    // The user data has spaces, to show that the queued text is written back compactly.
    JsonWrapper command = Command({L"a", L"a.html?x=1", L"{ \"k\" : 1 }"});
    auto before = std::chrono::system_clock::now();
    ASSERT_EQ(CUIThreadManager::PushCommand(L"a", command), ORSA_SUCCESS);
    auto after = std::chrono::system_clock::now();
    std::wstring uri = command[ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE][ID_DATA_UIFRMWRK_URI].GetString();
    // rfind at position 0 tests the prefix; on failure the URI's size is printed.
    ASSERT_EQ(uri.rfind(L"a.html?x=1?_=", 0), 0u) << uri.size();
    // 13 is the length of a.html?x=1?_= (10 + 3), so what follows it is the seconds.
    std::int64_t seconds = std::stoll(uri.substr(13));
    // The suffix must be whole seconds since the epoch, between the two clock readings.
    EXPECT_GE(seconds, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
    EXPECT_LE(seconds, std::chrono::duration_cast<std::chrono::seconds>(after.time_since_epoch()).count());

    std::wstring data;
    ASSERT_TRUE(CUIThreadManager::PopCommand(L"a", data));
    EXPECT_EQ(data, L"{\"k\":1}");

    // Without user data the queued text is empty.
    ASSERT_EQ(Push({L"b"}), ORSA_SUCCESS);
    ASSERT_TRUE(CUIThreadManager::PopCommand(L"b", data));
    EXPECT_EQ(data, L"");
}

TEST_F(ThreadManagerTest, DroppableCommandForAMissingThreadIsDropped)
{
    // DISCARD_ON_NOT_EXIST for a name with no entry: the push still succeeds, but the command is
    // dropped with a warning and no entry is made.
    EXPECT_EQ(Push({L"a", L"/a", L"1", {ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST}}), ORSA_SUCCESS);
    std::wstring data;
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"a", data));
    EXPECT_TRUE(m_log->Contains("cannot find associated thread and this command is drop-able, thread=a", kWarning));
}

TEST_F(ThreadManagerTest, CallbacksQueueForAnExistingEntryOldestFirst)
{
    // The first push creates the entry with user data 0; callbacks 1 to 3 then queue behind it.
    ASSERT_EQ(Push({L"a", L"/a", L"0"}), ORSA_SUCCESS);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(Push({L"a", L"/a", std::to_wstring(i), {ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK}}), ORSA_SUCCESS);
    // Re-navigation without a thread object touches nothing.
    ASSERT_EQ(Push({L"a", L"/b", L"9", {ID_VALUE_UIFRMWRK_RENAVIGATE}}), ORSA_SUCCESS);
    std::wstring data;
    // Pops return 0, 1, 2, 3 in that order; the re-navigation's 9 never entered the queue.
    for (int i = 0; i <= 3; ++i) {
        ASSERT_TRUE(CUIThreadManager::PopCommand(L"a", data));
        EXPECT_EQ(data, std::to_wstring(i));
    }
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"a", data));
}

TEST_F(RunningManagerTest, FirstCommandOpensAWindowWithItsUserDataAndASecondWithoutModeChangesNothing)
{
    ASSERT_EQ(Push({L"main", L"/main/index.html", L"{\"a\":1}"}), ORSA_SUCCESS);
    ASSERT_TRUE(WindowOpened("{\"a\":1}"));
    // queued=0x1: one command was waiting when the thread was created.
    EXPECT_TRUE(m_log->Contains("create thread. thread=main, queued=0x1", kTrace));
    // The logged start URI carries the time suffix.
    EXPECT_TRUE(m_log->Contains("[m_wstrStartURI=/main/index.html?_="));

    ASSERT_EQ(Push({L"main", L"/other.html", L"{\"a\":2}"}), ORSA_SUCCESS);
    std::wstring data;
    // The second command has no mode, so it neither queues anything nor opens a second window.
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"main", data));
    EXPECT_EQ(TopLevelWindows().size(), 1u);
}

TEST_F(RunningManagerTest, MainWindowIsAnInvisibleZeroSizeApplicationWindow)
{
    JsonWrapper command = Command({L"main"});
    // The styles go into the parsed template before the push, as unsigned values.
    command[ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE][ID_DATA_UIFRMWRK_ADD_STYLES] = std::uint32_t{WS_EX_TOOLWINDOW};
    command[ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE][ID_DATA_UIFRMWRK_REMOVE_STYLES] = std::uint32_t{WS_EX_APPWINDOW};
    ASSERT_EQ(CUIThreadManager::PushCommand(L"main", command), ORSA_SUCCESS);
    // Waits for the dialog's initialization to finish, so the window exists before it is
    // enumerated.
    ASSERT_TRUE(LogHas("<== InvisibleMainDlg::OnInitDialog", kTrace));
    std::vector<HWND> windows = TopLevelWindows();
    ASSERT_EQ(windows.size(), 1u);
    HWND hwnd = windows[0];
    // Two round trips through the window's loop: the dialog's attempt to show itself has been made by then.
    SendMessageW(hwnd, WM_NULL, 0, 0);
    SendMessageW(hwnd, WM_NULL, 0, 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // The rect starts non-zero, so a zero size can only come from GetWindowRect.
    RECT rect{1, 1, 1, 1};
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);
    // Every bit of this mask must be set in the window style.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & 0x800B0000u, 0x800B0000u);
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0u);
    EXPECT_EQ(exStyle & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    // The record shows the remove and add styles set above, in hexadecimal.
    EXPECT_TRUE(m_log->Contains("[dwRemoveStyles=0x40000][dwAddStyles=0x80]"));
}

TEST_F(RunningManagerTest, CommandWithoutUserDataOpensAWindowWithEmptyPageData)
{
    ASSERT_EQ(Push({L"main"}), ORSA_SUCCESS);
    // The queued command without user data carries empty text, so the page data is empty.
    ASSERT_TRUE(LogHas("[m_wstrPageData=]"));
}

TEST_F(RunningManagerTest, CallbackCommandsReachTheOpenWindowInOrderEachOnce)
{
    ASSERT_EQ(Push({L"main", L"/main/index.html", L"{\"a\":1}"}), ORSA_SUCCESS);
    ASSERT_TRUE(WindowOpened("{\"a\":1}"));

    // Enough commands that many are waiting while the window takes them.
    constexpr int kCommands = 25;
    {
        // All at once, so that many wait while the window takes them one by one.
        std::lock_guard<RecursiveLock> guard(CUIThreadManager::Lock());
        for (int i = 0; i < kCommands; ++i) {
            // Each push carries a distinct k, so the order and any duplicates can be checked.
            ASSERT_EQ(Push({L"main", L"/x", L"{\"k\":" + std::to_wstring(i) + L"}",
                            {ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK}}),
                      ORSA_SUCCESS);
        }
    }
    // The script for the last k; once it is logged, every earlier one should be logged too.
    std::string last = PageScript("OnCorvaneEvent(\"CV_NAVIGATE\",{\"k\":" + std::to_string(kCommands - 1) + "});");
    ASSERT_TRUE(LogHas(last));
    std::vector<std::string> scripts;
    for (const auto& record : m_log->Records()) {
        // Only records that begin with the navigate-event script count.
        if (record.text.rfind(PageScript("OnCorvaneEvent(\"CV_NAVIGATE\""), 0) == 0)
            scripts.push_back(record.text);
    }
    // Exactly 25 such scripts: none lost, none run twice.
    ASSERT_EQ(scripts.size(), static_cast<std::size_t>(kCommands));
    for (int i = 0; i < kCommands; ++i)
        EXPECT_EQ(scripts[i], PageScript("OnCorvaneEvent(\"CV_NAVIGATE\",{\"k\":" + std::to_string(i) + "});") + "]");
}

TEST_F(RunningManagerTest, CallbackWaitingWhenItsWindowClosesIsDroppedOrReopensTheWindow)
{
    struct Case {
        bool droppable;
        bool reopens;
    };
    // Two rounds in one process, with distinct names so that their log records do not mix.
    for (const Case& kase : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(kase.droppable ? "droppable" : "not droppable");
        std::wstring name = kase.droppable ? L"drop" : L"keep";
        std::string opened = kase.droppable ? "\"first-drop\"" : "\"first-keep\"";
        // The page data is a JSON string, so its quotes appear in the logged page data.
        ASSERT_EQ(Push({name, L"/w", kase.droppable ? L"\"first-drop\"" : L"\"first-keep\""}), ORSA_SUCCESS);
        ASSERT_TRUE(WindowOpened(opened));
        std::vector<HWND> windows = TopLevelWindows();
        ASSERT_EQ(windows.size(), 1u);
        {
            // With the manager held off, the window closes and its thread ends before the callback is queued,
            // so the callback can only be handled by the entry whose thread has gone.
            std::lock_guard<RecursiveLock> guard(CUIThreadManager::Lock());
            ASSERT_TRUE(PostMessageW(windows[0], WM_CLOSE, 0, 0));
            // Waits until the window is destroyed before the late callback is pushed.
            ASSERT_TRUE(Eventually([&] { return !IsWindow(windows[0]); }));
            std::vector<std::wstring> modes = {ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK};
            // Only the droppable round adds DISCARD_ON_NOT_EXIST.
            if (kase.droppable)
                modes.push_back(ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST);
            ASSERT_EQ(Push({name, L"/w", L"\"late\"", modes}), ORSA_SUCCESS);
        }
        // A narrow copy of the name, for matching log text; the names are ASCII.
        std::string nameText(name.begin(), name.end());
        if (kase.reopens) {
            // The waiting command becomes the new window's start-up data.
            ASSERT_TRUE(WindowOpened("\"late\""));
            // The new thread started with one queued command, the late callback.
            EXPECT_TRUE(m_log->Contains("create thread. thread=" + nameText + ", queued=0x1", kTrace));
            // The late callback was taken as page data, not run as a navigate-event script.
            EXPECT_FALSE(m_log->Contains(PageScript("OnCorvaneEvent(\"CV_NAVIGATE\"")));
            // Close it again; with nothing queued the entry goes.
            EnumWindows(
                [](HWND hwnd, LPARAM) -> BOOL {
                    PostMessageW(hwnd, WM_CLOSE, 0, 0);
                    return TRUE;
                },
                0);
        } else {
            // Droppable: the waiting callback is discarded from the gone thread's queue.
            ASSERT_TRUE(LogHas("discard a command from queue. thread=" + nameText, kTrace));
        }
        // In both rounds the entry is removed once its thread ends with nothing queued.
        ASSERT_TRUE(LogHas("remove from thread map. thread=" + nameText, kTrace));
        // Thread creations for this name: 2 when the window reopened, 1 when the callback was
        // dropped.
        EXPECT_EQ(Count(*m_log, "create thread. thread=" + nameText, kTrace), kase.reopens ? 2u : 1u);
    }
}

// Three callbacks wait while the window is gone. The oldest, one, becomes the reopened window's
// page data, and two and three run as events.
TEST_F(RunningManagerTest, ReopenedWindowTakesTheOldestWaitingCommandAndTheRestAsEvents)
{
    ASSERT_EQ(Push({L"main", L"/w", L"\"start\""}), ORSA_SUCCESS);
    ASSERT_TRUE(WindowOpened("\"start\""));
    std::vector<HWND> windows = TopLevelWindows();
    ASSERT_EQ(windows.size(), 1u);
    {
        std::lock_guard<RecursiveLock> guard(CUIThreadManager::Lock());
        ASSERT_TRUE(PostMessageW(windows[0], WM_CLOSE, 0, 0));
        ASSERT_TRUE(Eventually([&] { return !IsWindow(windows[0]); }));
        for (const wchar_t* data : {L"\"one\"", L"\"two\"", L"\"three\""})
            ASSERT_EQ(Push({L"main", L"/w", data, {ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK}}), ORSA_SUCCESS);
    }
    ASSERT_TRUE(WindowOpened("\"one\""));
    ASSERT_TRUE(LogHas(PageScript("OnCorvaneEvent(\"CV_NAVIGATE\",\"three\");")));
    // queued=0x3: all three were waiting when the new thread was created.
    EXPECT_TRUE(m_log->Contains("create thread. thread=main, queued=0x3", kTrace));
    EXPECT_EQ(Count(*m_log, PageScript("OnCorvaneEvent(\"CV_NAVIGATE\",\"two\");")), 1u);
    // one, already the page data, is not also run as an event.
    EXPECT_EQ(Count(*m_log, PageScript("OnCorvaneEvent(\"CV_NAVIGATE\",\"one\");")), 0u);
}

TEST_F(RunningManagerTest, ReNavigationReachesTheOpenWindow)
{
    ASSERT_EQ(Push({L"main", L"/first.html", L"1"}), ORSA_SUCCESS);
    ASSERT_TRUE(WindowOpened("1"));
    ASSERT_EQ(Push({L"main", L"/second.html", L"2", {ID_VALUE_UIFRMWRK_RENAVIGATE}}), ORSA_SUCCESS);
    // Re-navigation also adds the time suffix to the URI.
    EXPECT_TRUE(LogHas("re-navigate uri=/second.html?_=", kTrace));
    EXPECT_TRUE(LogHas("==> InvisibleMainDlg::OnReNavigatePopup", kTrace));
    EXPECT_TRUE(LogHas("[m_wstrStartURI=/second.html?_="));
    // The page goes there.
    EXPECT_TRUE(LogHas("Converted True Navigate Path: file:///", kTrace));
    EXPECT_TRUE(LogHas("/www/second.html?_=", kTrace));
    std::wstring data;
    EXPECT_FALSE(CUIThreadManager::PopCommand(L"main", data)); // the queue is untouched
}

TEST_F(RunningManagerTest, LastWindowClosingSetsTheNoThreadEventAndTheRefusal)
{
    ASSERT_EQ(Push({L"main"}), ORSA_SUCCESS);
    ASSERT_TRUE(LogHas("<== InvisibleMainDlg::OnInitDialog", kTrace));
    // While a window is open, commands are accepted.
    EXPECT_FALSE(CUIThreadManager::IsRefusingCommands());
    for (HWND hwnd : TopLevelWindows())
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    // The event is set once the last UI thread has ended; kGuardMs bounds the wait.
    ASSERT_EQ(WaitForSingleObject(m_noThreadEvent, testsupport::kGuardMs), WAIT_OBJECT_0);
    // From then on the manager refuses commands.
    EXPECT_TRUE(CUIThreadManager::IsRefusingCommands());
    // Every further pass sets it again until the stop request comes.
    EXPECT_EQ(WaitForSingleObject(m_noThreadEvent, testsupport::kGuardMs), WAIT_OBJECT_0);
}

TEST_F(RunningManagerTest, ShutdownClosesEveryWindowAndWaitsForTheirThreads)
{
    for (const wchar_t* name : {L"a", L"b", L"c"})
        ASSERT_EQ(Push({name, L"/w", std::wstring(L"\"") + name + L"\""}), ORSA_SUCCESS);
    ASSERT_TRUE(WindowOpened("\"c\""));
    ASSERT_TRUE(Eventually([] { return TopLevelWindows().size() == 3; }));
    // Uninitialize returns after the windows have closed and their threads have been joined, so
    // the checks below need no polling.
    CUIThreadManager::Uninitialize();
    m_running = false;
    EXPECT_TRUE(TopLevelWindows().empty());
    EXPECT_TRUE(m_log->Contains("start to join thread & notify stop", kTrace));
    // One removal per window: a, b and c.
    EXPECT_EQ(Count(*m_log, "remove from thread map. thread=", kTrace), 3u);
    // That warning is written only when shutdown comes before any command, as the next test
    // checks.
    EXPECT_FALSE(m_log->Contains("window manager shutdown without processing any commands"));
}

TEST_F(RunningManagerTest, ShutdownBeforeAnyCommandCompletes)
{
    // With no command ever pushed, shutdown logs a warning and still joins.
    CUIThreadManager::Uninitialize();
    m_running = false;
    EXPECT_TRUE(m_log->Contains("window manager shutdown without processing any commands", kWarning));
    EXPECT_TRUE(m_log->Contains("start to join thread & notify stop", kTrace));
}

TEST_F(ThreadManagerTest, ManagerThreadUnloadsThePlugInLibrariesWhenItEnds)
{
    // The host root accepts the build's signer, so the build's example plug-in loads.
    std::ifstream keyFile(PANEHOST_SIGNING_PUBLIC_KEY);
    // The key file holds the signer's public key as hex text, which must decode to 32 bytes.
    std::string hex;
    ASSERT_TRUE(keyFile >> hex);
    auto bytes = os::crypto::FromHex(hex);
    ASSERT_TRUE(bytes && bytes->size() == 32);
    os::crypto::Ed25519PublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    CorvaneUtility::Configuration::SignerList signers;
    signers.Add(key, "build signer");
    // Saved as the default signer list, so the plug-in's signature can be checked against the
    // build's key.
    ASSERT_TRUE(signers.Save(CorvaneUtility::Configuration::SignerList::DefaultFile()));
    std::filesystem::path folder = Root().Path() / "plugins";
    // The plug-in and its signature file are copied side by side into the root's plugins folder.
    std::filesystem::create_directories(folder);
    for (const char* file : {"echoplugin.so", "echoplugin.so.sig"})
        std::filesystem::copy_file(testsupport::BinaryDir() / file, folder / file);

    // The host has loaded the JSON library by the time page script calls plug-ins; the plug-in links it.
    ASSERT_NE(platform::JsonBridgeLibrary::Get(), nullptr);
    STRUCT_FASTCALL_INTERFACE stInterface;
    // Looking the interface up by path loads the library into the cache, giving a count of 1.
    ASSERT_EQ(CFastCallMgr::LookUpInterfaceByLibraryPath((folder / "echoplugin.so").wstring(), stInterface),
              ORSA_SUCCESS);
    ASSERT_EQ(CFastCallMgr::CachedLibraryCount(), 1u);

    HANDLE hNoThreadEvent = nullptr;
    ASSERT_EQ(CUIThreadManager::Initialize(&hNoThreadEvent), ORSA_SUCCESS);
    // Starting the manager leaves the cache as it was.
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 1u);
    CUIThreadManager::Uninitialize();
    // Ending the manager thread empties the cache.
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 0u);
}
