// The sysconfig tool, run as a person runs it, in the test's own host root.
#include "config/OrsaDataCrypto.h"
#include "config/SysConfigManager.h"

#include "os/kernel/HostRoot.h"
#include "support/HostRootFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// The status is the tool's exit code, or -1 when popen fails or the tool ends without a normal
// exit. The output holds standard output only.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool with `arguments` (each quoted for the shell) and collects its standard output.
ToolRun Tool(const std::vector<std::string>& arguments)
{
    // The program path and each argument are put in single quotes, so characters such as spaces,
    // '&' and '?' reach the tool as written.
    std::string command = "'" + (testsupport::BinaryDir() / "sysconfig").string() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    // Standard error is thrown away, so a case compares only what the tool prints on standard
    // output, such as the written path.
    command += " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    // The loop reads until fread returns 0, so output longer than one 4096-byte buffer is gathered
    // in full.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    // pclose waits for the tool and returns its wait status. WEXITSTATUS pulls out the 0, 1 or 2
    // that the cases compare.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class SysConfigToolTest : public testsupport::HostRootFixture {
protected:
    // Writes in binary mode and truncates, so the bytes such as "\xE9" stay exact and each call
    // replaces the previous plain.xml.
    fs::path Plain(const std::string& text) const
    {
        fs::path file = m_folder.path() / "plain.xml";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }
    // A temporary folder kept apart from the host root. It holds the plain inputs and the "other"
    // output folder.
    testsupport::TempDir m_folder;
};

