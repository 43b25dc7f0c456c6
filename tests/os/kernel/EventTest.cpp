/*
 * Checks Windows events: their state after create, set, reset and a zero-time wait, and how many
 * blocked threads one set releases. Waiter threads run WaitRoutine on a shared WaitJob and report
 * the result of their wait as their exit code, which ExitCodeOf reads back. The test sets the
 * event only after the support helper reports each waiter blocked. Further tests check a timed-out
 * wait, handles duplicated with only one access right, and event calls made on a mutex or a null
 * handle.
 */
#include "KernelTestSupport.h"

#include "os/kernel/Clock.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

// A single job is shared by every waiter thread in a test, so all of them wait on the same object
// with the same timeout.
struct WaitJob {
    HANDLE object;
    DWORD timeoutMs;
};

// A thread routine: waits on the job's object and returns the wait's result as its exit code.
DWORD WaitRoutine(LPVOID parameter)
{
    auto* job = static_cast<WaitJob*>(parameter);
    return WaitForSingleObject(job->object, job->timeoutMs);
}

// Returns 0 if the thread's exit code cannot be read; the failure is recorded but the test goes
// on.
DWORD ExitCodeOf(HANDLE thread)
{
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    return code;
}

} // namespace

TEST(Event, StateAfterCreateSetAndWait)
{
    struct Case {
        bool manualReset;
        bool initialState;
        bool set;
        DWORD firstWait;
        DWORD secondWait;
    };
    // Each row gives the reset kind, the initial state, whether to set, and the results of two
    // zero-time waits in a row. A manual-reset event stays signalled through both waits; an
    // auto-reset event is cleared by the first wait that succeeds.
    const Case cases[] = {
        {true, false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {true, true, false, WAIT_OBJECT_0, WAIT_OBJECT_0},   // manual reset stays set
        {true, false, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {false, true, false, WAIT_OBJECT_0, WAIT_TIMEOUT},   // auto reset is taken by the first wait
        {false, false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {false, false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual=" << c.manualReset << " initial=" << c.initialState
                                        << " set=" << c.set);
        UniqueHandle event(CreateEventW(nullptr, c.manualReset, c.initialState, nullptr));
        ASSERT_TRUE(event);
        // An unnamed event is created fresh, so the call leaves the last error at success.
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        if (c.set) {
            ASSERT_TRUE(SetEvent(event.Get()));
        }
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), c.firstWait);
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), c.secondWait);
        // A reset after the two waits must leave every kind of event unsignalled.
        ASSERT_TRUE(ResetEvent(event.Get()));
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
    }
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    WaitJob job{event.Get(), kGuardMs};
    DWORD ids[2];
    UniqueHandle threads[2] = {UniqueHandle(CreateThread(nullptr, 0, WaitRoutine, &job, 0, &ids[0])),
                               UniqueHandle(CreateThread(nullptr, 0, WaitRoutine, &job, 0, &ids[1]))};
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(ids[0]));
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(ids[1]));

    ASSERT_TRUE(SetEvent(event.Get()));
    HANDLE handles[2] = {threads[0].Get(), threads[1].Get()};
    // With wait-all false the result is WAIT_OBJECT_0 plus the index of a finished thread;
    // WAIT_OBJECT_0 is 0, so any value below 2 names one of the two threads.
    DWORD first = WaitForMultipleObjects(2, handles, FALSE, kGuardMs);
    ASSERT_LT(first, 2u);
    EXPECT_EQ(ExitCodeOf(handles[first]), WAIT_OBJECT_0);
    // The other waiter must still be blocked: one set, one release.
    EXPECT_EQ(WaitForSingleObject(handles[1 - first], 100), WAIT_TIMEOUT);
    // The released waiter has already taken the single set, so the event itself reads as unset.
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(event.Get()));
    ASSERT_EQ(WaitForSingleObject(handles[1 - first], kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(handles[1 - first]), WAIT_OBJECT_0);
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    WaitJob job{event.Get(), kGuardMs};
    std::vector<UniqueHandle> threads;
    HANDLE handles[3];
    for (int i = 0; i < 3; ++i) {
        DWORD id = 0;
        threads.emplace_back(CreateThread(nullptr, 0, WaitRoutine, &job, 0, &id));
        handles[i] = threads.back().Get();
        ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));
    }
    ASSERT_TRUE(SetEvent(event.Get()));
    // With wait-all true this returns only once all three threads have finished.
    ASSERT_EQ(WaitForMultipleObjects(3, handles, TRUE, kGuardMs), WAIT_OBJECT_0);
    for (HANDLE thread : handles)
        EXPECT_EQ(ExitCodeOf(thread), WAIT_OBJECT_0);
}

TEST(Event, ManualResetSetAndResetAtOnceStillReleasesThreadsThatWereWaiting)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    WaitJob job{event.Get(), kGuardMs};
    DWORD id = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, WaitRoutine, &job, 0, &id));
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));
    ASSERT_TRUE(SetEvent(event.Get()));
    // The reset comes right after the set, yet the thread that was already blocked is still
    // released.
    ASSERT_TRUE(ResetEvent(event.Get()));
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread.Get()), WAIT_OBJECT_0);
    // A wait that starts after the reset does not see the earlier set.
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
}

TEST(Event, WaitTimesOutWhenNobodySetsIt)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(event.Get(), 30), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount64() - start, 30u); // it really waited
}

TEST(Event, AccessRightsOfTheHandleAreChecked)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE waitOnly = nullptr, modifyOnly = nullptr;
    // One copy gets only the right to wait, the other only the right to change state.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event.Get(), GetCurrentProcess(), &waitOnly, SYNCHRONIZE, FALSE, 0));
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event.Get(), GetCurrentProcess(), &modifyOnly,
                                EVENT_MODIFY_STATE, FALSE, 0));
    UniqueHandle ownWait(waitOnly), ownModify(modifyOnly);

    EXPECT_FALSE(SetEvent(waitOnly));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SetEvent(modifyOnly));
    EXPECT_EQ(WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
    // A handle without the wait right cannot be waited on, so the wait fails outright instead of
    // timing out.
    EXPECT_EQ(WaitForSingleObject(modifyOnly, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Event, EventCallsOnOtherObjectsFail)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    EXPECT_FALSE(SetEvent(mutex.Get()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ResetEvent(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
