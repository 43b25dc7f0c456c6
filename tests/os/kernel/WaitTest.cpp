#include "KernelTestSupport.h"

#include "os/kernel/File.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

using kerneltest::Child;
using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

std::vector<UniqueHandle> MakeEvents(int count, bool manualReset)
{
    std::vector<UniqueHandle> events;
    for (int i = 0; i < count; ++i)
        events.emplace_back(CreateEventW(nullptr, manualReset, FALSE, nullptr));
    return events;
}

std::vector<HANDLE> Raw(const std::vector<UniqueHandle>& handles)
{
    std::vector<HANDLE> raw;
    for (const auto& h : handles)
        raw.push_back(h.Get());
    return raw;
}

} // namespace

TEST(Wait, WaitAnyReturnsTheLowestSignalledIndex)
{
    struct Case {
        std::vector<int> set;
        DWORD expected;
    };
    const Case cases[] = {
        {{3, 1}, WAIT_OBJECT_0 + 1}, {{0, 2}, WAIT_OBJECT_0}, {{3}, WAIT_OBJECT_0 + 3}, {{}, WAIT_TIMEOUT}};
    for (const Case& c : cases) {
        auto events = MakeEvents(4, true);
        for (int i : c.set)
            SetEvent(events[i].Get());
        auto raw = Raw(events);
        EXPECT_EQ(WaitForMultipleObjects(4, raw.data(), FALSE, 0), c.expected);
    }
}

TEST(Wait, WaitAnyTakesOnlyTheAutoResetEventItReturns)
{
    auto events = MakeEvents(2, false);
    SetEvent(events[0].Get());
    SetEvent(events[1].Get());
    auto raw = Raw(events);
    EXPECT_EQ(WaitForMultipleObjects(2, raw.data(), FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, raw.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, raw.data(), FALSE, 0), WAIT_TIMEOUT);
}

TEST(Wait, WaitAllTakesNothingUntilEveryObjectIsSignalled)
{
    auto events = MakeEvents(2, false);
    auto raw = Raw(events);
    SetEvent(raw[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, raw.data(), TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(raw[0], 0), WAIT_OBJECT_0); // still set: the wait-all took nothing

    struct Job {
        HANDLE* handles;
    } job{raw.data()};
    auto waitAll = [](LPVOID p) -> DWORD {
        return WaitForMultipleObjects(2, static_cast<Job*>(p)->handles, TRUE, kGuardMs);
    };
    DWORD id = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, waitAll, &job, 0, &id));
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));
    SetEvent(raw[0]);
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 50), WAIT_TIMEOUT); // one of two is not enough
    SetEvent(raw[1]);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
    DWORD result = 0;
    GetExitCodeThread(thread.Get(), &result);
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, raw.data(), FALSE, 0), WAIT_TIMEOUT); // both were taken
}

TEST(Wait, WaitAllOverAnEndedProcessAndAnEventWaitsForTheEvent)
{
    Child child({L"exit", L"0"});
    ASSERT_EQ(child.WaitForExit(), 0u);
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE handles[2] = {child.Process(), event.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 30), WAIT_TIMEOUT);
    SetEvent(event.Get());
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, kGuardMs), WAIT_OBJECT_0);
}

