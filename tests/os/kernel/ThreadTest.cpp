/*
 * Checks the thread calls: CREATE_SUSPENDED with ResumeThread's returned counts, exit codes and
 * ids, and that a thread handle signals only after thread_local destructors ran. It also covers
 * waiting on a duplicated current-thread pseudo-handle and refusing a null routine. The routines
 * report to the tests through the atomics g_ran and g_threadLocalGone, or a Report passed by
 * pointer. Each test resets the atomic it reads before starting its thread.
 */
#include "KernelTestSupport.h"

#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

std::atomic<bool> g_ran{false};

// Its exit code of 7 lets the test tell this routine's return from the default.
DWORD MarkRan(LPVOID)
{
    g_ran = true;
    return 7;
}

// The thread writes idInside; release is an event owned by the test that lets the thread finish.
struct Report {
    DWORD idInside = 0;
    HANDLE release = nullptr;
};

DWORD ReportAndWait(LPVOID p)
{
    auto* report = static_cast<Report*>(p);
    report->idInside = GetCurrentThreadId();
    // The wait is bounded, so a failed test cannot leave the thread blocked forever; 42 is the
    // exit code checked afterwards.
    WaitForSingleObject(report->release, kGuardMs);
    return 42;
}

std::atomic<bool> g_threadLocalGone{false};

struct SetsFlagWhenDestroyed {
    ~SetsFlagWhenDestroyed() { g_threadLocalGone = true; }
};

DWORD UsesThreadLocal(LPVOID)
{
    // Taking the address only marks the object as used; its destructor runs as the thread exits.
    thread_local SetsFlagWhenDestroyed object;
    (void)&object;
    return 0;
}

} // namespace

TEST(Thread, ASuspendedThreadRunsOnlyAfterResume)
{
    g_ran = false;
    DWORD id = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, MarkRan, nullptr, CREATE_SUSPENDED, &id));
    ASSERT_TRUE(thread);
    EXPECT_NE(id, 0u);
    // After 30 ms the suspended thread has still not run.
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 30), WAIT_TIMEOUT);
    EXPECT_FALSE(g_ran);
    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(ResumeThread(thread.Get()), 1u);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
    EXPECT_TRUE(g_ran);
    // On an ended thread, the returned count is 0.
    EXPECT_EQ(ResumeThread(thread.Get()), 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread.Get(), &code));
    EXPECT_EQ(code, 7u);
}

TEST(Thread, ExitCodeAndIds)
{
    UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Report report{0, release.Get()};
    DWORD id = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, ReportAndWait, &report, 0, &id));
    // Waiting until the thread is blocked means it is inside its wait on release, so it is still
    // running.
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread.Get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(GetThreadId(thread.Get()), id);
    EXPECT_NE(id, GetCurrentThreadId());

    SetEvent(release.Get());
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread.Get(), &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(report.idInside, id); // read once the thread has ended and cannot write it any more
}

TEST(Thread, HandleIsSignalledOnlyAfterTheThreadsThreadLocalsAreGone)
{
    g_threadLocalGone = false;
    UniqueHandle thread(CreateThread(nullptr, 0, UsesThreadLocal, nullptr, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
    // The flag is already set when the wait returns, so thread_locals are destroyed before the
    // handle signals.
    EXPECT_TRUE(g_threadLocalGone);
}

TEST(Thread, CurrentThreadPseudoHandleDuplicatesToAWaitableHandle)
{
    HANDLE duplicated = nullptr;
    // GetCurrentThread names the calling thread, so the duplicate is a real handle to the other
    // thread, which has ended once join returns.
    std::thread other([&] {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &duplicated, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    });
    other.join();
    ASSERT_NE(duplicated, nullptr);
    UniqueHandle handle(duplicated);
    EXPECT_EQ(WaitForSingleObject(handle.Get(), kGuardMs), WAIT_OBJECT_0);
    // This thread has not ended.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
}

TEST(Thread, NullRoutineIsRefused)
{
    // A null start routine is refused with ERROR_INVALID_PARAMETER and no thread is created.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
