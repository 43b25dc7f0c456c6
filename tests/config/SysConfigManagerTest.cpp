/*
 * Tests SysConfigManager, which reads system_config.cfg from the folder it is given. It deciphers
 * the file with OrsaDataCrypto under the default pass phrase, parses it as XML, and answers
 * GetSysConfig(section, name) from the path /SysConfigManager/section/name. The fixture gives each
 * test a host root, a folder for the file and a capture of the log. A failed Load must clear any
 * values from an earlier load, and failures are logged with their reason.
 */
#include "config/SysConfigManager.h"

#include "config/OrsaDataCrypto.h"
#include "os/kernel/HostRoot.h"
#include "support/HostRootFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using CorvaneUtility::Configuration::OrsaDataCrypto;
using CorvaneUtility::Configuration::ProtectDirection;

namespace {

// A null pass phrase enciphers under the default setting, the key the manager uses when loading.
std::string Protect(const std::string& text, const char* passPhrase = nullptr)
{
    OrsaDataCrypto::Buffer output;
    DWORD length = 0;
    EXPECT_TRUE(OrsaDataCrypto::Protect(ProtectDirection::Encrypt, passPhrase,
                                        reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()),
                                        output, length));
    // A zero length means the output may be empty, so it is not read.
    return length ? std::string(reinterpret_cast<const char*>(output.get()), length) : std::string();
}

