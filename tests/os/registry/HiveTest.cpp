/*
 * Checks how the registry answers when a hive file is missing, is not a database, is a database
 * without the hive tables, has damaged pages, is swapped out while open, or cannot be read. Tests
 * start from the root the fixture builds and damage it through Overwrite, through direct database
 * calls or through file permissions. OpenMachineKey probes the machine hive through the public key
 * API. One test also drives Hive::Open and Hive::Read directly on a damaged copy. Each case pins
 * one status: ERROR_CANTOPEN, ERROR_BADDB, ERROR_REGISTRY_CORRUPT or ERROR_FILE_NOT_FOUND.
 */
#include "os/registry/Hive.h"

#include "TestKey.h"
#include "os/registry/Registry.h"
#include "support/HostRootFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

using os::registry::Hive;
using registrytest::TestKey;

namespace {

namespace fs = std::filesystem;

// Fixture whose helpers replace hive files and probe the machine hive, on top of the root set up
// by the host root fixture.
class BrokenHive : public testsupport::HostRootFixture {
protected:
    // Replaces a hive with other contents, journal files included, before this process has opened it.
    void Overwrite(const fs::path& hive, const std::string& contents)
    {
        // The write-ahead log and shared-memory files of the old database are removed first, so a
        // later open cannot apply their pages over the new contents.
        fs::remove(hive.string() + "-wal");
        fs::remove(hive.string() + "-shm");
        std::ofstream out(hive, std::ios::binary | std::ios::trunc);
        out << contents;
        // An ASSERT inside a helper only returns from the helper, so the calling test keeps
        // running after a failed write.
        ASSERT_TRUE(out.good());
    }

    // Opens the platform key read-only and returns just the status; the handle is dropped with the
    // local TestKey.
    static LSTATUS OpenMachineKey()
    {
        TestKey key;
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA", 0, KEY_READ, key.out());
    }
};

std::string RandomBytes(size_t size)
{
    // Fixed seed, so every call yields the same byte sequence and a failing case repeats exactly.
    std::mt19937 generator(12345);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(BrokenHive, MissingHiveCannotBeOpened)
{
    fs::remove(Layout().MachineHive());
    // Both opening a subkey and querying a value straight on the predefined key need the hive, so
    // each fails with ERROR_CANTOPEN rather than a not-found code.
    EXPECT_EQ(OpenMachineKey(), ERROR_CANTOPEN);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, L"x", nullptr, nullptr, nullptr, &size), ERROR_CANTOPEN);
    // The other hive is untouched.
    TestKey user;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, user.out(),
                              nullptr),
              ERROR_SUCCESS);
}

