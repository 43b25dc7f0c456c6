/*
 * Builds each network test's environment on top of HostRootFixture. SetUp starts the base fixture,
 * then captures the log into a folder of the test's own, then points TMPDIR at the test's
 * temporary folder after saving the old value. TearDown undoes these steps in reverse order. The
 * helpers write values under HKCU's Internet Settings key, write PAC scripts below m_files and
 * count what the temporary folder holds.
 */
#include "NetTestFixture.h"

#include "os/inet/IEProxySettings.h"
#include "os/registry/Registry.h"

#include <cstdlib>
#include <fstream>

namespace nettest {

void NetTestFixture::SetUp()
{
    HostRootFixture::SetUp();
    m_log = std::make_unique<testsupport::LogCapture>(m_logFolder.path(), "*=2");
    // ASSERT_TRUE returns from SetUp, so TMPDIR is left unchanged when the capture is not ready.
    ASSERT_TRUE(m_log->Ready());
    const char* old = std::getenv("TMPDIR");
    // An unset TMPDIR is saved as an empty string, so TearDown unsets it again instead of setting
    // it to "".
    m_oldTmp = old ? old : "";
    // The final 1 overwrites any value TMPDIR already has.
    setenv("TMPDIR", m_temp.path().c_str(), 1);
}

void NetTestFixture::TearDown()
{
    if (m_oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", m_oldTmp.c_str(), 1);
    // The capture is released before the base fixture tears down, the reverse of SetUp.
    m_log.reset();
    HostRootFixture::TearDown();
}

void NetTestFixture::SetText(const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    // RegCreateKeyW opens the key if it exists and creates it otherwise.
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, os::inet::kInternetSettingsKey, &key), ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void NetTestFixture::SetDword(const wchar_t* name, unsigned value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, os::inet::kInternetSettingsKey, &key), ERROR_SUCCESS);
    DWORD data = value;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(key);
}

std::filesystem::path NetTestFixture::WritePac(const std::string& relativePath, const std::string& script)
{
    auto path = m_files.path() / relativePath;
    // Creating the parents lets a relative path such as "dir/proxy.pac" name folders that do not
    // exist yet.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode writes the script's bytes unchanged; the temporary stream closes at the end of
    // the statement, so the file is complete before the path is returned.
    std::ofstream(path, std::ios::binary) << script;
    return path;
}

std::size_t NetTestFixture::TempEntries() const
{
    std::size_t count = 0;
    // Files and folders count alike, and folders are not entered.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
        ++count;
    return count;
}

} // namespace nettest
