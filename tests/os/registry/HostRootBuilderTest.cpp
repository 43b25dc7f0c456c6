/*
 * Tests that HostRootBuilder lays out a host root the kernel and registry agree on, links platform
 * libraries into the install folder and reports a missing platform folder. It also tests that the
 * hostroot program reads and writes registry values. Fixture tests use the root made by
 * HostRootFixture, while the plain TEST cases build their own roots in temporary folders. RunTool
 * starts the program as a child process with its standard output piped back, so tests check both
 * output and exit code. The exit codes seen are 0 for success, 1 for a refused write or missing
 * key, and 2 for bad arguments.
 */
#include "os/registry/HostRootBuilder.h"

#include "TestKey.h"
#include "os/kernel/HostRoot.h"
#include "os/kernel/Spawn.h"
#include "os/registry/Registry.h"
#include "support/HostRootFixture.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

using os::registry::HostRootBuilder;
using os::registry::HostRootLayout;
using registrytest::ReadValue;
using registrytest::StringBytes;
using registrytest::TestKey;

namespace {

namespace fs = std::filesystem;

// Reads a whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ToolRun {
    // Stays -1 when the program did not exit normally, since only a normal exit stores a code.
    int exitCode = -1;
    std::string out;
};

// Runs the hostroot program with the test's environment (and extra entries) and collects its output.
ToolRun RunTool(std::vector<std::string> arguments, std::vector<std::string> environment = {})
{
    // The program is expected in the test binary folder; its path is also inserted as the first
    // argument, to serve as argv[0].
    std::string program = (testsupport::BinaryDir() / "hostroot").string();
    arguments.insert(arguments.begin(), program);
    int fds[2];
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; the child receives the write end as its descriptor 1 through the request.
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    os::kernel::SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = environment;
    request.descriptors.push_back({1, fds[1]});
    os::kernel::ChildProcess child;
    EXPECT_EQ(os::kernel::ChildProcess::Start(request, child), 0);
    // The parent must close its copy of the write end, or read would never see end-of-file after
    // the child exits.
    close(fds[1]);
    ToolRun run;
    char buffer[512];
    // Reads until end-of-file, so the whole output is collected before waiting.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    // Waits with a limit of 30000; a program that does not end is killed and reported, and
    // exitCode stays -1.
    if (!child.Wait(30000)) {
        child.Kill();
        ADD_FAILURE() << "hostroot did not end";
        return run;
    }
    if (WIFEXITED(child.Status()))
        run.exitCode = WEXITSTATUS(child.Status());
    return run;
}

using HostRootBuilderTest = testsupport::HostRootFixture;

} // namespace

TEST_F(HostRootBuilderTest, AFreshRootHasTheAgreedLayout)
{
    const HostRootLayout& layout = Layout();
    // The layout computed for a folder is the one the kernel finds through PANEHOST_ROOT.
    EXPECT_EQ(os::kernel::HostRoot::Path(), layout.root);
    EXPECT_EQ(os::kernel::HostRoot::RegistryFolder(), layout.RegistryFolder());
    EXPECT_EQ(os::kernel::HostRoot::GlobalObjectsFolder(), layout.GlobalObjectsFolder());
    // The kernel's local objects folder sits one level below the layout's, so its parent is
    // compared.
    EXPECT_EQ(os::kernel::HostRoot::LocalObjectsFolder().parent_path(), layout.LocalObjectsFolder());
    EXPECT_EQ(os::kernel::HostRoot::DriveMapFile(), layout.DriveMapFile());
    EXPECT_EQ(os::kernel::HostRoot::InstallationRecord(), layout.InstallationRecord());
    EXPECT_EQ(os::kernel::HostRoot::DefaultInstallFolder(), layout.InstallFolder());

    for (const fs::path& folder : {layout.RegistryFolder(), layout.GlobalObjectsFolder(), layout.LocalObjectsFolder(),
                                   layout.DebugFolder(), layout.WebFolder()})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(fs::is_regular_file(layout.DriveMapFile()));
    EXPECT_TRUE(fs::is_regular_file(layout.UserHive()));
    // The installation record holds the install folder path exactly, with no trailing newline.
    EXPECT_EQ(ReadFile(layout.InstallationRecord()), layout.InstallFolder().string());
    // The common base folder sits beside the installed folder, as "<installed>\..\Corvane" finds it.
    EXPECT_EQ((layout.InstallFolder() / ".." / "Corvane").lexically_normal(), layout.CommonBaseFolder());

    TestKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA", 0, KEY_READ, key.out()), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    // The value is a REG_SZ string equal to the install folder, in the byte form StringBytes
    // produces.
    ASSERT_EQ(ReadValue(key.get(), L"InstallDir", type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, StringBytes(layout.InstallFolder().wstring()));
    TestKey configuration;
    // The configuration tree beside the platform key must exist too.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\Corvane", 0, KEY_READ, configuration.out()),
              ERROR_SUCCESS);
}

