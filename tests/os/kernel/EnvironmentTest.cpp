/*
 * Checks the Windows environment and current-folder calls against the process's own environment
 * and working folder. Values set with setenv are read back through GetEnvironmentVariableW, and
 * changes made through SetEnvironmentVariableW are checked with getenv. The cases cover the
 * Windows size contract, last-error codes, names that ignore case, and UTF-8 storage of wide text.
 * The folder test moves into a temporary folder and ends by moving to the root.
 */
#include "os/kernel/Environment.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

TEST(Environment, GetFollowsTheWindowsSizeContract)
{
    setenv("PANEHOST_TEST_VALUE", "abc", 1);
    struct Case {
        DWORD size;
        DWORD expected;     // return value
        const wchar_t* text; // buffer afterwards, when copied
    };
    // For "abc", a size of 0 or 3 has no room for the text plus its NUL, so the call returns the 4
    // units needed and leaves the buffer alone; a size of 4 or more copies the text and returns
    // its length, 3.
    const Case cases[] = {
        {0, 4, nullptr},  // size needed, including the NUL
        {3, 4, nullptr},  // the NUL does not fit
        {4, 3, L"abc"},   // length copied, without the NUL
        {16, 3, L"abc"},
    };
    for (const Case& c : cases) {
        // The buffer starts as "untouched" so that any unwanted write shows up in the check below.
        wchar_t buffer[16] = L"untouched";
        EXPECT_EQ(GetEnvironmentVariableW(L"PANEHOST_TEST_VALUE", c.size ? buffer : nullptr, c.size), c.expected)
            << c.size;
        EXPECT_STREQ(buffer, c.text ? c.text : L"untouched") << c.size;
    }

    // The error is cleared first, so the missing-variable code seen afterwards can only come from
    // this call.
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(L"PANEHOST_TEST_MISSING", nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    setenv("PANEHOST_TEST_EMPTY", "", 1);
    wchar_t buffer[4];
    // The missing-variable code is set beforehand, so the success code seen afterwards must have
    // been set by the call itself.
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    EXPECT_EQ(GetEnvironmentVariableW(L"PANEHOST_TEST_EMPTY", buffer, 4), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS); // empty, not missing
    EXPECT_EQ(GetEnvironmentVariableW(L"PANEHOST_TEST_EMPTY", nullptr, 0), 1u);
}

TEST(Environment, NamesIgnoreCaseAndSetReplacesTheExistingVariable)
{
    setenv("PaneHost_Mixed", "first", 1);
    wchar_t buffer[16];
    ASSERT_EQ(GetEnvironmentVariableW(L"PANEHOST_MIXED", buffer, 16), 5u);
    EXPECT_STREQ(buffer, L"first");
    // The lower-case name replaces the existing entry under its first spelling instead of adding a
    // second variable.
    ASSERT_TRUE(SetEnvironmentVariableW(L"panehost_mixed", L"second"));
    EXPECT_STREQ(std::getenv("PaneHost_Mixed"), "second");
    EXPECT_EQ(std::getenv("panehost_mixed"), nullptr);

    ASSERT_TRUE(SetEnvironmentVariableW(L"PANEHOST_MIXED", nullptr));
    EXPECT_EQ(std::getenv("PaneHost_Mixed"), nullptr);

    // Wide text is stored as UTF-8, with two bytes for each é.
    ASSERT_TRUE(SetEnvironmentVariableW(L"PANEHOST_WIDE", L"\u00e9t\u00e9"));
    EXPECT_STREQ(std::getenv("PANEHOST_WIDE"), "\xc3\xa9t\xc3\xa9");
}

TEST(Environment, BadNamesAreRefused)
{
    for (const wchar_t* name : {L"", L"A=B"}) {
        EXPECT_FALSE(SetEnvironmentVariableW(name, L"x"));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(SetEnvironmentVariableW(nullptr, L"x"));
}

TEST(Environment, CurrentFolder)
{
    testsupport::TempDir folder;
    ASSERT_TRUE(SetCurrentDirectoryW(os::kernel::Utf8ToWide(folder.path().string()).c_str()));
    std::wstring expected = os::kernel::Utf8ToWide(folder.path().string());

    DWORD needed = GetCurrentDirectoryW(0, nullptr);
    EXPECT_EQ(needed, expected.size() + 1);
    std::wstring buffer(needed, L'\0');
    EXPECT_EQ(GetCurrentDirectoryW(needed, buffer.data()), expected.size());
    EXPECT_EQ(buffer.c_str(), expected);
    // A buffer one unit too short returns the size needed again, not a length.
    EXPECT_EQ(GetCurrentDirectoryW(needed - 1, buffer.data()), needed);

    wchar_t small[4];
    errno = 0;
    // A buffer that is too small gives a null result and ERANGE; a null buffer with size 0 makes
    // the call allocate one, which the caller releases with free.
    EXPECT_EQ(_wgetcwd(small, 4), nullptr);
    EXPECT_EQ(errno, ERANGE);
    wchar_t* allocated = _wgetcwd(nullptr, 0);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::wstring(allocated), expected);
    std::free(allocated);

    EXPECT_FALSE(SetCurrentDirectoryW((expected + L"/missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::ofstream(folder.path() / "file") << "x";
    // A path that names a plain file fails with a different code than a path that does not exist.
    EXPECT_FALSE(SetCurrentDirectoryW((expected + L"/file").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    // Moving to the root means the temporary folder is no longer the current one when the test
    // ends.
    ASSERT_TRUE(SetCurrentDirectoryW(L"/"));
}
