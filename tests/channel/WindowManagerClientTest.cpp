#include "channel/WindowManagerClient.h"
#include "diag/LogRecord.h"

#include "os/kernel/File.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"
#include "os/user/WinUser.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

using os::kernel::UniqueHandle;
using testsupport::Eventually;

namespace {

// The levels records are written at.
using diag::kTrace;
using diag::kError;

std::vector<unsigned char> Utf16Bytes(std::u16string_view text, bool terminate = true)
{
    std::vector<unsigned char> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    if (terminate) {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

std::u16string LocaleCommand(int id)
{
    std::string text = "{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":" + std::to_string(id) + "}}";
    return std::u16string(text.begin(), text.end());
}

// Where each record containing `part` stands in the log, in log order.
std::vector<std::size_t> Positions(const testsupport::LogCapture& log, const std::string& part,
                                   std::uint32_t level = testsupport::LogCapture::kAnyLevel)
{
    std::vector<std::size_t> positions;
    auto records = log.Records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if ((level == testsupport::LogCapture::kAnyLevel || records[i].level == level) &&
            records[i].text.find(part) != std::string::npos)
            positions.push_back(i);
    }
    return positions;
}

BOOL PostCloseToTopLevel(HWND hwnd, LPARAM)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() && !GetWindow(hwnd, GW_OWNER))
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

// The client reads standard input, so each test gives it a pipe of its own there, with the session agent's
// event created beforehand and an event standing in for the agent's process (set: the agent has ended).
class WindowManagerClientTest : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        m_log = std::make_unique<testsupport::LogCapture>(Root().Path() / "log");
        ASSERT_TRUE(m_log->Ready());
        m_ack.Reset(CreateEventW(nullptr, FALSE, FALSE, PIPE_SYNC_EVENT_NAME));
        ASSERT_TRUE(m_ack);
        m_host.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        m_read.Reset(readEnd);
        m_write.Reset(writeEnd);
        m_savedInput = GetStdHandle(STD_INPUT_HANDLE);
        ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, m_read.Get()));
        ASSERT_EQ(CWindowManagerClient::Initialize(m_host.Get()), ORSA_SUCCESS);
    }

    void TearDown() override
    {
        if (m_run.valid() && !RunEnded(0)) {
            SetEvent(m_host.Get());
            EXPECT_TRUE(RunEnded(testsupport::kGuardMs));
        }
        CWindowManagerClient::Uninitialize();
        SetStdHandle(STD_INPUT_HANDLE, m_savedInput);
        m_log.reset();
        HostRootFixture::TearDown();
    }

    // A table's next case: a fresh host root, log, pipe and client, as for a test of its own.
    void StartAfresh()
    {
        TearDown();
        SetUp();
    }

    void StartRun()
    {
        m_run = std::async(std::launch::async, [] { CWindowManagerClient::Run(); });
    }

    bool RunEnded(int guardMs)
    {
        return m_run.wait_for(std::chrono::milliseconds(guardMs)) == std::future_status::ready;
    }

    void Write(const std::vector<unsigned char>& bytes)
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(m_write.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }

    DWORD Acks()
    {
        DWORD count = 0;
        EXPECT_TRUE(os::kernel::GetEventSetCount(m_ack.Get(), &count));
        return count;
    }

    DWORD BytesInPipe()
    {
        DWORD available = 0;
        EXPECT_TRUE(PeekNamedPipe(m_read.Get(), nullptr, 0, nullptr, &available, nullptr));
        return available;
    }

    bool LogHas(const std::string& part, std::uint32_t level = testsupport::LogCapture::kAnyLevel)
    {
        return Eventually([&] { return m_log->Contains(part, level); });
    }

    std::unique_ptr<testsupport::LogCapture> m_log;
    UniqueHandle m_ack;
    UniqueHandle m_host;
    UniqueHandle m_read;
    UniqueHandle m_write;
    HANDLE m_savedInput = nullptr;
    std::future<void> m_run;
};

} // namespace

