/*
 * Tests the kernel mutex. Threads and processes sharing a named mutex exclude each other,
 * ownership is counted recursively, and only the owner may release. A release hands the mutex to a
 * blocked waiter, and a thread that ends owning it, or a process killed while owning it, abandons
 * it. Small thread routines return their wait or release result as their exit code; RunThread
 * starts one, waits for it within kGuardMs and returns that code, so the main thread learns what
 * another thread saw. Child processes given hold-mutex or count provide the cross-process side,
 * and each test has its own host root so names never collide.
 */
#include "KernelTestSupport.h"

#include "os/kernel/Clock.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using kerneltest::Child;
using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

class Mutex : public kerneltest::HostRootTest {};

// The thread must already have ended, or the code read would be STILL_ACTIVE.
DWORD ExitCodeOf(HANDLE thread)
{
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    return code;
}

DWORD WaitRoutine(LPVOID mutex)
{
    // The exit code is the wait result, such as WAIT_OBJECT_0 or WAIT_ABANDONED, which the tests
    // read back with GetExitCodeThread.
    return WaitForSingleObject(static_cast<HANDLE>(mutex), kGuardMs);
}

DWORD ReleaseRoutine(LPVOID mutex)
{
    // Yields ERROR_SUCCESS on a release, otherwise the error, such as ERROR_NOT_OWNER.
    return ReleaseMutex(static_cast<HANDLE>(mutex)) ? ERROR_SUCCESS : GetLastError();
}

// Takes the mutex and ends without releasing it.
DWORD TakeAndLeaveRoutine(LPVOID mutex)
{
    // The zero timeout gives WAIT_TIMEOUT when another thread owns the mutex. When this thread
    // takes it, the result is WAIT_OBJECT_0, or WAIT_ABANDONED if a previous owner had abandoned
    // it.
    return WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
}

DWORD RunThread(LPTHREAD_START_ROUTINE routine, HANDLE object)
{
    // UniqueHandle closes the thread handle once its exit code has been read.
    UniqueHandle thread(CreateThread(nullptr, 0, routine, object, 0, nullptr));
    EXPECT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
    return ExitCodeOf(thread.Get());
}

} // namespace

namespace kerneltest {
// Each in-process counting thread calls this, and the test expects it to return 0.
int CountUnderMutex(const char* name, const char* file, int times);
}

TEST_F(Mutex, ThreadsAndProcessesExcludeEachOther)
{
    constexpr int kTimes = 300;
    // The counter file lives in the test's own root, starts at 0 and is shared by four counters:
    // two child processes and two threads.
    std::string counter = (m_root.path() / "counter").string();
    { std::ofstream(counter) << "0\n"; }
    Child first({L"count", L"Global\\Counter", os::kernel::Utf8ToWide(counter), std::to_wstring(kTimes)});
    Child second({L"count", L"Global\\Counter", os::kernel::Utf8ToWide(counter), std::to_wstring(kTimes)});
    struct Job {
        const std::string* file;
    } job{&counter};
    auto count = [](LPVOID p) -> DWORD {
        return static_cast<DWORD>(
            kerneltest::CountUnderMutex("Global\\Counter", static_cast<Job*>(p)->file->c_str(), kTimes));
    };
    // job lives on this stack frame until both threads have been waited for below, so the pointer
    // the threads receive stays valid.
    UniqueHandle threads[2] = {UniqueHandle(CreateThread(nullptr, 0, count, &job, 0, nullptr)),
                               UniqueHandle(CreateThread(nullptr, 0, count, &job, 0, nullptr))};
    EXPECT_EQ(first.WaitForExit(), 0u);
    EXPECT_EQ(second.WaitForExit(), 0u);
    for (const UniqueHandle& thread : threads) {
        ASSERT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
        EXPECT_EQ(ExitCodeOf(thread.Get()), 0u);
    }
    long total = -1;
    std::ifstream(counter) >> total;
    // With four counters of kTimes = 300 each, the expected total is 4 * 300 = 1200.
    EXPECT_EQ(total, 4 * kTimes);
}

