/*
 * Tests path normalization and the lookup of the running program's own path. NormalizeFilePath is
 * run over a table of absolute and relative paths, then checked for its logged input and output
 * and for its refusal of an empty path. GetModuleFileName_UNC is compared with /proc/self/exe. For
 * a path over 2048 characters, a helper program is copied into a deep folder and run as a child
 * process, which writes its status and path to a file that the test reads back.
 */
#include "platform/File.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include "os/kernel/Spawn.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using CorvaneUtility::File::GetModuleFileName_UNC;
using CorvaneUtility::File::NormalizeFilePath;

TEST(FileTest, NormalizesAbsolutePathsAndLeavesRelativeOnes)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    };
    // In absolute paths, "." parts and repeated slashes are dropped, and each ".." removes the
    // part before it. A ".." at the root stays at the root, and a trailing slash after a normal
    // part is kept. Paths that do not start with "/" come back unchanged.
    const Case cases[] = {
        {L"/opt/ORSA/../Corvane/", L"/opt/Corvane/"},
        {L"/opt/ORSA//../Corvane/", L"/opt/Corvane/"},
        {L"/opt/ORSA/debug", L"/opt/ORSA/debug"},
        {L"/opt/./a/./b", L"/opt/a/b"},
        {L"/opt/a/b/..", L"/opt/a"},
        {L"/opt/a/b/../..", L"/opt"},
        {L"/../../x", L"/x"},
        {L"//opt///a//", L"/opt/a/"},
        {L"/", L"/"},
        {L"/..", L"/"},
        {L"/opt/caf\u00e9/../b", L"/opt/b"},
        {L"relative/../path", L"relative/../path"},
        {L"./here", L"./here"},
        {L"..", L".."},
    };
    for (const auto& c : cases) {
        std::wstring path = c.in;
        EXPECT_EQ(NormalizeFilePath(path), ORSA_SUCCESS);
        // The input's narrow form labels a failing case.
        EXPECT_EQ(path, c.out) << std::filesystem::path(c.in).string();
    }
}

TEST(FileTest, NormalizeLogsBothFormsAndRefusesAnEmptyPath)
{
    testsupport::TempDir logs;
    testsupport::LogCapture log(logs.path(), "paCoreProductAdaptor=2");
    ASSERT_TRUE(log.Ready());
    std::wstring path = L"/a/b/../c";
    ASSERT_EQ(NormalizeFilePath(path), ORSA_SUCCESS);
    // Both the input and the normalized form are logged, each under its own IN or OUT tag.
    EXPECT_TRUE(log.Contains("[IN][wstrFullPath=/a/b/../c]"));
    EXPECT_TRUE(log.Contains("[OUT][wstrFullPath=/a/c]"));
    std::wstring empty;
    EXPECT_EQ(NormalizeFilePath(empty), ORSA_E_INVALID_ARG);
    EXPECT_TRUE(log.Contains("The input path is empty."));
}

TEST(FileTest, ModuleFileNameIsTheProgramsPath)
{
    std::wstring path;
    ASSERT_EQ(GetModuleFileName_UNC(path), ORSA_SUCCESS);
    // read_symlink resolves the /proc link to the executable's absolute path, which is what the
    // function must return.
    EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").wstring());
}

// A path longer than the first 1024-character buffer is still returned whole: the buffer grows until the path
// fits.
TEST(FileTest, ModuleFileNameLongerThanTheFirstBuffer)
{
    testsupport::TempDir dir;
    std::filesystem::path folder = dir.path();
    // Parts of 120 characters are appended until the folder path passes 2200 characters, more than
    // twice the 1024-character first buffer.
    while (folder.string().size() < 2200)
        folder /= std::string(120, 'd');
    std::filesystem::create_directories(folder);
    std::filesystem::path program = folder / "module_path_probe";
    // The probe is copied rather than linked, so that the child's own executable path is the long
    // one.
    std::filesystem::copy_file(testsupport::BinaryDir() / "module_path_probe", program);
    ASSERT_GT(program.string().size(), 2048u);

    std::filesystem::path output = dir.path() / "result.txt";
    os::kernel::SpawnRequest request;
    request.program = program.string();
    // The first argument is the program path itself, in the argv[0] position; the second names the
    // file the probe writes its result to.
    request.arguments = {program.string(), output.string()};
    os::kernel::ChildProcess child;
    ASSERT_EQ(os::kernel::ChildProcess::Start(request, child), 0);
    ASSERT_TRUE(child.Wait(30000));
    // The case continues only if the child exited normally with status 0; otherwise the raw wait
    // status is printed.
    ASSERT_TRUE(WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) == 0) << child.Status();

    std::ifstream in(output, std::ios::binary);
    std::string status;
    std::string path;
    // The status is on the first line of the file and the path on the second.
    std::getline(in, status);
    std::getline(in, path);
    EXPECT_EQ(status, "20ff0000");
    EXPECT_EQ(path, program.string());
}
