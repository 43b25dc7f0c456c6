/*
 * Checks who may read and change registry keys. Keys under the platform key and the service
 * definitions are marked for administrators: anyone may read them, but only an elevated process
 * may write, create subkeys or delete. Unmarked keys are open to all. Elevation comes from the
 * PANEHOST_ELEVATED variable, which the fixture clears around each test and tests set and clear
 * between calls, so the registry takes notice of changes after the process has started. The last
 * test shows that a handle's granted rights limit each operation on keys that carry no mark.
 */
#include "os/registry/Registry.h"

#include "TestKey.h"
#include "support/HostRootFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using registrytest::ReadValue;
using registrytest::StringBytes;
using registrytest::TestKey;

namespace {

// The administrator-marked key holding the installed folder.
constexpr const wchar_t* kPlatformKey = L"Software\\Norvale\\ORSA";

// Runs the test as an ordinary user unless it elevates, and leaves the environment as it found it.
class RegistryAccess : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        // Clearing here means each test starts unelevated even if the process was launched with
        // the variable set.
        unsetenv("PANEHOST_ELEVATED");
    }
    void TearDown() override
    {
        unsetenv("PANEHOST_ELEVATED");
        HostRootFixture::TearDown();
    }
    // A nonzero third argument makes setenv overwrite any existing value.
    static void Elevate() { setenv("PANEHOST_ELEVATED", "1", 1); }
    static void Unelevate() { unsetenv("PANEHOST_ELEVATED"); }
};

std::vector<BYTE> Dword(DWORD value)
{
    // Copies the four bytes in host byte order, the form the REG_DWORD data takes in these tests.
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

TEST_F(RegistryAccess, EveryoneReadsTheAdministratorKey)
{
    TestKey key;
    // KEY_WOW64_64KEY is accepted alongside the read rights.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_READ | KEY_WOW64_64KEY, key.out()), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ReadValue(key.get(), L"InstallDir", type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, StringBytes(Layout().InstallFolder().wstring()));
}

TEST_F(RegistryAccess, OrdinaryUserCannotChangeTheAdministratorKey)
{
    TestKey writable;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_WRITE, writable.out()), ERROR_ACCESS_DENIED);
    // A refused open leaves the output handle null.
    EXPECT_EQ(writable.get(), nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_ALL_ACCESS, writable.out()), ERROR_ACCESS_DENIED);
    // Generic write maps to key write rights and is refused the same way.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, 0x40000000, writable.out()), ERROR_ACCESS_DENIED);

    // RegOpenKeyW asks for what is allowed, which is reading.
    TestKey key;
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, kPlatformKey, key.out()), ERROR_SUCCESS);
    std::vector<BYTE> data = StringBytes(L"/elsewhere");
    // Each change through this read-only handle is refused.
    EXPECT_EQ(RegSetValueExW(key.get(), L"InstallDir", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(key.get(), L"InstallDir"), ERROR_ACCESS_DENIED);

    TestKey child;
    // Creating a subkey below the marked key is refused whether the path starts from the
    // predefined key or from the open handle.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA\\Child", 0, nullptr, 0, KEY_READ, nullptr,
                              child.out(), nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyW(key.get(), L"Child", child.out()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPlatformKey), ERROR_ACCESS_DENIED);

    // Nothing changed.
    TestKey reader;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_READ, reader.out()), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> back;
    ASSERT_EQ(ReadValue(reader.get(), L"InstallDir", type, back), ERROR_SUCCESS);
    EXPECT_EQ(back, StringBytes(Layout().InstallFolder().wstring()));
    // Starting at 99 shows the call really wrote the count; zero proves the refused creates made
    // no child.
    DWORD subkeys = 99;
    ASSERT_EQ(RegQueryInfoKeyW(reader.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
}

TEST_F(RegistryAccess, AdministratorChangesItAndNewSubkeysInheritTheMark)
{
    Elevate();
    {
        // These handles live in an inner scope, so they are closed before elevation is dropped.
        TestKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_ALL_ACCESS, key.out()), ERROR_SUCCESS);
        std::vector<BYTE> data = Dword(3);
        EXPECT_EQ(RegSetValueExW(key.get(), L"Version", 0, REG_DWORD, data.data(), 4), ERROR_SUCCESS);
        TestKey child;
        ASSERT_EQ(RegCreateKeyExW(key.get(), L"Components", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.out(), nullptr),
                  ERROR_SUCCESS);
    }
    Unelevate();
    TestKey child;
    // The subkey made while elevated is refused to an ordinary writer, showing it took the
    // administrator mark from its parent.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA\\Components", 0, KEY_SET_VALUE, child.out()),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA\\Components"), ERROR_ACCESS_DENIED);
    Elevate();
    // Elevated again, the delete succeeds and removes the subkey the test made.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA\\Components"), ERROR_SUCCESS);
}