TEST_F(BrokenHive, FilesThatAreNotHivesGiveErrorCodes)
{
    struct Case {
        const char* what;
        std::string contents;
        LSTATUS expected;
    };
    // Every kind of non-hive file maps to ERROR_BADDB, including a zero-length file and one that
    // begins with the 16-byte SQLite header (the literal plus its terminating zero) followed by
    // noise.
    const Case cases[] = {
        {"garbage bytes", RandomBytes(64 * 1024), ERROR_BADDB},
        {"text", "this is not a registry hive\n", ERROR_BADDB},
        {"database header then garbage", std::string("SQLite format 3", 16) + RandomBytes(8192), ERROR_BADDB},
        {"empty file", "", ERROR_BADDB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Overwrite(Layout().MachineHive(), c.contents);
        EXPECT_EQ(OpenMachineKey(), c.expected);
        // Asking again fails the same way (a failed hive is not kept half-open).
        EXPECT_EQ(OpenMachineKey(), c.expected);
    }
}

TEST_F(BrokenHive, ADatabaseWithoutTheHiveTablesIsABadDatabase)
{
    fs::remove(Layout().MachineHive());
    sqlite3* db = nullptr;
    // sqlite3_open creates a new, valid database at the hive path; only the expected tables are
    // missing.
    ASSERT_EQ(sqlite3_open(Layout().MachineHive().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (x INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(OpenMachineKey(), ERROR_BADDB);
}

TEST_F(BrokenHive, DamagedPagesAreReportedNotFollowed)
{
    // Fill a hive and move everything into the main file, then give copies of it with damaged pages to the
    // user hive, which this process has not opened yet.
    {
        TestKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Bulk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.out(), nullptr),
                  ERROR_SUCCESS);
        // 40 values of 3000 bytes give about 120000 bytes of data, well beyond the 16384 bytes
        // asserted below, so the file spans many pages.
        std::vector<BYTE> data(3000, 0x5A);
        for (int i = 0; i < 40; ++i) {
            std::wstring name = L"v" + std::to_wstring(i);
            ASSERT_EQ(RegSetValueExW(key.get(), name.c_str(), 0, REG_BINARY, data.data(), 3000), ERROR_SUCCESS);
        }
        // ReadFile copies only the main database file, so the data must be flushed there before it
        // is read.
        ASSERT_EQ(RegFlushKey(key.get()), ERROR_SUCCESS);
    }
    const std::string good = ReadFile(Layout().MachineHive());
    ASSERT_GT(good.size(), 16384u);

    // Everything after the first page: the hive's own tables are gone.
    std::string contents = good;
    // Keeps the first 4096 bytes and overwrites the rest with random bytes of the same length, so
    // the file size stays as it was.
    contents.replace(4096, contents.size() - 4096, RandomBytes(contents.size() - 4096));
    Overwrite(Layout().UserHive(), contents);
    TestKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.out()), ERROR_REGISTRY_CORRUPT);

    // Only the second half: whatever still opens must answer every call with data or a corruption code.
    fs::path copy = Layout().root / "half.db";
    contents = good;
    // Rounds half the size down to a multiple of 4096: for a 200000-byte file, 100000 becomes
    // 98304, so the damage starts on a page boundary.
    size_t half = (contents.size() / 2) & ~size_t{4095};
    contents.replace(half, contents.size() - half, RandomBytes(contents.size() - half));
    Overwrite(copy, contents);
    std::shared_ptr<Hive> hive;
    // The copy is opened directly, outside the predefined keys; if Open already fails, its status
    // must itself be ERROR_REGISTRY_CORRUPT.
    LSTATUS status = Hive::Open(copy, hive);
    if (status == ERROR_SUCCESS) {
        status = hive->Read([](os::registry::HiveTransaction& transaction) -> LSTATUS {
            std::optional<os::registry::KeyRecord> root;
            if (LSTATUS status = transaction.FindKey(os::registry::HiveTransaction::kRootKey, root); status)
                return status;
            os::registry::KeyPath path;
            os::registry::KeyPath::Parse(L"Software\\Bulk", path);
            std::optional<os::registry::KeyRecord> bulk;
            // A walk that succeeds without finding the key becomes ERROR_FILE_NOT_FOUND, which
            // fails the expectation, so damage may not make the key silently vanish.
            if (LSTATUS status = transaction.Walk(*root, path, bulk); status || !bulk)
                return status ? status : ERROR_FILE_NOT_FOUND;
            std::vector<os::registry::ValueRecord> values;
            return transaction.Values(bulk->id, values);
        });
    }
    EXPECT_EQ(status, ERROR_REGISTRY_CORRUPT);
}

TEST_F(BrokenHive, ARepairedHiveIsPickedUp)
{
    std::string good = ReadFile(Layout().MachineHive());
    // The failed open of the random file must not be remembered: once good contents are back, the
    // same key opens.
    Overwrite(Layout().MachineHive(), RandomBytes(4096));
    ASSERT_EQ(OpenMachineKey(), ERROR_BADDB);
    Overwrite(Layout().MachineHive(), good);
    EXPECT_EQ(OpenMachineKey(), ERROR_SUCCESS);
}

TEST_F(BrokenHive, AHiveReplacedWhileOpenIsOpenedAgain)
{
    // Opening first gives the process a connection to the hive file that is then deleted.
    ASSERT_EQ(OpenMachineKey(), ERROR_SUCCESS);
    // Another root made at the same place (as a test harness or a reinstall does) must not be served by the
    // connection to the deleted file.
    fs::path hiveFile = Layout().MachineHive();
    fs::remove(hiveFile);
    fs::remove(hiveFile.string() + "-wal");
    fs::remove(hiveFile.string() + "-shm");
    std::shared_ptr<Hive> fresh;
    // Hive::Create writes a new hive at the same path, holding only Software\Fresh.
    ASSERT_EQ(Hive::Create(hiveFile, fresh), ERROR_SUCCESS);
    ASSERT_EQ(fresh->SetValue(L"Software\\Fresh", L"marker", REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1),
              ERROR_SUCCESS);
    TestKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Fresh", 0, KEY_READ, key.out()), ERROR_SUCCESS);
    // The platform key existed only in the deleted file, so not finding it shows the new file is
    // the one being read.
    EXPECT_EQ(OpenMachineKey(), ERROR_FILE_NOT_FOUND);
}

TEST_F(BrokenHive, UnreadableHiveCannotBeOpened)
{
    // An effective user id of 0 is the superuser.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser, so an unreadable file cannot be made";
    fs::permissions(Layout().MachineHive(), fs::perms::none);
    EXPECT_EQ(OpenMachineKey(), ERROR_CANTOPEN);
    // EXPECT_EQ does not end the test, so owner access is restored even when the status check
    // fails.
    fs::permissions(Layout().MachineHive(), fs::perms::owner_read | fs::perms::owner_write);
}