TEST_F(Mutex, OwnershipIsRecursive)
{
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_TRUE(mutex);
    // The mutex was created owned, so this wait re-enters it and raises the hold count to two.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    // Even a zero-timeout attempt by another thread fails while this thread owns the mutex.
    EXPECT_EQ(RunThread(TakeAndLeaveRoutine, mutex.Get()), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(RunThread(TakeAndLeaveRoutine, mutex.Get()), WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    // Two acquisitions took two releases, and a third finds nothing to release.
    EXPECT_FALSE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(Mutex, OnlyTheOwnerCanRelease)
{
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    // The main thread owns the mutex from its creation, so the other thread's release fails.
    EXPECT_EQ(RunThread(ReleaseRoutine, mutex.Get()), ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(RunThread(ReleaseRoutine, mutex.Get()), ERROR_NOT_OWNER); // nobody owns it now
}

TEST_F(Mutex, AWaiterGetsTheMutexWhenItIsReleased)
{
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    DWORD id = 0;
    UniqueHandle waiter(CreateThread(nullptr, 0, WaitRoutine, mutex.Get(), 0, &id));
    // Makes sure the waiter is blocked in its wait, so the release hands the mutex to a sleeping
    // thread rather than one that has not yet waited.
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));
    ASSERT_TRUE(ReleaseMutex(mutex.Get()));
    ASSERT_EQ(WaitForSingleObject(waiter.Get(), kGuardMs), WAIT_OBJECT_0);
    // WAIT_OBJECT_0 shows the waiter received a normal handover, not an abandoned mutex.
    EXPECT_EQ(ExitCodeOf(waiter.Get()), WAIT_OBJECT_0);
    // The waiter ended owning it, so the next one through finds it abandoned.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_ABANDONED);
}

TEST_F(Mutex, AThreadThatEndsOwningItAbandonsIt)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    // The routine took the free mutex with WAIT_OBJECT_0, and then its thread ended still owning
    // it.
    EXPECT_EQ(RunThread(TakeAndLeaveRoutine, mutex.Get()), WAIT_OBJECT_0);
    // The thread's handle is signalled only after the abandonment, so this sees it at once.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_ABANDONED);
    // The waiter that got WAIT_ABANDONED owns the mutex; abandonment is reported once.
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
}

TEST_F(Mutex, ABlockedWaiterIsWokenByAnAbandonment)
{
    UniqueHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Local\\AbandonedByThread"));
    struct Job {
        HANDLE mutex;
        HANDLE taken;
        HANDLE gate;
    } job{mutex.Get(), taken.Get(), gate.Get()};
    // Takes the mutex, says so, waits for the gate and ends still owning it.
    auto owner = [](LPVOID p) -> DWORD {
        auto* j = static_cast<Job*>(p);
        DWORD result = WaitForSingleObject(j->mutex, kGuardMs);
        SetEvent(j->taken);
        WaitForSingleObject(j->gate, kGuardMs);
        return result;
    };
    UniqueHandle ownerThread(CreateThread(nullptr, 0, owner, &job, 0, nullptr));
    // Waiting on taken ensures the owner holds the mutex before the waiter starts, so the waiter
    // has to block.
    ASSERT_EQ(WaitForSingleObject(taken.Get(), kGuardMs), WAIT_OBJECT_0);
    DWORD waiterId = 0;
    UniqueHandle waiter(CreateThread(nullptr, 0, WaitRoutine, mutex.Get(), 0, &waiterId));
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(waiterId));
    // Opening the gate lets the owner end still owning the mutex, and that ending wakes the
    // blocked waiter.
    ASSERT_TRUE(SetEvent(gate.Get()));
    ASSERT_EQ(WaitForSingleObject(waiter.Get(), kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(waiter.Get()), WAIT_ABANDONED);
    ASSERT_EQ(WaitForSingleObject(ownerThread.Get(), kGuardMs), WAIT_OBJECT_0);
    // The owner's own result shows it took the mutex normally before abandoning it.
    EXPECT_EQ(ExitCodeOf(ownerThread.Get()), WAIT_OBJECT_0);
}

TEST_F(Mutex, CreateWithOwnershipOfAnExistingMutexDoesNotTakeIt)
{
    // What a page's named mutex relies on: the first creator owns it, a second one only gets a handle.
    UniqueHandle first(CreateMutexW(nullptr, TRUE, L"Local\\OneWindow"));
    ASSERT_TRUE(first);
    // ERROR_SUCCESS shows the mutex was newly made, so the TRUE flag made this thread its owner.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto second = [](LPVOID) -> DWORD {
        UniqueHandle mine(CreateMutexW(nullptr, TRUE, L"Local\\OneWindow"));
        DWORD created = GetLastError();
        DWORD released = ReleaseMutex(mine.Get()) ? ERROR_SUCCESS : GetLastError();
        // Yields 0 only when both hold: the name already existed, and the release failed because
        // ownership stayed with the main thread.
        return created == ERROR_ALREADY_EXISTS && released == ERROR_NOT_OWNER ? 0 : 1;
    };
    EXPECT_EQ(RunThread(second, nullptr), 0u);
    // The second CreateMutexW left the main thread's ownership untouched.
    EXPECT_TRUE(ReleaseMutex(first.Get()));
}

