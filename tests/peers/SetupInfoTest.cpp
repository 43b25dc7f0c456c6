/*
 * Tests the setup queries against a private host root: the fixture points PANEHOST_ROOT at a
 * temporary folder and writes the installation record file under setup/. GetInstalledFolder reads
 * the folder from that record with a two-call size and copy protocol; IsAdministrator reads
 * PANEHOST_ELEVATED; ORSA_INST_IsPreviousOrsaExist checks whether the recorded folder exists.
 */
#include "orsa/setupcore.h"
#include "orsa/setupinfo.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A host root of the test's own with an installation record.
class SetupInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Overwrite is 1, so a value inherited from the environment is replaced.
        setenv("PANEHOST_ROOT", m_root.path().c_str(), 1);
        fs::create_directories(m_root.path() / "setup");
    }
    void TearDown() override
    {
        // Both variables are cleared so that no test sees another's environment.
        unsetenv("PANEHOST_ROOT");
        unsetenv("PANEHOST_ELEVATED");
    }
    void Record(const std::string& text) { std::ofstream(m_root.path() / "setup" / "installation") << text; }
    std::wstring Installed()
    {
        uint32_t length = 0;
        // With a null buffer the call only reports the length and returns 0; any nonzero result
        // means it claimed to copy into nothing.
        if (GetInstalledFolder(nullptr, &length) != 0)
            return L"<copied without a buffer>";
        std::wstring buffer(length + 1, L'#');
        uint32_t capacity = length + 1;
        // Zero here means there is no usable record.
        if (!GetInstalledFolder(buffer.data(), &capacity))
            return L"<none>";
        EXPECT_EQ(capacity, length);
        EXPECT_EQ(buffer[length], L'\0');
        buffer.resize(length);
        return buffer;
    }

    testsupport::TempDir m_root;
};

} // namespace

TEST_F(SetupInfoTest, InstalledFolderComesFromTheRecord)
{
    struct Case {
        std::string record;
        std::wstring folder;
    };
    // Surrounding blanks and a carriage return are trimmed, but a trailing slash is kept; only the
    // first line counts; UTF-8 is decoded; empty, blank or non-UTF-8 records give no folder.
    const Case cases[] = {
        {"/opt/Norvale/ORSA\n", L"/opt/Norvale/ORSA"},
        {"  /opt/with space/ORSA/  \r\nsecond line ignored\n", L"/opt/with space/ORSA/"},
        {"/opt/caf\xc3\xa9", L"/opt/caf\u00e9"},
        {"", L"<none>"},
        {"\n\n", L"<none>"},
        {"/opt/\xff", L"<none>"},
    };
    for (const auto& c : cases) {
        Record(c.record);
        EXPECT_EQ(Installed(), c.folder) << c.record;
    }
    fs::remove(m_root.path() / "setup" / "installation");
    EXPECT_EQ(Installed(), L"<none>");
}

TEST_F(SetupInfoTest, BufferMustHoldTheFolderAndItsNul)
{
    Record("/opt/x\n");
    uint32_t length = 0;
    // "/opt/x" is six characters, so six is reported.
    EXPECT_EQ(GetInstalledFolder(nullptr, &length), 0);
    EXPECT_EQ(length, 6u);
    wchar_t buffer[7];
    // A capacity of 6 leaves no room for the nul: refused, with the needed length still 6. A
    // capacity of 7 succeeds.
    length = 6;
    EXPECT_EQ(GetInstalledFolder(buffer, &length), 0);
    EXPECT_EQ(length, 6u);
    length = 7;
    EXPECT_EQ(GetInstalledFolder(buffer, &length), 1);
    EXPECT_EQ(std::wstring(buffer), L"/opt/x");
    // A null length pointer is refused.
    EXPECT_EQ(GetInstalledFolder(buffer, nullptr), 0);
}

TEST_F(SetupInfoTest, AdministratorOnlyWhenElevatedIsOne)
{
    struct Case {
        const char* value;
        int admin;
    };
    // Only the exact string "1" counts as elevated; "10", empty and unset all give 0.
    const Case cases[] = {{nullptr, 0}, {"1", 1}, {"0", 0}, {"", 0}, {"10", 0}, {"yes", 0}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("PANEHOST_ELEVATED", c.value, 1);
        else
            unsetenv("PANEHOST_ELEVATED");
        EXPECT_EQ(IsAdministrator(), c.admin) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(SetupInfoTest, InstallationExistsWhenTheNamedFolderDoes)
{
    EXPECT_EQ(ORSA_INST_IsPreviousOrsaExist(), 0); // no record
    fs::path installed = m_root.path() / "programs" / "Norvale" / "ORSA";
    Record(installed.string() + "\n");
    EXPECT_EQ(ORSA_INST_IsPreviousOrsaExist(), 0); // named but missing
    fs::create_directories(installed);
    // The recorded folder now exists as a directory.
    EXPECT_EQ(ORSA_INST_IsPreviousOrsaExist(), 1);
    // The record now names the record file itself, an existing regular file, which must not count.
    Record((m_root.path() / "setup" / "installation").string());
    EXPECT_EQ(ORSA_INST_IsPreviousOrsaExist(), 0) << "a file is not an installation";
}