TEST_F(WindowManagerClientTest, TwoCommandsInOneWriteRunInOrderWithTwoAcknowledgements)
{
    StartRun();
    std::vector<unsigned char> block = Utf16Bytes(LocaleCommand(7));
    std::vector<unsigned char> second = Utf16Bytes(LocaleCommand(9));
    block.insert(block.end(), second.begin(), second.end());
    Write(block);

    ASSERT_TRUE(Eventually([&] { return Acks() == 2; }));
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 9u);
    auto first = Positions(*m_log, "ID_DATA_UIFRMWRK_LANGUAGE_ID\":7}}]", kTrace);
    auto then = Positions(*m_log, "ID_DATA_UIFRMWRK_LANGUAGE_ID\":9}}]", kTrace);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(then.empty());
    EXPECT_LT(first.front(), then.front());
    EXPECT_EQ(Positions(*m_log, "ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE is not found.", kTrace).size(), 2u);
}

TEST_F(WindowManagerClientTest, SplitCommandWaitsForItsNul)
{
    StartRun();
    std::vector<unsigned char> bytes = Utf16Bytes(LocaleCommand(42));
    std::size_t half = bytes.size() / 4 * 2;
    Write(std::vector<unsigned char>(bytes.begin(), bytes.begin() + half));
    // Once the client has taken everything, the beginning waits in its buffer: nothing is executed yet.
    ASSERT_TRUE(Eventually([&] { return BytesInPipe() == 0; }));
    EXPECT_EQ(Acks(), 0u);
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 0u);
    EXPECT_FALSE(m_log->Contains("wstrBuffer.c_str()"));

    Write(std::vector<unsigned char>(bytes.begin() + half, bytes.end()));
    ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 42u);
}

TEST_F(WindowManagerClientTest, OddByteStaysInThePipeUntilItsPartnerComes)
{
    StartRun();
    std::vector<unsigned char> bytes = Utf16Bytes(LocaleCommand(5));
    // Everything but the NUL's second byte: the last whole unit read is the closing brace.
    Write(std::vector<unsigned char>(bytes.begin(), bytes.end() - 1));
    ASSERT_TRUE(Eventually([&] { return BytesInPipe() <= 1; }));
    EXPECT_EQ(BytesInPipe(), 1u);
    EXPECT_EQ(Acks(), 0u);

    Write({bytes.back()});
    ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 5u);
    EXPECT_EQ(BytesInPipe(), 0u);
}

TEST_F(WindowManagerClientTest, SurrogatePairSplitAcrossWritesStaysWhole)
{
    StartRun();
    std::u16string text = u"{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":3},\"note\":\"\U0001F600\"}";
    std::vector<unsigned char> bytes = Utf16Bytes(text);
    std::size_t highSurrogate = text.find(u'\xD83D') * 2;
    Write(std::vector<unsigned char>(bytes.begin(), bytes.begin() + highSurrogate + 2));
    ASSERT_TRUE(Eventually([&] { return BytesInPipe() == 0; }));
    Write(std::vector<unsigned char>(bytes.begin() + highSurrogate + 2, bytes.end()));
    ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
    EXPECT_TRUE(m_log->Contains("\"note\":\"\xF0\x9F\x98\x80\"}]", kTrace));
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 3u);
}

TEST_F(WindowManagerClientTest, CommandsWithoutWindowTemplateAreAcknowledgedAndChangeNothingElse)
{
    StartRun();
    Write(Utf16Bytes(LocaleCommand(8)));
    ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
    ASSERT_EQ(CWindowManagerClient::GetLocaleId(), 8u);
    const std::u16string cases[] = {
        u"",                                  // two NULs in a row: an empty command
        u"not json at all",                   // neither group is found
        u"{\"unknown\":{\"x\":1}}",           // unknown keys are ignored
        u"[1,2,3]",                           // JSON, but not an object
        u"{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":\"twelve\"}}", // wrong type reads 0
    };
    DWORD expected = 1;
    for (const auto& text : cases) {
        Write(Utf16Bytes(text));
        ++expected;
        ASSERT_TRUE(Eventually([&] { return Acks() == expected; })) << expected;
    }
    EXPECT_EQ(Positions(*m_log, "ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE is not found.", kTrace).size(), std::size(cases) + 1);
    // Only the last case touched the locale, and its wrong type read as 0.
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 0u);
    EXPECT_FALSE(RunEnded(0));
}

