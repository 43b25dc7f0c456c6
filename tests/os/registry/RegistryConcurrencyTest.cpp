/*
 * Checks that the registry layer loses no write when several writers use one hive at once. In the
 * first test, two child processes write value names that do not overlap into one key. In the
 * second, four threads write through one shared handle while a fifth thread enumerates. Afterwards
 * both tests compare the value and subkey counts, and each value's contents, with what every
 * writer should have left behind.
 */
#include "os/registry/Registry.h"

#include "TestKey.h"
#include "os/kernel/Spawn.h"
#include "support/HostRootFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using registrytest::TestKey;

namespace {

using RegistryConcurrency = testsupport::HostRootFixture;

// Number of values each child process writes; the total check at the end expects exactly twice
// this, 2000 values.
constexpr DWORD kValuesPerWriter = 1000;

// Reads back every value <prefix>0 .. <prefix><count-1> and counts those holding their own index.
DWORD CountIntact(HKEY key, const std::wstring& prefix, DWORD count)
{
    DWORD intact = 0;
    // A value counts only if the query succeeds, its type is REG_DWORD and its data equals its
    // index, so a missing value, a retyped one or one overwritten by another writer each lower the
    // total.
    for (DWORD i = 0; i < count; ++i) {
        DWORD value = 0;
        // Size is in/out: a stored value longer than four bytes makes the query fail rather than
        // fill `value`, so it is not counted.
        DWORD size = sizeof value;
        DWORD type = 0;
        std::wstring name = prefix + std::to_wstring(i);
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && value == i)
            ++intact;
    }
    return intact;
}

} // namespace

TEST_F(RegistryConcurrency, TwoProcessesWritingOneHiveLoseNoWrite)
{
    // The parent has the hive open before the children write, so what it reads afterwards comes from the file
    // through an existing connection, not from a fresh start.
    TestKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Stress", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                              nullptr),
              ERROR_SUCCESS);

    // The writer program sits beside the test binaries; it gets the root, subkey, name prefix and
    // count, with its own path repeated as the first argument.
    std::string writer = (testsupport::BinaryDir() / "registry_test_writer").string();
    std::vector<os::kernel::ChildProcess> children(2);
    const char* prefixes[] = {"first-", "second-"};
    for (size_t i = 0; i < children.size(); ++i) {
        os::kernel::SpawnRequest request;
        request.program = writer;
        request.arguments = {writer, "HKCU", "Software\\Stress", prefixes[i], std::to_string(kValuesPerWriter)};
        // A nonzero result from Start means the spawn failed and aborts the test.
        ASSERT_EQ(os::kernel::ChildProcess::Start(request, children[i]), 0);
    }
    for (auto& child : children) {
        // A child that has not ended by the deadline is killed before the assertion fails, so it
        // does not keep writing after the test.
        bool ended = child.Wait(150000);
        if (!ended)
            child.Kill();
        ASSERT_TRUE(ended) << "a writer did not finish in time";
        // WIFEXITED rejects a child ended by a signal before its exit code is read; zero is the
        // writer's success.
        ASSERT_TRUE(WIFEXITED(child.Status()));
        EXPECT_EQ(WEXITSTATUS(child.Status()), 0);
    }

    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // 2 × 1000 = 2000; a lost write, or one writer's value landing on the other's name, would
    // lower this count.
    EXPECT_EQ(values, 2 * kValuesPerWriter);
    EXPECT_EQ(CountIntact(key.get(), L"first-", kValuesPerWriter), kValuesPerWriter);
    EXPECT_EQ(CountIntact(key.get(), L"second-", kValuesPerWriter), kValuesPerWriter);
}

TEST_F(RegistryConcurrency, ThreadsShareOneHandleWhileOthersEnumerate)
{
    TestKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Threads", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.out(), nullptr),
              ERROR_SUCCESS);
    constexpr int kWriters = 4;
    // Four writers with 100 values each give 400 values; each writer also makes five distinct
    // subkeys, 20 in all.
    constexpr DWORD kPerWriter = 100;
    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&, t] {
            std::wstring prefix = L"t" + std::to_wstring(t) + L"-";
            for (DWORD i = 0; i < kPerWriter; ++i) {
                std::wstring name = prefix + std::to_wstring(i);
                // The loop index itself is the data, four bytes as a DWORD, so CountIntact can
                // later check value i against i.
                if (RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) !=
                    ERROR_SUCCESS)
                    ++failures;
                // Each thread also makes and drops keys of its own, which moves the enumeration under the reader.
                HKEY child = nullptr;
                // With i % 5 each child name comes up 20 times, so after the first pass
                // RegCreateKeyExW opens an existing key instead of creating one.
                std::wstring childName = prefix + L"key" + std::to_wstring(i % 5);
                if (RegCreateKeyExW(key.get(), childName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                                    nullptr) != ERROR_SUCCESS ||
                    RegCloseKey(child) != ERROR_SUCCESS)
                    ++failures;
            }
        });
    }
    // The reader walks the value list while it grows; any status other than success or the end
    // counts as a failure.
    std::thread reader([&] {
        // The reader's loop ends when the writers are done; every call must answer with success or the end.
        while (writing) {
            wchar_t name[64];
            for (DWORD i = 0;; ++i) {
                // Length is in/out and is overwritten by each call, so it is reset before each
                // one; names such as "t3-99" fit easily in 64.
                DWORD length = 64;
                LSTATUS status = RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
                if (status == ERROR_NO_MORE_ITEMS)
                    break;
                if (status != ERROR_SUCCESS) {
                    ++failures;
                    break;
                }
            }
        }
    });
    for (auto& thread : threads)
        thread.join();
    // Cleared only after every writer has joined, so the reader keeps enumerating for as long as
    // writes are happening.
    writing = false;
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kWriters; ++t)
        EXPECT_EQ(CountIntact(key.get(), L"t" + std::to_wstring(t) + L"-", kPerWriter), kPerWriter);
    DWORD subkeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Four writers × five names from i % 5 = 20 subkeys; a duplicate created by a race would push
    // this higher.
    EXPECT_EQ(subkeys, static_cast<DWORD>(kWriters * 5));
}
