/*
 * Exercises handle lifetime rules. Closing twice, closing null or closing an unknown value fails,
 * while closing a pseudo-handle succeeds. DuplicateHandle gives a second reference to the same
 * object, but only within this process, and the inherit flag follows the security attributes and
 * SetHandleInformation. The last test checks that UniqueHandle closes its handle once, carries
 * ownership on move and gives it up on Release.
 */
#include "KernelTestSupport.h"

#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

using os::kernel::UniqueHandle;

TEST(Handle, CloseFailsOnUnknownHandlesAndAcceptsPseudoHandles)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    // Cleared first, so ERROR_INVALID_HANDLE can only come from the second close.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345)));
    // Pseudo-handles stand for the current process and thread rather than table entries, so
    // closing them succeeds.
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}

TEST(Handle, DuplicateKeepsTheObjectAliveAfterTheOriginalCloses)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(copy, event);
    // The object outlives this close because copy still refers to it. SetEvent followed by a
    // zero-timeout wait proves the object still works through the copy.
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(copy));
}

TEST(Handle, DuplicateCloseSourceClosesTheSource)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    // DUPLICATE_CLOSE_SOURCE closed event during the duplicate, so the old value no longer names
    // anything.
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(SetEvent(copy));
    CloseHandle(copy);
}

TEST(Handle, DuplicateOnlyWithinThisProcess)
{
    kerneltest::Child child({L"sleep", L"60000"});
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE copy = nullptr;
    // The child only serves as a target process, and duplicating into it is refused with
    // ERROR_NOT_SUPPORTED.
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), event, child.Process(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CloseHandle(event);
    child.Kill();
}

TEST(Handle, InheritFlagFollowsAttributesAndSetHandleInformation)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(event, &flags));
    EXPECT_EQ(flags, HANDLE_FLAG_INHERIT);
    // The mask HANDLE_FLAG_INHERIT with the value 0 clears just that bit.
    ASSERT_TRUE(SetHandleInformation(event, HANDLE_FLAG_INHERIT, 0));
    ASSERT_TRUE(GetHandleInformation(event, &flags));
    EXPECT_EQ(flags, 0u);
    CloseHandle(event);
    EXPECT_FALSE(GetHandleInformation(event, &flags));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handle, UniqueHandleClosesOnceAndMoves)
{
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        UniqueHandle first(raw);
        UniqueHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
        EXPECT_EQ(second.Get(), raw);
        EXPECT_TRUE(SetEvent(raw)); // still open while owned
    }
    // Leaving the scope destroyed second, which closed raw. The move had emptied first, so its
    // destructor had nothing to close.
    EXPECT_FALSE(SetEvent(raw));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    UniqueHandle none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none); // a failed CreateFile-style result is not a handle, and is never closed

    HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        UniqueHandle owner(kept);
        // Release hands back the raw value and drops ownership, so the destructor at the closing
        // brace leaves kept open.
        EXPECT_EQ(owner.Release(), kept);
    }
    EXPECT_TRUE(SetEvent(kept));
    CloseHandle(kept);
}