class SysConfigManagerTest : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        m_log = std::make_unique<testsupport::LogCapture>(m_logFolder.path(), "Core Config Repository=2");
        ASSERT_TRUE(m_log->Ready());
    }
    void TearDown() override
    {
        // The log capture is released before the host root is torn down, the reverse of SetUp.
        m_log.reset();
        HostRootFixture::TearDown();
    }

    void WriteFile(const std::string& bytes) const
    {
        std::ofstream(m_folder.path() / "system_config.cfg", std::ios::binary | std::ios::trunc) << bytes;
    }
    std::wstring Folder() const { return m_folder.path().wstring(); }
    bool Logged(const std::string& part) const { return m_log->Contains(part); }
    // The number of records so far; LoggedSince searches only after this mark, so each case checks
    // its own messages.
    size_t Mark() const { return m_log->Records().size(); }
    bool LoggedSince(size_t mark, const std::string& part) const
    {
        auto records = m_log->Records();
        for (size_t i = mark; i < records.size(); ++i) {
            if (records[i].text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    testsupport::TempDir m_folder;
    testsupport::TempDir m_logFolder;
    std::unique_ptr<testsupport::LogCapture> m_log;
};

// The document holds a repeated Port, two Network sections, an empty and a self-closed element,
// escaped text, a nested element, non-ASCII names and a character reference.
const char* const kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<SysConfigManager>
    <Network>
        <ProxyHost>proxy.example</ProxyHost>
        <Port>8080</Port>
        <Port>9090</Port>
        <Empty></Empty>
        <SelfClosed/>
        <Escaped>a &lt;b&gt; &amp; "c"</Escaped>
        <Nested><Inner>deep</Inner></Nested>
    </Network>
    <Réseau>
        <Hôte>m&#xE9;tro ✓</Hôte>
    </Réseau>
    <Network>
        <Port>7070</Port>
        <Later>second section</Later>
    </Network>
</SysConfigManager>)";

TEST_F(SysConfigManagerTest, LookupsBySectionAndName)
{
    WriteFile(Protect(kDocument));
    SysConfigManager manager(Folder());
    ASSERT_TRUE(manager.Load());
    EXPECT_TRUE(manager.IsLoaded());
    struct Case {
        std::wstring section;
        std::wstring name;
        ORSA_STATUS status;
        std::wstring value; // the value after the call; "unchanged" when it fails
    };
    // For Port the answer is 8080, not 9090 or 7070. Later is found only in the second Network
    // section, so the lookup searches every section with that name.
    const Case cases[] = {
        {L"Network", L"ProxyHost", ORSA_SUCCESS, L"proxy.example"},
        // Duplicates: the first in document order wins, across sections of the same name too.
        {L"Network", L"Port", ORSA_SUCCESS, L"8080"},
        {L"Network", L"Later", ORSA_SUCCESS, L"second section"},
        {L"Network", L"Empty", ORSA_SUCCESS, L""},
        {L"Network", L"SelfClosed", ORSA_SUCCESS, L""},
        {L"Network", L"Escaped", ORSA_SUCCESS, L"a <b> & \"c\""},
        // An element holding elements has no text of its own.
        {L"Network", L"Nested", ORSA_SUCCESS, L""},
        {L"R\u00E9seau", L"H\u00F4te", ORSA_SUCCESS, L"m\u00E9tro \u2713"},
        {L"Network", L"Missing", ORSA_E_FAIL, L"unchanged"},
        {L"Missing", L"Port", ORSA_E_FAIL, L"unchanged"},
        {L"network", L"Port", ORSA_E_FAIL, L"unchanged"},
        {L"Network", L"", ORSA_E_FAIL, L"unchanged"},
        {L"", L"Network", ORSA_E_FAIL, L"unchanged"},
        // Names that are not element names, or that would make the lookup a different path.
        {L"Network", L"Port[2]", ORSA_E_FAIL, L"unchanged"},
        {L"Network", L"a&b", ORSA_E_FAIL, L"unchanged"},
        {L"Network", L"<Port>", ORSA_E_FAIL, L"unchanged"},
        {L"*", L"Port", ORSA_E_FAIL, L"unchanged"},
        {L"Network/..", L"Port", ORSA_E_FAIL, L"unchanged"},
    };
    for (const Case& c : cases) {
        // The value is left as it was when the lookup fails.
        std::wstring value = L"unchanged";
        EXPECT_EQ(manager.GetSysConfig(c.section, c.name, value), c.status);
        EXPECT_EQ(value, c.value);
    }
    // The failure log gives the section and the full lookup path.
    EXPECT_TRUE(Logged("GetSysConfig failed, id=Network, xpath=[/SysConfigManager/Network/Missing]"));
    // A name like "Port[2]" is refused before evaluation instead of being read as a predicate.
    EXPECT_TRUE(Logged("the lookup path is not one the evaluator takes: predicates are not supported"));
}

TEST_F(SysConfigManagerTest, MissingFileLoadsNothing)
{
    SysConfigManager manager(Folder());
    EXPECT_FALSE(manager.Load());
    EXPECT_FALSE(manager.IsLoaded());
    std::wstring value = L"unchanged";
    // Even with nothing loaded, a lookup fails and logs the path.
    EXPECT_EQ(manager.GetSysConfig(L"Network", L"Port", value), ORSA_E_FAIL);
    EXPECT_EQ(value, L"unchanged");
    EXPECT_TRUE(Logged("GetSysConfig failed, id=Network, xpath=[/SysConfigManager/Network/Port]"));
}

TEST_F(SysConfigManagerTest, BadFilesAreRefusedAndLeaveNoValues)
{
    const std::string good = Protect(kDocument);
    std::string deep;
    // 10,000 unclosed levels go past the parser's limit of 512 levels.
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    // Each level opens an element and hides a closing tag in a declaration's quoted value.
    std::string hidden = "<SysConfigManager>";
    // The parser must refuse this, not count the "</a>" inside each quoted value as a closing tag.
    for (int i = 0; i < 200000; ++i)
        hidden += "<a><?xml version=\"></a>\"?>";
    std::string large = "<SysConfigManager><S><N>v</N></S><!--";
    // 50u << 20 is 52,428,800 bytes of comment, which the size check refuses before parsing.
    large += std::string(50u << 20, 'x');
    large += "--></SysConfigManager>";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> logged;
    };
    // Case names give the damage. Each case lists the log text that must appear after its mark.
    const Case cases[] = {
        {"not protected", kDocument, {"system_config.cfg parse failed.", "description: "}},
        {"another pass phrase", Protect(kDocument, "another pass phrase"), {"system_config.cfg parse failed."}},
        {"truncated", good.substr(0, good.size() / 2),
         {"system_config.cfg parse failed.", "description: ", "detailed: row = "}},
        {"not XML", Protect("plain text, no markup"), {"system_config.cfg parse failed."}},
        {"empty", "", {"system_config.cfg parse failed."}},
        {"no root element", Protect("<?xml version=\"1.0\"?><!-- nothing else -->"),
         {"system_config.cfg parse failed. There's no root element"}},
        {"nested 10,000 levels", Protect("<SysConfigManager>" + deep),
         {"system_config.cfg parse failed.", "description: the document nests deeper than 512 levels",
          "detailed: row = 0x1, col = 0x"}},
        {"nesting hidden behind declarations", Protect(hidden), {"system_config.cfg parse failed.", "description: "}},
        {"ISO-8859-1", Protect("<SysConfigManager><Network><Port>caf\xE9</Port></Network></SysConfigManager>"),
         {"system_config.cfg parse failed.", "description: the text is not UTF-8", "detailed: row = 0x1, col = 0x"}},
        {"a NUL inside", Protect(std::string("<SysConfigManager><S><N>v</N></S></SysConfigManager>\0<x>", 55)),
         {"description: the text holds a NUL character"}},
        {"50 MB", Protect(large), {"system_config.cfg is too large"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded from a good file first: a failed load must not leave the old values answering.
        WriteFile(good);
        SysConfigManager manager(Folder());
        ASSERT_TRUE(manager.Load());
        // The bad bytes replace the good file, which was just loaded into the same manager.
        WriteFile(c.bytes);
        size_t mark = Mark();
        EXPECT_FALSE(manager.Load());
        // After a failed load the manager reports itself unloaded, and lookups fail again.
        EXPECT_FALSE(manager.IsLoaded());
        std::wstring value = L"unchanged";
        EXPECT_EQ(manager.GetSysConfig(L"Network", L"Port", value), ORSA_E_FAIL);
        EXPECT_EQ(value, L"unchanged");
        for (const std::string& part : c.logged)
            EXPECT_TRUE(LoggedSince(mark, part)) << part;
    }
}

TEST_F(SysConfigManagerTest, FileIsTakenFromTheFolderGiven)
{
    // The installed folder, where the platform ships the file.
    const fs::path installed = os::kernel::HostRoot::DefaultInstallFolder();
    fs::create_directories(installed);
    std::ofstream(installed / "system_config.cfg", std::ios::binary)
        << Protect("<SysConfigManager><S><N>installed</N></S></SysConfigManager>");
    // The manager is given the installed folder itself, and the file is read from there.
    SysConfigManager manager(installed.wstring());
    ASSERT_TRUE(manager.Load());
    std::wstring value;
    EXPECT_EQ(manager.GetSysConfig(L"S", L"N", value), ORSA_SUCCESS);
    EXPECT_EQ(value, L"installed");

    // A folder given with a trailing separator is the same folder.
    SysConfigManager trailing(installed.wstring() + L"/");
    // The trailing separator is handled, so the same file loads.
    EXPECT_TRUE(trailing.Load());
}

} // namespace
