/*
 * Tests named kernel objects. A create on an existing name returns the existing object with
 * ERROR_ALREADY_EXISTS, a name goes away when its last handle closes, and an event and a mutex
 * cannot share a name. Global, Local and per-session names are separate, and bad names are refused
 * while every file the creates make stays inside the root's objects folder. Child processes set,
 * wait on and hold events to show that one name reaches one object across processes, and the last
 * test checks the event set counter and its access rules. Each test runs under its own host root
 * from HostRootTest.
 */
#include "KernelTestSupport.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using kerneltest::Child;
using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

class NamedObject : public kerneltest::HostRootTest {};

DWORD WaitRoutine(LPVOID event)
{
    // The wait result becomes the thread's exit code for the test to read.
    return WaitForSingleObject(static_cast<HANDLE>(event), kGuardMs);
}

} // namespace

TEST_F(NamedObject, CreateOnAnExistingNameReturnsTheSameObject)
{
    UniqueHandle first(CreateEventW(nullptr, TRUE, FALSE, L"Local\\Shared"));
    ASSERT_TRUE(first);
    // ERROR_SUCCESS shows this call made the object.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asking for an auto-reset event that starts set changes nothing: the existing object is returned.
    UniqueHandle second(CreateEventW(nullptr, FALSE, TRUE, L"Local\\Shared"));
    ASSERT_TRUE(second);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Still unsignalled, because the first create asked for an event that starts reset.
    EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(first.Get()));
    EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_OBJECT_0); // still manual reset

    // This open asks for modify and wait rights, which is enough for the ResetEvent below.
    UniqueHandle opened(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, L"Local\\Shared"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(ResetEvent(opened.Get()));
    // A reset through opened is seen through first, so all three handles reach one object.
    EXPECT_EQ(WaitForSingleObject(first.Get(), 0), WAIT_TIMEOUT);
}

TEST_F(NamedObject, OpenOfAMissingNameFails)
{
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\Nobody"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\Nobody"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedObject, NameDisappearsWithTheLastHandle)
{
    // Created signalled, so if the old object were reused, the wait at the end would see
    // WAIT_OBJECT_0.
    HANDLE first = CreateEventW(nullptr, TRUE, TRUE, L"Transient");
    HANDLE second = OpenEventW(SYNCHRONIZE, FALSE, L"Transient");
    ASSERT_NE(second, nullptr);
    CloseHandle(first);
    UniqueHandle third(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\Transient")); // no prefix means Local
    ASSERT_TRUE(third);
    // first is already closed, so once second and third close no handle remains and the name must
    // go.
    CloseHandle(second);
    third.Reset();

    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"Transient"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    UniqueHandle fresh(CreateEventW(nullptr, TRUE, FALSE, L"Transient"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(fresh.Get(), 0), WAIT_TIMEOUT); // a new object, not the old signalled one
}

TEST_F(NamedObject, ANameOfTheOtherKindFailsWithInvalidHandle)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, L"Global\\Kind.Event"));
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Global\\Kind.Mutex"));
    ASSERT_TRUE(event);
    ASSERT_TRUE(mutex);
    struct Case {
        const char* what;
        std::function<HANDLE()> call;
    };
    const Case cases[] = {
        {"CreateMutexW on an event", [] { return CreateMutexW(nullptr, FALSE, L"Global\\Kind.Event"); }},
        {"OpenMutexW on an event", [] { return OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\Kind.Event"); }},
        {"CreateEventW on a mutex", [] { return CreateEventW(nullptr, TRUE, FALSE, L"Global\\Kind.Mutex"); }},
        {"OpenEventW on a mutex", [] { return OpenEventW(SYNCHRONIZE, FALSE, L"Global\\Kind.Mutex"); }},
    };
    for (const Case& c : cases) {
        // Cleared so that each case's error is its own, not one left over from the previous call.
        SetLastError(0);
        EXPECT_EQ(c.call(), nullptr) << c.what;
        // The kind mismatch is reported as ERROR_INVALID_HANDLE for create and open alike.
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
    }
}

TEST_F(NamedObject, GlobalLocalAndSessionsAreSeparateNamespaces)
{
    UniqueHandle global(CreateEventW(nullptr, TRUE, FALSE, L"Global\\Name"));
    UniqueHandle local(CreateEventW(nullptr, TRUE, FALSE, L"Local\\Name"));
    // ERROR_SUCCESS on the Local create shows it did not find the Global event of the same name.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS); // not the global one
    ASSERT_TRUE(SetEvent(global.Get()));
    EXPECT_EQ(WaitForSingleObject(local.Get(), 0), WAIT_TIMEOUT);

    // In another session, Local names reach a different namespace while Global names stay shared.
    setenv("PANEHOST_SESSION", "2", 1);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\Name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    UniqueHandle globalAgain(OpenEventW(SYNCHRONIZE, FALSE, L"Global\\Name"));
    EXPECT_TRUE(globalAgain);
    // Unset so that later tests in this process run in the default session.
    unsetenv("PANEHOST_SESSION");
}

TEST_F(NamedObject, BadNamesAreRefusedAndNoNameLeavesItsFolder)
{
    struct Case {
        std::wstring name;
        DWORD error;
    };
    // An empty name after a prefix, a backslash inside a Local name and an overlong name each get
    // their own error. 300 characters is too long, while the 250-character name below is accepted.
    const Case cases[] = {
        {L"Global\\", ERROR_INVALID_NAME},
        {L"Local\\", ERROR_INVALID_NAME},
        {L"Local\\a\\b", ERROR_PATH_NOT_FOUND},
        {L"Global\\" + std::wstring(300, L'x'), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error) << os::kernel::WideToUtf8(c.name.substr(0, 20));
    }

    // Slashes, dots and other characters are part of the name, never of a path.
    UniqueHandle tricky(CreateEventW(nullptr, TRUE, FALSE, L"../../escaped"));
    ASSERT_TRUE(tricky);
    UniqueHandle unicode(CreateEventW(nullptr, TRUE, FALSE, L"Global\\N\u00e4me \u6587/.."));
    ASSERT_TRUE(unicode);
    UniqueHandle longName(CreateEventW(nullptr, TRUE, FALSE, (L"Global\\" + std::wstring(250, L'y')).c_str()));
    ASSERT_TRUE(longName);
    // Every entry the creates made under the root must lie in the objects folder, so a name such
    // as ../../escaped stays a name and never becomes a path.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.path())) {
        std::string relative = std::filesystem::relative(entry.path(), m_root.path()).string();
        EXPECT_EQ(relative.rfind("objects", 0), 0u) << relative;
    }
    // Opening the same odd name finds the object again, so the name maps back to the same place.
    UniqueHandle again(OpenEventW(SYNCHRONIZE, FALSE, L"../../escaped"));
    EXPECT_TRUE(again);
}

