#include "platform/File.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using CorvaneUtility::File::GetModuleFileName_UNC;
using CorvaneUtility::File::NormalizeFilePath;

TEST(FileTest, NormalizesAbsolutePathsAndLeavesRelativeOnes)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    };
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
    EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").wstring());
}
