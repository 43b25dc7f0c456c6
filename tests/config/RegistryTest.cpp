/*
 * Tests the Registry wrapper against values written raw through HostRootFixture. The static
 * QueryValue reports a failure through its error out-parameter and returns an empty string. The
 * object calls (Open, QueryStringValue, Flush, Close) keep one key open and throw a heap-allocated
 * Registry::Exception that carries the Windows error, source file and line. ThrownError unwraps
 * that exception, so each test can compare error codes directly.
 */
#include "config/Registry.h"

#include "ConfigManagerFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace configtest;
using UtilNvCommon::Registry;

namespace {

using UtilNvCommonRegistryTest = testsupport::HostRootFixture;

constexpr const wchar_t* kKey = L"SOFTWARE\\Test\\Strings";

// Runs `operation`, which must throw the wrapper's heap-allocated exception; its Windows error, or ~0u when
// nothing (or something else) was thrown.
template <typename Operation>
DWORD ThrownError(Operation operation)
{
    try {
        operation();
    } catch (Registry::Exception* thrown) {
        // The exception is allocated on the heap, so the catch takes ownership to delete it.
        std::unique_ptr<Registry::Exception> exception(thrown);
        EXPECT_GT(exception->Line(), 0);
        // The exception must point into Registry.cpp at a real line.
        EXPECT_NE(exception->File().find("Registry.cpp"), std::string::npos) << exception->File();
        return exception->Error();
    } catch (...) {
        return ~0u;
    }
    // When nothing is thrown the result is ~0u, which callers use to assert that the operation
    // succeeded.
    return ~0u;
}

} // namespace

TEST_F(UtilNvCommonRegistryTest, ReadsEachStringTypeUpToItsFirstNul)
{
    // The 16 wide characters are the 15-character version string plus its NUL, so the stored
    // terminator is not returned.
    ASSERT_EQ(WriteRaw(kKey, L"sz", REG_SZ, WideBytes(std::wstring_view(L"11.0.9600.16428\0", 16))), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(kKey, L"expand", REG_EXPAND_SZ, WideBytes(std::wstring_view(L"%HOME%\\x\0", 9))), ERROR_SUCCESS);
    // Reading stops at the first NUL, so a multi-string gives only its first string, "first".
    ASSERT_EQ(WriteRaw(kKey, L"multi", REG_MULTI_SZ, WideBytes(std::wstring_view(L"first\0second\0\0", 14))),
              ERROR_SUCCESS);
    // Text stored without its NUL still reads back whole.
    ASSERT_EQ(WriteRaw(kKey, L"unterminated", REG_SZ, WideBytes(L"abc")), ERROR_SUCCESS);
    // A value with zero bytes of data reads as an empty string.
    ASSERT_EQ(WriteRaw(kKey, L"empty", REG_SZ, {}), ERROR_SUCCESS);

    struct Case {
        const wchar_t* name;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"sz", L"11.0.9600.16428"}, {L"expand", L"%HOME%\\x"}, {L"multi", L"first"},
        {L"unterminated", L"abc"},   {L"empty", L""},
    };
    for (const Case& c : cases) {
        // A sentinel, so the call must overwrite the error with ERROR_SUCCESS.
        DWORD error = 12345;
        EXPECT_EQ(Registry::QueryValue(HKEY_LOCAL_MACHINE, kKey, c.name, L"default", error), c.expected) << c.name;
        EXPECT_EQ(error, ERROR_SUCCESS) << c.name;
    }

    // The same through the object, which keeps its key open between reads.
    Registry registry;
    ASSERT_EQ(ThrownError([&] { registry.Open(kKey); }), ~0u) << "opening throws nothing";
    EXPECT_EQ(registry.QueryStringValue(L"sz"), L"11.0.9600.16428");
    EXPECT_EQ(registry.QueryStringValue(L"multi"), L"first");
    registry.Close(true);
}