TEST_F(WindowManagerClientTest, TemplateWithoutUriIsAcknowledgedAndAsTheFirstCommandEndsTheLoop)
{
    StartRun();
    Write(Utf16Bytes(u"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\"}}"));
    ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
    EXPECT_TRUE(LogHas("Missing Argument: ID_DATA_UIFRMWRK_URI", kError));
    EXPECT_TRUE(LogHas("WindowManagerClient::ExecCommand ORSA_STATUS=0xe0ff0007", kError));
    // A command was received and no window exists: the thread manager reports that no thread is left, and
    // the client stops reading.
    ASSERT_TRUE(RunEnded(testsupport::kGuardMs));
    EXPECT_TRUE(m_log->Contains("m_hStopEvent is signaled.", kTrace) ||
                m_log->Contains("thread manager refuses to process any command, so gives up reading from pipe.", kTrace));
}

TEST_F(WindowManagerClientTest, EndOfFileMidCommandDropsThePendingRequest)
{
    StartRun();
    Write(Utf16Bytes(u"{\"ID_GROUP_UIFRMWRK_GLOB", false));
    m_write.Reset();
    ASSERT_TRUE(RunEnded(testsupport::kGuardMs));
    EXPECT_TRUE(m_log->Contains("PeekNamedPipe GetLastError=0x6d", kError)); // ERROR_BROKEN_PIPE: the writer has gone
    EXPECT_TRUE(m_log->Contains("Pending Request.[wstrBuffer.c_str()={\"ID_GROUP_UIFRMWRK_GLOB]", kTrace));
    EXPECT_EQ(Acks(), 0u);
}

TEST_F(WindowManagerClientTest, WriterGoneWithAnOddByteLeftEndsTheLoop)
{
    // No partner can come for a last odd byte once the writer has gone: that is the end of the input, and
    // what was collected is logged as pending. Whole commands before it still run.
    struct Case {
        const char* what;
        std::u16string whole;   // complete commands, each with its NUL
        std::u16string partial; // then these units without a NUL, then one lone byte
        DWORD acks;
    };
    const Case cases[] = {
        {"partial command", u"", u"{\"ID_GROUP_UIFRMWRK_GLOB", 0},
        {"after a whole command", LocaleCommand(12), u"", 1},
        {"a lone byte", u"", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAfresh();
        StartRun();
        std::vector<unsigned char> bytes;
        if (!c.whole.empty())
            bytes = Utf16Bytes(c.whole);
        std::vector<unsigned char> partial = Utf16Bytes(c.partial, false);
        bytes.insert(bytes.end(), partial.begin(), partial.end());
        bytes.push_back('x');
        Write(bytes);
        ASSERT_TRUE(Eventually([&] { return BytesInPipe() == 1; }));
        m_write.Reset();
        ASSERT_TRUE(RunEnded(testsupport::kGuardMs));
        EXPECT_EQ(Acks(), c.acks);
        if (c.partial.empty()) {
            EXPECT_FALSE(m_log->Contains("Pending Request."));
        } else {
            std::string collected(c.partial.begin(), c.partial.end());
            EXPECT_TRUE(m_log->Contains("Pending Request.[wstrBuffer.c_str()=" + collected + "]", kTrace));
        }
    }
}

TEST_F(WindowManagerClientTest, StopRequestEndsTheLoopWhenEverItCame)
{
    enum class When { BeforeInitialize, BeforeRun, WhileRunning };
    for (When when : {When::BeforeInitialize, When::BeforeRun, When::WhileRunning}) {
        SCOPED_TRACE(static_cast<int>(when));
        StartAfresh();
        if (when == When::BeforeInitialize) {
            CWindowManagerClient::Uninitialize();
            CWindowManagerClient::RequestStop();
            ASSERT_EQ(CWindowManagerClient::Initialize(m_host.Get()), ORSA_SUCCESS);
        } else if (when == When::BeforeRun) {
            CWindowManagerClient::RequestStop();
        }
        int id = 21 + static_cast<int>(when);
        Write(Utf16Bytes(LocaleCommand(id)));
        StartRun();
        if (when == When::WhileRunning) {
            ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
            EXPECT_FALSE(RunEnded(0));
            CWindowManagerClient::RequestStop();
        }
        ASSERT_TRUE(RunEnded(testsupport::kGuardMs));
        EXPECT_TRUE(m_log->Contains("stop requested with no window to close.", kTrace));
        // Commands already in the pipe are still executed in the pass that ends the loop.
        EXPECT_EQ(Acks(), 1u);
        EXPECT_EQ(CWindowManagerClient::GetLocaleId(), static_cast<DWORD>(id));
    }
}

TEST_F(WindowManagerClientTest, AgentExitEndsTheLoopAfterTheCommandsAlreadyWritten)
{
    StartRun();
    Write(Utf16Bytes(LocaleCommand(11)));
    ASSERT_TRUE(SetEvent(m_host.Get()));
    ASSERT_TRUE(RunEnded(testsupport::kGuardMs));
    EXPECT_EQ(Acks(), 1u);
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 11u);
    EXPECT_TRUE(m_log->Contains("m_hWindowManagerHost is signaled.", kTrace));
}

