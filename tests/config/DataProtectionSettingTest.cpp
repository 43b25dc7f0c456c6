/*
 * Tests the data-protection setting: its file sits in the installed platform folder under the
 * test's host root, and reading DefaultPassPhrase falls back to a built-in value when the file
 * gives none. Writing replaces only that one line and leaves the file readable by its owner alone,
 * while a path that is not a file makes reading fail.
 */
#include "config/DataProtectionSetting.h"

#include "support/ScopedHostRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using CorvaneUtility::Configuration::DataProtectionSetting;

namespace {

class DataProtectionSettingTest : public ::testing::Test {
protected:
    testsupport::ScopedHostRoot m_root;
};

} // namespace

TEST_F(DataProtectionSettingTest, FileIsInTheInstalledPlatformFolder)
{
    EXPECT_EQ(DataProtectionSetting::File(), m_root.Layout().InstallFolder() / "dataprotection.conf");
}

TEST_F(DataProtectionSettingTest, PassPhraseFromTheFileOrTheBuiltInDefault)
{
    // The value expected whenever no line in the file names DefaultPassPhrase exactly.
    const std::string builtIn = "7B1E52C0-3A9F-4d2e-8C61-05DF4A9B2E77";
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::string expected;
    };
    // Name and value are trimmed of blanks and the CR, only the first '=' splits, and the last
    // matching line wins. For example, "  DefaultPassPhrase =  two words \r\n" gives "two words",
    // and "DefaultPassPhrase=a=b" gives "a=b".
    const Case cases[] = {
        {"no file", std::nullopt, builtIn},
        {"empty file", "", builtIn},
        {"other names only", "Other=1\n# DefaultPassPhrase=commented\n", builtIn},
        {"plain", "DefaultPassPhrase=abc\n", "abc"},
        {"blanks around", "  DefaultPassPhrase =  two words \r\n", "two words"},
        {"without final newline", "DefaultPassPhrase=end", "end"},
        {"last one wins", "DefaultPassPhrase=first\nDefaultPassPhrase=second\n", "second"},
        {"equals sign in the value", "DefaultPassPhrase=a=b\n", "a=b"},
        {"name is case-sensitive", "defaultpassphrase=lower\n", builtIn},
    };
    for (const auto& c : cases) {
        // Removed before every case so one case's file cannot carry into the next; the "no file"
        // case needs it absent.
        fs::remove(DataProtectionSetting::File());
        if (c.file)
            std::ofstream(DataProtectionSetting::File(), std::ios::binary) << *c.file;
        // A sentinel that no case expects, so a call that returns true without writing would fail.
        std::string passPhrase = "unset";
        // A missing or empty file is not an error: the call still succeeds and gives the built-in
        // value.
        EXPECT_TRUE(DataProtectionSetting::DefaultPassPhrase(passPhrase)) << c.name;
        EXPECT_EQ(passPhrase, c.expected) << c.name;
    }
}

TEST_F(DataProtectionSettingTest, WritingKeepsOtherLinesAndTheFileIsPrivate)
{
    std::ofstream(DataProtectionSetting::File(), std::ios::binary) << "# kept\nOther=1\nDefaultPassPhrase=old\n";
    ASSERT_TRUE(DataProtectionSetting::SetDefaultPassPhrase("new one"));

    std::string passPhrase;
    ASSERT_TRUE(DataProtectionSetting::DefaultPassPhrase(passPhrase));
    EXPECT_EQ(passPhrase, "new one");
    std::ifstream in(DataProtectionSetting::File(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The comment and Other lines stay in place and in order, and only the value after '='
    // changes.
    EXPECT_EQ(text, "# kept\nOther=1\nDefaultPassPhrase=new one\n");
    // Masking with perms::all drops the special bits, so this checks for mode 0600 exactly.
    EXPECT_EQ(fs::status(DataProtectionSetting::File()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DataProtectionSettingTest, SettingThatIsNoFileIsAnError)
{
    // A folder at the file's path makes the read fail, unlike a missing file, which gives the
    // default.
    fs::create_directories(DataProtectionSetting::File());
    std::string passPhrase;
    EXPECT_FALSE(DataProtectionSetting::DefaultPassPhrase(passPhrase));
}