TEST_F(Mutex, ClosingTheLastHandleOfAnOwnedMutexFreesItsName)
{
    // The single-instance lock closes its handle without releasing it first.
    HANDLE lock = CreateMutexW(nullptr, TRUE, L"Local\\paneHost.exe");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The only handle is closed while the mutex is still owned. The next create then reporting
    // ERROR_SUCCESS shows the name was freed, not kept alive by its owner.
    ASSERT_TRUE(CloseHandle(lock));
    UniqueHandle again(CreateMutexW(nullptr, TRUE, L"Local\\paneHost.exe"));
    ASSERT_TRUE(again);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST_F(Mutex, NamedMutexPassesBetweenProcesses)
{
    Child owner({L"hold-mutex", L"Local\\Passed"});
    // "owned" confirms the child holds the mutex before this process looks at it.
    ASSERT_EQ(owner.ReadLine(), "owned");
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, L"Local\\Passed"));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS); // and not owned by this thread
    // The zero-timeout wait fails because the child owns the mutex.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    DWORD id = 0;
    UniqueHandle waiter(CreateThread(nullptr, 0, WaitRoutine, mutex.Get(), 0, &id));
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));
    // The child answers "released" after letting go, and the waiter blocked here then takes
    // ownership normally.
    owner.WriteLine("release");
    EXPECT_EQ(owner.ReadLine(), "released");
    ASSERT_EQ(WaitForSingleObject(waiter.Get(), kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(waiter.Get()), WAIT_OBJECT_0);
    // With its input closed, the test expects the child to end with exit code 0.
    owner.CloseInput();
    EXPECT_EQ(owner.WaitForExit(), 0u);
}

TEST_F(Mutex, NamedMutexOfAKilledProcessIsAbandonedToTheNextWaiter)
{
    Child owner({L"hold-mutex", L"Global\\KilledOwner"});
    ASSERT_EQ(owner.ReadLine(), "owned");
    // SYNCHRONIZE alone is enough access to wait on the mutex.
    UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\KilledOwner"));
    ASSERT_TRUE(mutex);
    DWORD id = 0;
    UniqueHandle waiter(CreateThread(nullptr, 0, WaitRoutine, mutex.Get(), 0, &id));
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));
    // The owner dies while the waiter is blocked, so the wake-up comes from that death and reports
    // WAIT_ABANDONED.
    owner.Kill();
    ASSERT_EQ(WaitForSingleObject(waiter.Get(), kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(waiter.Get()), WAIT_ABANDONED);
}

TEST_F(Mutex, NamedMutexOfAProcessKilledBeforeTheWaitIsAbandonedToo)
{
    Child owner({L"hold-mutex", L"Local\\KilledEarlier"});
    ASSERT_EQ(owner.ReadLine(), "owned");
    // Opened before the kill and without asking for ownership, so this process keeps the name
    // alive when the owner dies.
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Local\\KilledEarlier"));
    owner.Kill();
    // Waiting for the exit makes sure the death has happened before the zero-timeout check.
    owner.WaitForExit();
    // This process still holds the name, so the object and its dead owner's record survive.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_ABANDONED);
    // The WAIT_ABANDONED result made this thread the owner, so its release succeeds.
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
}