TEST_F(SysConfigToolTest, WrittenFileReadsBackThroughTheToolAndTheSystem)
{
    // The file that write produces when no --out is given, and that get and show read when no
    // --folder is given.
    const fs::path installed = os::kernel::HostRoot::DefaultInstallFolder() / "system_config.cfg";
    // The escaped "&amp;" and the UTF-8 "\xC3\xAA" let the read-back check both entity decoding
    // and UTF-8 through the tool and through SysConfigManager.
    fs::path plain = Plain("<SysConfigManager>\n  <Update><Server>https://updates.example/a?b=1&amp;c=2</Server>"
                           "<Retries>3</Retries></Update>\n  <Ui><Title>Fen\xC3\xAAtre</Title></Ui>\n"
                           "</SysConfigManager>\n");
    ToolRun written = Tool({"write", plain.string()});
    ASSERT_EQ(written.status, 0);
    EXPECT_EQ(written.output, installed.string() + "\n");

    // Protected: the plain text is nowhere in the file.
    std::ifstream in(installed, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The root element's name is absent from the raw bytes, which shows the file is not stored as
    // plain XML.
    EXPECT_EQ(bytes.find("SysConfigManager"), std::string::npos);

    struct Case {
        const char* section;
        const char* name;
        int status;
        std::string output;
    };
    // get prints the value and a newline and exits 0. "&amp;" comes back as "&". A name that is
    // not present exits 1 and prints nothing.
    const Case cases[] = {
        {"Update", "Server", 0, "https://updates.example/a?b=1&c=2\n"},
        {"Update", "Retries", 0, "3\n"},
        {"Ui", "Title", 0, "Fen\xC3\xAAtre\n"},
        {"Ui", "Missing", 1, ""},
    };
    for (const Case& c : cases) {
        ToolRun got = Tool({"get", c.section, c.name});
        EXPECT_EQ(got.status, c.status) << c.section << "/" << c.name;
        EXPECT_EQ(got.output, c.output) << c.section << "/" << c.name;
    }

    // SysConfigManager loads the same folder, which shows that the file the tool wrote is the one
    // the system reads, with ê as U+00EA.
    SysConfigManager manager(installed.parent_path().wstring());
    ASSERT_TRUE(manager.Load());
    std::wstring value;
    EXPECT_EQ(manager.GetSysConfig(L"Ui", L"Title", value), ORSA_SUCCESS);
    EXPECT_EQ(value, L"Fen\u00EAtre");

    // Another folder, and the file shown deciphered.
    fs::path elsewhere = m_folder.path() / "other" / "system_config.cfg";
    // The "other" folder does not exist beforehand, yet get then reads the file, so write with
    // --out makes the folder. show prints the deciphered XML.
    ASSERT_EQ(Tool({"write", plain.string(), "--out", elsewhere.string()}).status, 0);
    EXPECT_EQ(Tool({"get", "Update", "Retries", "--folder", elsewhere.parent_path().string()}).output, "3\n");
    EXPECT_NE(Tool({"show", "--folder", elsewhere.parent_path().string()}).output.find("<Retries>3</Retries>"),
              std::string::npos);
}

TEST_F(SysConfigToolTest, DocumentsTheSystemCannotReadAreNotWritten)
{
    const fs::path installed = os::kernel::HostRoot::DefaultInstallFolder() / "system_config.cfg";
    // 600 open "<a>" tags with no end tags, which the tool must refuse as nesting too deep.
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "<a>";
    std::string hidden = "<SysConfigManager>";
    // Each repeat opens "<a>" and puts a "</a>" inside a quoted value of an xml declaration, so
    // the text is deep only if that "</a>" is not taken as an end tag.
    for (int i = 0; i < 200000; ++i)
        hidden += "<a><?xml version=\"></a>\"?>";
    const std::string cases[] = {
        "<SysConfigManager><S><N>v</N></S>",      // not closed
        "not XML at all",                          //
        "<Other><S><N>v</N></S></Other>",          // lookups would find nothing
        "<!-- only a comment -->",                 //
        "<SysConfigManager>" + deep,               // nested too deep
        hidden,                                    // nested too deep behind declarations' quoted values
        // ISO-8859-1 would be stored and read back as replacement characters.
        "<SysConfigManager><S><N>caf\xE9</N></S></SysConfigManager>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SysConfigManager><S><N>caf\xE9</N></S></SysConfigManager>",
    };
    for (const std::string& text : cases) {
        ToolRun run = Tool({"write", Plain(text).string()});
        // Each refused text exits 1, and no file is left at the installed path.
        EXPECT_EQ(run.status, 1) << text.substr(0, 60);
        EXPECT_FALSE(fs::exists(installed)) << text.substr(0, 60);
    }
    // Exit code 2 is for wrong arguments: write with no file, or get with one name. Since every
    // write above failed, get finds no file and exits 1.
    EXPECT_EQ(Tool({"write"}).status, 2);
    EXPECT_EQ(Tool({"get", "only-one"}).status, 2);
    EXPECT_EQ(Tool({"get", "S", "N"}).status, 1) << "no file yet";
}

TEST_F(SysConfigToolTest, ShowAndGetRefuseAFileThatDoesNotDecipherToTheDocument)
{
    const fs::path installed = os::kernel::HostRoot::DefaultInstallFolder() / "system_config.cfg";
    fs::create_directories(installed.parent_path());
    // Enciphers text with OrsaDataCrypto under the given pass phrase. The first case uses a
    // different phrase and the third passes nullptr.
    auto protect = [](const std::string& text, const char* passPhrase) {
        CorvaneUtility::Configuration::OrsaDataCrypto::Buffer cipher;
        DWORD length = 0;
        EXPECT_TRUE(CorvaneUtility::Configuration::OrsaDataCrypto::Protect(
            CorvaneUtility::Configuration::ProtectDirection::Encrypt, passPhrase,
            reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), cipher, length));
        return std::string(reinterpret_cast<const char*>(cipher.get()), length);
    };
    std::string hidden = "<SysConfigManager>";
    for (int i = 0; i < 200000; ++i)
        hidden += "<a><?xml version=\"></a>\"?>";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another pass phrase", protect("<SysConfigManager><S><N>v</N></S></SysConfigManager>", "another pass phrase")},
        {"not protected", "<SysConfigManager><S><N>v</N></S></SysConfigManager>"},
        {"nesting hidden behind declarations", protect(hidden, nullptr)},
    };
    for (const Case& c : cases) {
        // Each case overwrites the installed file directly. show must print nothing and exit 1,
        // and get must exit 1 as well.
        std::ofstream(installed, std::ios::binary | std::ios::trunc) << c.bytes;
        ToolRun shown = Tool({"show"});
        EXPECT_EQ(shown.status, 1) << c.what;
        EXPECT_EQ(shown.output, "") << c.what;
        EXPECT_EQ(Tool({"get", "S", "N"}).status, 1) << c.what;
    }
}

} // namespace