TEST(HostRootBuilder, LinksThePlatformLibraries)
{
    testsupport::TempDir platform;
    // Only regular files ending in .so should be linked; the text file and a directory named like
    // a library are the negative cases.
    for (const char* name : {"tracekit.so", "setupinfo.so", "notes.txt"})
        std::ofstream(platform.path() / name) << name;
    fs::create_directory(platform.path() / "folder.so");

    testsupport::TempDir where;
    std::string message;
    // The message is printed only when creation fails.
    ASSERT_EQ(HostRootBuilder::Create(where.path() / "root", platform.path(), message), ERROR_SUCCESS) << message;
    HostRootLayout layout(where.path() / "root");
    for (const char* name : {"tracekit.so", "setupinfo.so"}) {
        fs::path link = layout.InstallFolder() / name;
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        // Each link points at the absolute path of the platform file, and reading through it gives
        // that file's contents, which is its own name.
        EXPECT_EQ(fs::read_symlink(link), platform.path() / name);
        EXPECT_EQ(ReadFile(link), name);
    }
    EXPECT_FALSE(fs::exists(layout.InstallFolder() / "notes.txt"));
    EXPECT_FALSE(fs::exists(layout.InstallFolder() / "folder.so"));

    // Making the root again over itself (a rebuilt platform) relinks instead of failing.
    EXPECT_EQ(HostRootBuilder::Create(where.path() / "root", platform.path(), message), ERROR_SUCCESS) << message;
}

TEST(HostRootBuilder, AMissingPlatformFolderIsReported)
{
    testsupport::TempDir where;
    std::string message;
    // The returned message must name the missing folder.
    EXPECT_EQ(HostRootBuilder::Create(where.path() / "root", where.path() / "nothing", message), ERROR_PATH_NOT_FOUND);
    EXPECT_NE(message.find("nothing"), std::string::npos) << message;
}

