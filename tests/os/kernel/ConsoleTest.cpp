#include "KernelTestSupport.h"

#include "os/kernel/Console.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <unistd.h>

using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

// Handlers are plain functions, so what they saw goes through process-wide state.
HANDLE g_called = nullptr;
std::atomic<DWORD> g_lastType{0xFFFF};
std::atomic<DWORD> g_thread{0};
std::atomic<int> g_firstCalls{0};
std::atomic<int> g_takingCalls{0};

BOOL Taking(DWORD type)
{
    ++g_takingCalls;
    g_lastType = type;
    g_thread = GetCurrentThreadId();
    SetEvent(g_called);
    return TRUE;
}

BOOL Declining(DWORD)
{
    ++g_firstCalls;
    return FALSE;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override { g_called = CreateEventW(nullptr, FALSE, FALSE, nullptr); }
    void TearDown() override { CloseHandle(g_called); }
};

} // namespace

TEST_F(Console, SignalsReachHandlersOnAThreadOfTheirOwnAsControlEvents)
{
    ASSERT_TRUE(SetConsoleCtrlHandler(Taking, TRUE));
    struct Case {
        int signal;
        DWORD type;
    };
    for (const Case c : {Case{SIGINT, CTRL_C_EVENT}, Case{SIGTERM, CTRL_BREAK_EVENT}}) {
        ASSERT_EQ(kill(getpid(), c.signal), 0);
        ASSERT_EQ(WaitForSingleObject(g_called, kGuardMs), WAIT_OBJECT_0) << c.signal;
        EXPECT_EQ(g_lastType.load(), c.type);
        EXPECT_NE(g_thread.load(), GetCurrentThreadId());
    }
    EXPECT_TRUE(SetConsoleCtrlHandler(Taking, FALSE));
}

TEST_F(Console, TheLastAddedHandlerIsAskedFirstAndADecliningOnePassesTheRequestOn)
{
    // Taking is registered first, so it is asked after Declining has said no.
    ASSERT_TRUE(SetConsoleCtrlHandler(Taking, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(Declining, TRUE));
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_EQ(WaitForSingleObject(g_called, kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(g_firstCalls.load(), 1);

    EXPECT_TRUE(SetConsoleCtrlHandler(Declining, FALSE));
    EXPECT_FALSE(SetConsoleCtrlHandler(Declining, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_EQ(WaitForSingleObject(g_called, kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(g_firstCalls.load(), 1); // removed: not asked again
}

TEST_F(Console, IgnoringCtrlCLeavesTheBreakRequestToTheHandlers)
{
    ASSERT_TRUE(SetConsoleCtrlHandler(Taking, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_EQ(WaitForSingleObject(g_called, kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(g_lastType.load(), CTRL_BREAK_EVENT);
    // Requests are handled one after the other in the order they came (SIGINT is delivered first), so had
    // Ctrl+C reached the handler it would already have been counted.
    EXPECT_EQ(g_takingCalls.load(), 1);
}