TEST_F(RegistryAccess, OnlyAnAdministratorDefinesOrRedirectsAService)
{
    constexpr const wchar_t* kService = L"System\\CurrentControlSet\\Services\\orsa";
    std::vector<BYTE> image = StringBytes(L"/tmp/planted");
    std::vector<BYTE> disabled = Dword(4);
    TestKey planted;
    // An ordinary user can create no service key, neither a new name nor the one the administrator
    // defines below.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\planted", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, planted.out(), nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kService, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, planted.out(),
                              nullptr),
              ERROR_ACCESS_DENIED);

    Elevate();
    {
        TestKey service;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kService, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, service.out(),
                                  nullptr),
                  ERROR_SUCCESS);
        std::vector<BYTE> real = StringBytes(L"/opt/orsa");
        ASSERT_EQ(RegSetValueExW(service.get(), L"ImagePath", 0, REG_SZ, real.data(), static_cast<DWORD>(real.size())),
                  ERROR_SUCCESS);
    }
    Unelevate();
    TestKey service;
    // RegOpenKeyW gives the ordinary user a read handle to the defined service.
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, kService, service.out()), ERROR_SUCCESS);
    // Neither the program path nor the start type can be changed, and the key cannot be deleted.
    EXPECT_EQ(RegSetValueExW(service.get(), L"ImagePath", 0, REG_SZ, image.data(), static_cast<DWORD>(image.size())),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExW(service.get(), L"Start", 0, REG_DWORD, disabled.data(), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kService), ERROR_ACCESS_DENIED);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ReadValue(service.get(), L"ImagePath", type, data), ERROR_SUCCESS);
    // The administrator's path is still the stored one.
    EXPECT_EQ(data, StringBytes(L"/opt/orsa"));
}

TEST_F(RegistryAccess, UnmarkedKeysAreOpenToEveryone)
{
    // The configuration tree beside the platform key is the user's to write.
    TestKey key;
    // Creating the subkey and writing into it work without elevation because nothing in this tree
    // is marked.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\Corvane\\42", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, key.out(), nullptr),
              ERROR_SUCCESS);
    std::vector<BYTE> data = Dword(1);
    EXPECT_EQ(RegSetValueExW(key.get(), L"Enable", 0, REG_DWORD, data.data(), 4), ERROR_SUCCESS);
}

TEST_F(RegistryAccess, HandleRightsLimitWhatItDoes)
{
    TestKey setup;
    // The key lives in the user hive, where nothing is marked, so only the handle's rights decide
    // below.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Rights", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              setup.out(), nullptr),
              ERROR_SUCCESS);
    std::vector<BYTE> data = Dword(1);
    ASSERT_EQ(RegSetValueExW(setup.get(), L"v", 0, REG_DWORD, data.data(), 4), ERROR_SUCCESS);

    TestKey reader;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Rights", 0, KEY_READ, reader.out()), ERROR_SUCCESS);
    // A KEY_READ handle can read but cannot set, delete or create below it.
    EXPECT_EQ(RegSetValueExW(reader.get(), L"v", 0, REG_DWORD, data.data(), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader.get(), L"v"), ERROR_ACCESS_DENIED);
    TestKey child;
    EXPECT_EQ(RegCreateKeyExW(reader.get(), L"child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.out(), nullptr),
              ERROR_ACCESS_DENIED);

    TestKey writer;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Rights", 0, KEY_SET_VALUE, writer.out()), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(writer.get(), L"v", 0, REG_DWORD, data.data(), 4), ERROR_SUCCESS);
    DWORD size = 0;
    // KEY_SET_VALUE grants writing only: querying a value and listing subkeys are refused.
    EXPECT_EQ(RegQueryValueExW(writer.get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    wchar_t name[16];
    EXPECT_EQ(RegEnumKeyW(writer.get(), 0, name, 16), ERROR_ACCESS_DENIED);

    TestKey queryOnly;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Rights", 0, KEY_QUERY_VALUE, queryOnly.out()), ERROR_SUCCESS);
    // KEY_QUERY_VALUE reads values but does not allow enumerating subkeys, which needs its own
    // right.
    EXPECT_EQ(RegQueryValueExW(queryOnly.get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumKeyW(queryOnly.get(), 0, name, 16), ERROR_ACCESS_DENIED);
}