TEST_F(UtilNvCommonRegistryTest, FailuresGiveTheirWindowsErrorAndAnEmptyResult)
{
    const DWORD number = 11;
    ASSERT_EQ(WriteRaw(kKey, L"number", REG_DWORD, {reinterpret_cast<const BYTE*>(&number),
                                                    reinterpret_cast<const BYTE*>(&number) + sizeof number}),
              ERROR_SUCCESS);
    // Bytes that look like text are still refused, because the value's type is binary.
    ASSERT_EQ(WriteRaw(kKey, L"binary", REG_BINARY, {'1', 0, 0, 0}), ERROR_SUCCESS);
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
        DWORD error;
    };
    const Case cases[] = {
        {kKey, L"number", ERROR_INVALID_DATA},
        {kKey, L"binary", ERROR_INVALID_DATA},
        {kKey, L"absent", ERROR_FILE_NOT_FOUND},
        {L"SOFTWARE\\Test\\Absent", L"sz", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        DWORD error = ERROR_SUCCESS;
        // On failure the result is empty; the "default" argument is not returned.
        EXPECT_EQ(Registry::QueryValue(HKEY_LOCAL_MACHINE, c.key, c.name, L"default", error), L"") << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }

    // A root the registry does not have.
    DWORD error = ERROR_SUCCESS;
    // HKEY_USERS is not present in the fixture's registry, so the call reports
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(Registry::QueryValue(HKEY_USERS, kKey, L"number", L"default", error), L"");
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
}

TEST_F(UtilNvCommonRegistryTest, EveryFailingOperationThrowsAHeapException)
{
    const DWORD number = 7;
    ASSERT_EQ(WriteRaw(kKey, L"number", REG_DWORD, {reinterpret_cast<const BYTE*>(&number),
                                                    reinterpret_cast<const BYTE*>(&number) + sizeof number}),
              ERROR_SUCCESS);
    Registry registry;
    // With no key open, both Flush and either form of Close throw ERROR_INVALID_HANDLE.
    EXPECT_EQ(ThrownError([&] { registry.Flush(); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ThrownError([&] { registry.Close(false); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ThrownError([&] { registry.Close(true); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ThrownError([&] { registry.Open(L"SOFTWARE\\Test\\Absent"); }), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ThrownError([&] { (void)registry.QueryStringValue(L"number"); }), ERROR_INVALID_HANDLE)
        << "no key is open after a failed open";

    ASSERT_EQ(ThrownError([&] { registry.Open(kKey); }), ~0u);
    // The object refuses a DWORD with ERROR_INVALID_DATA, as the static QueryValue does.
    EXPECT_EQ(ThrownError([&] { (void)registry.QueryStringValue(L"number"); }), ERROR_INVALID_DATA);
    EXPECT_EQ(ThrownError([&] { (void)registry.QueryStringValue(L"absent"); }), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ThrownError([&] { registry.Flush(); }), ~0u) << "flushing an open key throws nothing";
    EXPECT_EQ(ThrownError([&] { registry.Close(true); }), ~0u);
    // Closing cleared the key: it cannot be closed twice.
    EXPECT_EQ(ThrownError([&] { registry.Close(false); }), ERROR_INVALID_HANDLE);
}

TEST_F(UtilNvCommonRegistryTest, AKeyDeletedWhileOpenFailsReadsAndStillCloses)
{
    // The key is deleted while the wrapper holds it open: reading fails, and the destructor still ends quietly.
    ASSERT_EQ(WriteRaw(kKey, L"sz", REG_SZ, WideBytes(std::wstring_view(L"x\0", 2))), ERROR_SUCCESS);
    {
        Registry registry;
        registry.Open(kKey);
        // The key is deleted while the wrapper still holds a handle to it.
        ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
        EXPECT_EQ(ThrownError([&] { (void)registry.QueryStringValue(L"sz"); }), ERROR_KEY_DELETED);
    }
    // Once the wrapper is destroyed, the key stays gone.
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(Registry::QueryValue(HKEY_LOCAL_MACHINE, kKey, L"sz", L"", error), L"");
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}