TEST_F(WindowManagerClientTest, CommandOfSeveralMegabytesGrowsUntilItsNul)
{
    StartRun();
    std::string filler(3 * 1024 * 1024, 'x');
    std::string text = "{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":77},\"filler\":\"" +
                       filler + "\"}";
    // The pipe holds far less than this: the write returns once the client has read it all.
    Write(Utf16Bytes(std::u16string(text.begin(), text.end())));
    ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
    EXPECT_EQ(CWindowManagerClient::GetLocaleId(), 77u);
}

TEST_F(WindowManagerClientTest, ClosingTheLastWindowEndsTheLoop)
{
    StartRun();
    Write(Utf16Bytes(u"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\","
                     u"\"ID_DATA_UIFRMWRK_URI\":\"/main/index.html\"}}"));
    ASSERT_TRUE(Eventually([&] { return Acks() == 1; }));
    ASSERT_TRUE(LogHas("<== InvisibleMainDlg::OnInitDialog", kTrace));
    EXPECT_FALSE(RunEnded(0));

    EnumWindows(PostCloseToTopLevel, 0);
    ASSERT_TRUE(RunEnded(testsupport::kGuardMs));
    EXPECT_TRUE(m_log->Contains("remove from thread map. thread=main", kTrace));
    // The refusal flag may stop the client before the manager thread has logged its event.
    EXPECT_TRUE(LogHas("UI threads counts down to zero. Set hNoThreadEvent.", kTrace));
}

TEST_F(WindowManagerClientTest, SecondInitializeChangesNothing)
{
    EXPECT_EQ(CWindowManagerClient::Initialize(m_host.Get()), ORSA_SUCCESS);
    // The thread manager (and its manager thread) were started once only.
    EXPECT_EQ(Positions(*m_log, "==> CUIThreadManager::Initialize", kTrace).size(), 1u);
}

TEST(WindowManagerClientInitialize, FailsWithoutTheAgentsEvent)
{
    testsupport::ScopedHostRoot root;
    testsupport::LogCapture log(root.Path() / "log");
    ASSERT_TRUE(log.Ready());
    UniqueHandle host(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(CWindowManagerClient::Initialize(host.Get()), 0xE0FF0005u);
    EXPECT_TRUE(log.Contains("OpenEvent() failed. nRet=0x2", kError)); // ERROR_FILE_NOT_FOUND
    CWindowManagerClient::Uninitialize(); // nothing to undo
}