TEST_F(HostRootBuilderTest, ToolSetsAndGetsValues)
{
    struct Case {
        std::vector<std::string> set;
        std::string printed;
    };
    // Each case gives the set-value arguments after the command and the exact text get-value
    // prints: multi-string parts one per line, a DWORD given in hex printed in decimal, the
    // largest 64-bit value kept whole, binary hex printed in upper case, and an empty REG_NONE
    // printed as an empty line.
    const Case cases[] = {
        {{"HKCU", "Software\\Tool", "text", "REG_SZ", "h\xC3\xA9llo world"}, "h\xC3\xA9llo world\n"},
        {{"HKCU", "Software\\Tool", "path", "REG_EXPAND_SZ", "%TEMP%"}, "%TEMP%\n"},
        {{"HKCU", "Software\\Tool", "list", "REG_MULTI_SZ", "one", "two"}, "one\ntwo\n"},
        {{"HKCU", "Software\\Tool", "count", "REG_DWORD", "0x10"}, "16\n"},
        {{"HKCU", "Software\\Tool", "big", "REG_QWORD", "18446744073709551615"}, "18446744073709551615\n"},
        {{"HKCU", "Software\\Tool", "blob", "REG_BINARY", "00ff7a"}, "00FF7A\n"},
        {{"HKCU", "Software\\Tool", "", "REG_NONE"}, "\n"},
    };
    for (const auto& c : cases) {
        // Traces by value name, so the last case shows an empty trace.
        SCOPED_TRACE(c.set[2]);
        std::vector<std::string> set = {"set-value"};
        set.insert(set.end(), c.set.begin(), c.set.end());
        EXPECT_EQ(RunTool(set).exitCode, 0);
        // get-value takes only the hive, key and value name.
        ToolRun get = RunTool({"get-value", c.set[0], c.set[1], c.set[2]});
        EXPECT_EQ(get.exitCode, 0);
        EXPECT_EQ(get.out, c.printed);
    }
    // What the tool wrote is what a caller of the registry reads.
    TestKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tool", 0, KEY_READ, key.out()), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ReadValue(key.get(), L"text", type, data), ERROR_SUCCESS);
    // The UTF-8 command-line text is stored as the wide string written here, as a program using
    // the registry API reads it.
    EXPECT_EQ(data, StringBytes(L"h\u00E9llo world"));
}

TEST_F(HostRootBuilderTest, ToolHonoursAdministratorKeysAndReportsMistakes)
{
    std::vector<std::string> set = {"set-value", "HKLM", "Software\\Norvale\\ORSA", "InstallDir", "REG_SZ", "/x"};
    // Without elevation the write to the administrator key is refused with exit code 1, and the
    // old value is still printed.
    EXPECT_EQ(RunTool(set, {"PANEHOST_ELEVATED=0"}).exitCode, 1);
    EXPECT_EQ(RunTool({"get-value", "HKLM", "Software\\Norvale\\ORSA", "InstallDir"}).out,
              Layout().InstallFolder().string() + "\n");
    // With elevation the same write succeeds.
    EXPECT_EQ(RunTool(set, {"PANEHOST_ELEVATED=1"}).exitCode, 0);
    EXPECT_EQ(RunTool({"get-value", "HKLM", "Software\\Norvale\\ORSA", "InstallDir"}).out, "/x\n");

    // A missing key gives 1, while an unknown hive name, a DWORD one past its maximum (4294967296
    // is 2^32), odd-length hex and an unknown command are argument errors with 2.
    EXPECT_EQ(RunTool({"get-value", "HKLM", "Software\\Nothing", "x"}).exitCode, 1);
    EXPECT_EQ(RunTool({"get-value", "HKXX", "Software", "x"}).exitCode, 2);
    EXPECT_EQ(RunTool({"set-value", "HKCU", "Software\\T", "n", "REG_DWORD", "4294967296"}).exitCode, 2);
    EXPECT_EQ(RunTool({"set-value", "HKCU", "Software\\T", "n", "REG_BINARY", "abc"}).exitCode, 2);
    EXPECT_EQ(RunTool({"bogus"}).exitCode, 2);
}

TEST(HostRootTool, CreateMakesARootTheRegistryCanUse)
{
    testsupport::TempDir where;
    fs::path root = where.path() / "made";
    // The create command makes a root in a folder of its own, not the fixture's.
    ASSERT_EQ(RunTool({"create", root.string()}).exitCode, 0);
    // PANEHOST_ROOT points the child at the new root, and the install folder is found under that
    // root's programs folder.
    ToolRun get = RunTool({"get-value", "HKLM", "Software\\Norvale\\ORSA", "InstallDir"}, {"PANEHOST_ROOT=" + root.string()});
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.out, (root / "programs" / "Norvale" / "ORSA").string() + "\n");
}
