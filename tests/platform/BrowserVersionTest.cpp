/*
 * Tests how the browser version is read from the registry and how its text is split into major and
 * minor numbers. The fixture gives each case a captured debug log. SetVersion writes the Version
 * value under the browser key, and LoggedError looks through the captured records for an exact
 * level-5 text. ParseIEVersion is checked against a table of strings, and GetIEVersion is checked
 * through the registry. GetIEVersion keeps the first text it reads successfully for the rest of
 * the process, so the cases that need an empty cache skip themselves when another case has already
 * filled it.
 */
#include "platform/BrowserVersion.h"

#include "os/registry/Registry.h"
#include "support/HostRootFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <cwchar>
#include <string>

using namespace CorvaneUtility::Browser;

namespace {

// Registry path under HKEY_LOCAL_MACHINE whose Version value GetIEVersion reads; the expected
// QueryValue error names this same key.
constexpr const wchar_t* kBrowserKey = L"SOFTWARE\\Microsoft\\Internet Explorer";

// A host root of the test's own and a debug log that takes the installation utilities' records from level 2.
class BrowserVersionTest : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        m_log = std::make_unique<testsupport::LogCapture>(m_logFolder.path(), "paCoreProductAdaptor=2");
        // A capture that is not ready would make every LoggedError check false, so the case stops
        // here instead of reporting misleading failures.
        ASSERT_TRUE(m_log->Ready());
    }
    void TearDown() override
    {
        // The capture is released before the base fixture is torn down, the reverse of the set-up
        // order.
        m_log.reset();
        HostRootFixture::TearDown();
    }

    // ASSERT_EQ in a void helper only returns from the helper, so a failure here marks the case
    // failed but lets the calling test go on.
    static void SetVersion(const std::wstring& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kBrowserKey, &key), ERROR_SUCCESS);
        // The byte count includes the terminating null: for "11" it is (2 + 1) * sizeof(wchar_t)
        // bytes.
        LSTATUS status = RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        // The key is closed before the status is checked, so a failed write does not leave it
        // open.
        RegCloseKey(key);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    // A record counts only if it is at level 5 and its text matches exactly; extra text or another
    // level is no match.
    bool LoggedError(const std::string& text) const
    {
        for (const auto& record : m_log->Records()) {
            if (record.level == 5 && record.text == text)
                return true;
        }
        return false;
    }

    std::unique_ptr<testsupport::LogCapture> m_log;

private:
    testsupport::TempDir m_logFolder;
};

} // namespace

TEST_F(BrowserVersionTest, MajorAndMinorComeFromTheFirstTwoParts)
{
    struct Case {
        const wchar_t* text;
        DWORD major;
        DWORD minor;
        bool complaint; // "cannot find . in wstrVersion: " logged
    };
    // Major and minor are the first two dot-separated parts. A part that does not start with
    // digits gives 0, as in "beta.x.1", and the empty middle of "7..1" gives minor 0. Text with
    // fewer than two dots, such as "11.0", leaves both at 0 and logs the complaint.
    const Case cases[] = {
        {L"11.0.9600.16428", 11, 0, false},
        {L"9.10.8112", 9, 10, false},
        {L"8.00.6001.18702", 8, 0, false},
        {L"7..1", 7, 0, false},
        {L"beta.x.1", 0, 0, false},
        {L"11", 0, 0, true},
        {L"11.0", 0, 0, true},
        {L"", 0, 0, true},
    };
    for (const Case& c : cases) {
        // The wide text is narrowed one character at a time, which is exact for these ASCII cases.
        // Because LoggedError compares whole texts, the complaint for "11" cannot be confused with
        // the one for "11.0".
        std::string expected = "cannot find . in wstrVersion: " + std::string(c.text, c.text + std::wcslen(c.text));
        // Both outputs start at 99, so the test shows that ParseIEVersion wrote them even where
        // the expected value is 0.
        DWORD major = 99;
        DWORD minor = 99;
        ParseIEVersion(c.text, major, minor);
        EXPECT_EQ(major, c.major) << expected;
        EXPECT_EQ(minor, c.minor) << expected;
        EXPECT_EQ(LoggedError(expected), c.complaint) << expected;
    }
}

// The version text is kept for the life of the process; CTest runs every case in a process of its own.
TEST_F(BrowserVersionTest, MissingValueFailsAndTheFirstVersionReadIsKept)
{
    std::wstring version = L"untouched";
    DWORD major = 99;
    DWORD minor = 99;
    // A fresh host root has no Version value, so this first read fails unless an earlier case in
    // this process already cached a text.
    ORSA_STATUS status = GetIEVersion(version, major, minor);
    if (status == ORSA_SUCCESS)
        GTEST_SKIP() << "an earlier case of this process filled the cache";
    EXPECT_EQ(status, 0xE0F00002u);
    // On failure none of the three outputs is touched.
    EXPECT_EQ(version, L"untouched");
    EXPECT_EQ(major, 99u);
    EXPECT_TRUE(LoggedError("UtilNvCommon::Registry::QueryValue failed. ret=0x2, "
                            "key=SOFTWARE\\Microsoft\\Internet Explorer, subkey=Version"));

    // A failure fills nothing, so the next call reads again.
    SetVersion(L"11.0.9600.16428");
    ASSERT_EQ(GetIEVersion(version, major, minor), ORSA_SUCCESS);
    EXPECT_EQ(version, L"11.0.9600.16428");
    EXPECT_EQ(major, 11u);
    EXPECT_EQ(minor, 0u);

    // Later changes in the registry are not seen.
    SetVersion(L"9.10.8112");
    ASSERT_EQ(GetIEVersion(version, major, minor), ORSA_SUCCESS);
    EXPECT_EQ(version, L"11.0.9600.16428");
    EXPECT_EQ(major, 11u);
}

TEST_F(BrowserVersionTest, VersionWithoutTwoDotsIsLoggedButSucceeds)
{
    SetVersion(L"11");
    std::wstring version;
    DWORD major = 99;
    DWORD minor = 99;
    ASSERT_EQ(GetIEVersion(version, major, minor), ORSA_SUCCESS);
    // If the cache already held another text, "11" was never parsed in this call, and the
    // remaining checks would not apply.
    if (version != L"11")
        GTEST_SKIP() << "an earlier case of this process filled the cache";
    // Reading still succeeds; only the parse is logged, and both parts come back as 0.
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 0u);
    EXPECT_TRUE(LoggedError("cannot find . in wstrVersion: 11"));
}