TEST(Wait, BadArgumentsFail)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    HANDLE pipeRead = nullptr, pipeWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
    UniqueHandle ownRead(pipeRead), ownWrite(pipeWrite);
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event.Get());
    HANDLE twice[2] = {event.Get(), event.Get()};

    struct Case {
        const char* what;
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
        DWORD error;
    };
    const Case cases[] = {
        {"no handles", 0, many.data(), FALSE, ERROR_INVALID_PARAMETER},
        {"too many", MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, ERROR_INVALID_PARAMETER},
        {"null array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {"closed handle", 1, &closed, FALSE, ERROR_INVALID_HANDLE},
        {"pipe handle", 1, &pipeRead, FALSE, ERROR_INVALID_HANDLE},
        {"same object twice in a wait-all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The same object twice is fine for a wait-any.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Wait, ProcessHandleIsSignalledWhenTheProcessExits)
{
    Child child({L"sleep", L"100"});
    UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The shape of the command loop: [stop event, agent process], polled every millisecond.
    HANDLE handles[2] = {stop.Get(), child.Process()};
    DWORD result = WAIT_TIMEOUT;
    for (int i = 0; i < 20000 && result == WAIT_TIMEOUT; ++i)
        result = WaitForMultipleObjects(2, handles, FALSE, 1);
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(child.Process(), 0), WAIT_OBJECT_0); // and stays signalled
}

TEST(Wait, EveryTimedWaitOnAProcessWakesWhenItEnds)
{
    // A child started here and a process that is nobody's child here (opened by its id), each waited on at
    // once by two threads with long time-outs and by a loop of 1 ms waits beside an event, as the command loop
    // waits on its agent. A wait that missed the end would run into its time-out.
    Child echo({L"echo"});
    Child starter({L"spawn-sleeper"});
    std::string pidText = starter.ReadLine();
    ASSERT_FALSE(pidText.empty());
    UniqueHandle sleeper(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(pidText))));
    ASSERT_TRUE(sleeper);
    constexpr DWORD kLongWaitMs = 3 * kGuardMs;

    struct Target {
        const char* what;
        HANDLE process;
        std::function<void()> end;
    };
    const Target targets[] = {
        {"child", echo.Process(), [&] { echo.CloseInput(); }},
        {"opened by id", sleeper.Get(), [&] { ASSERT_TRUE(TerminateProcess(sleeper.Get(), 1)); }},
    };
    for (const Target& target : targets) {
        UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        DWORD results[3] = {WAIT_FAILED, WAIT_FAILED, WAIT_FAILED};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&, i] { results[i] = WaitForSingleObject(target.process, kLongWaitMs); });
        waiters.emplace_back([&] {
            HANDLE handles[2] = {stop.Get(), target.process};
            DWORD result = WAIT_TIMEOUT;
            for (DWORD i = 0; i < kLongWaitMs && result == WAIT_TIMEOUT; ++i)
                result = WaitForMultipleObjects(2, handles, FALSE, 1);
            results[2] = result;
        });
        // The waits register before the end comes, or find it when they look; either way they must return.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto start = std::chrono::steady_clock::now();
        target.end();
        for (auto& waiter : waiters)
            waiter.join();
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(results[0], WAIT_OBJECT_0) << target.what;
        EXPECT_EQ(results[1], WAIT_OBJECT_0) << target.what;
        EXPECT_EQ(results[2], WAIT_OBJECT_0 + 1) << target.what;
        EXPECT_LT(took, std::chrono::milliseconds(kGuardMs)) << target.what;
        // The end stays visible to later waits, timed or not.
        EXPECT_EQ(WaitForSingleObject(target.process, 0), WAIT_OBJECT_0) << target.what;
        EXPECT_EQ(WaitForSingleObject(target.process, 1), WAIT_OBJECT_0) << target.what;
    }
}

TEST(Wait, AProcessObjectClosedWhileItsProcessRunsLeavesLaterWaitsWorking)
{
    // The first object learns of the process's end through a timed wait and goes away while the process still
    // runs; a new object of the same process, opened later, still learns of its end.
    Child starter({L"spawn-sleeper"});
    std::string pidText = starter.ReadLine();
    ASSERT_FALSE(pidText.empty());
    DWORD pid = static_cast<DWORD>(std::stoul(pidText));
    HANDLE first = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(WaitForSingleObject(first, 1), WAIT_TIMEOUT);
    ASSERT_TRUE(CloseHandle(first));

    UniqueHandle second(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(second);
    EXPECT_EQ(WaitForSingleObject(second.Get(), 1), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(second.Get(), 1));
    EXPECT_EQ(WaitForSingleObject(second.Get(), 3 * kGuardMs), WAIT_OBJECT_0);
}

TEST(Wait, DescriptorsWakeTheWaitAfterHandlesHadTheirChance)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    HANDLE handles[1] = {event.Get()};
    pollfd descriptor{fds[0], POLLIN, 0};

    EXPECT_EQ(os::kernel::WaitForHandlesAndDescriptors(handles, std::span(&descriptor, 1), 0), WAIT_TIMEOUT);

    auto writer = [](LPVOID p) -> DWORD {
        int fd = *static_cast<int*>(p);
        return write(fd, "x", 1) == 1 ? 0 : 1;
    };
    UniqueHandle thread(CreateThread(nullptr, 0, writer, &fds[1], 0, nullptr));
    EXPECT_EQ(os::kernel::WaitForHandlesAndDescriptors(handles, std::span(&descriptor, 1), kGuardMs),
              WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(descriptor.revents & POLLIN);

    // With both ready, the handle wins and is taken; the descriptor is left for the caller.
    SetEvent(event.Get());
    EXPECT_EQ(os::kernel::WaitForHandlesAndDescriptors(handles, std::span(&descriptor, 1), kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(os::kernel::WaitForHandlesAndDescriptors(handles, std::span(&descriptor, 1), kGuardMs),
              WAIT_OBJECT_0 + 1);
    // No handles at all is a plain descriptor wait.
    EXPECT_EQ(os::kernel::WaitForHandlesAndDescriptors({}, std::span(&descriptor, 1), kGuardMs), WAIT_OBJECT_0);
    WaitForSingleObject(thread.Get(), kGuardMs);
    close(fds[0]);
    close(fds[1]);
}