TEST_F(NamedObject, EventSetInAnotherProcessWakesAWaiterHere)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, L"Local\\CrossProcess"));
    DWORD id = 0;
    UniqueHandle waiter(CreateThread(nullptr, 0, WaitRoutine, event.Get(), 0, &id));
    // The waiter blocks before the child starts, so only the child's SetEvent can wake it.
    ASSERT_TRUE(kerneltest::WaitUntilBlocked(id));

    Child setter({L"set-event", L"Local\\CrossProcess"});
    EXPECT_EQ(setter.WaitForExit(), 0u);
    ASSERT_EQ(WaitForSingleObject(waiter.Get(), kGuardMs), WAIT_OBJECT_0);
    DWORD result = 0;
    GetExitCodeThread(waiter.Get(), &result);
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // The set woke exactly one waiter, and the auto-reset event went back to unsignalled.
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT); // the auto-reset event was consumed
}

TEST_F(NamedObject, EventSetHereWakesAWaiterInAnotherProcess)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, L"Global\\Outbound"));
    Child waiter({L"wait-event", L"Global\\Outbound", L"10000"});
    // The event is set after the child starts its 10000 ms wait, and the test expects the child to
    // exit with 0.
    ASSERT_TRUE(SetEvent(event.Get()));
    EXPECT_EQ(waiter.WaitForExit(), 0u);

    ASSERT_TRUE(ResetEvent(event.Get()));
    // With the event reset, the child's 20 ms wait has to time out, which the test expects as exit
    // code 1.
    Child timesOut({L"wait-event", L"Global\\Outbound", L"20"});
    EXPECT_EQ(timesOut.WaitForExit(), 1u);
}

TEST_F(NamedObject, ObjectLivesWhileAnotherProcessHoldsItAndGoesWhenThatProcessIsKilled)
{
    Child holder({L"hold-event", L"Local\\Held"});
    ASSERT_EQ(holder.ReadLine(), "ready");
    HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, L"Local\\Held");
    // ERROR_ALREADY_EXISTS shows that the event found is the child's.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(mine);
    UniqueHandle stillThere(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\Held"));
    ASSERT_TRUE(stillThere);
    // No handle in this process is left open, so only the child keeps the name alive.
    stillThere.Reset();

    holder.Kill();
    holder.WaitForExit();
    // Killing the holder closed the last handle, so the name is gone, and the create below makes a
    // new object.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\Held"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    UniqueHandle fresh(CreateEventW(nullptr, TRUE, FALSE, L"Local\\Held"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST_F(NamedObject, SetCountCountsEverySetAcrossProcessesEvenWhenWakeUpsCoalesce)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, L"Local\\Counted"));
    ASSERT_TRUE(event);
    DWORD count = 99;
    // count starts at 99, so a call that did not write it would be caught.
    ASSERT_TRUE(os::kernel::GetEventSetCount(event.Get(), &count));
    EXPECT_EQ(count, 0u);

    // Three sets before anyone waits leave one signalled state but a count of three.
    for (int i = 0; i < 2; ++i) {
        Child setter({L"set-event", L"Local\\Counted"});
        EXPECT_EQ(setter.WaitForExit(), 0u);
    }
    ASSERT_TRUE(SetEvent(event.Get()));
    ASSERT_TRUE(os::kernel::GetEventSetCount(event.Get(), &count));
    EXPECT_EQ(count, 3u);
    // The three sets left a single signal: one wait consumes it, and the next times out.
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
    ResetEvent(event.Get());
    ASSERT_TRUE(os::kernel::GetEventSetCount(event.Get(), &count));
    EXPECT_EQ(count, 3u); // a reset takes nothing back

    UniqueHandle syncOnly(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\Counted"));
    ASSERT_TRUE(syncOnly);
    // A handle opened with SYNCHRONIZE alone is refused with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(os::kernel::GetEventSetCount(syncOnly.Get(), &count));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    // A mutex handle is the wrong kind of object and is reported as ERROR_INVALID_HANDLE.
    EXPECT_FALSE(os::kernel::GetEventSetCount(mutex.Get(), &count));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
