#include "platform/Installation.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <link.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace CorvaneUtility::Installation;

namespace {

// How many times objects have been added to the process's link map: the dynamic linker's own count, which
// grows on every load of a library that was not loaded.
unsigned long long LoadsSoFar()
{
    unsigned long long adds = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* data) {
            if (size >= offsetof(dl_phdr_info, dlpi_adds) + sizeof(info->dlpi_adds))
                *static_cast<unsigned long long*>(data) = info->dlpi_adds;
            return 1;
        },
        &adds);
    return adds;
}

bool Mapped(const std::string& fileName)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + fileName) != std::string::npos;
}

// A host root of the test's own, whose installation record names `installed`; the libraries come from the
// program's folder. The installed folder is looked up afresh, which refills the process-wide cache.
class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PANEHOST_ROOT", m_root.path().c_str(), 1);
        fs::create_directories(m_root.path() / "setup");
    }
    void TearDown() override { unsetenv("PANEHOST_ROOT"); }

    void Install(const std::string& installed)
    {
        std::ofstream(m_root.path() / "setup" / "installation") << installed << "\n";
        fs::create_directories(installed);
    }

    testsupport::TempDir m_root;
};

} // namespace

TEST_F(InstallationTest, FoldersDeriveFromTheInstalledFolder)
{
    std::wstring root = m_root.path().wstring();
    for (const char* installed : {"/programs/Norvale/ORSA", "/programs/Norvale/ORSA/"}) {
        Install(m_root.path().string() + installed);
        std::wstring folder;
        ASSERT_EQ(GetORSAInstalledFolder(folder, false), ORSA_SUCCESS) << installed;
        EXPECT_EQ(folder, root + fs::path(installed).wstring());

        std::wstring common;
        std::wstring debug = L"stale";
        std::wstring ui;
        EXPECT_EQ(GetCVCommonBaseFolder(common), ORSA_SUCCESS);
        EXPECT_EQ(GetORSADebugFolder(debug), ORSA_SUCCESS);
        EXPECT_EQ(GetUiFrmwrkFolder(ui), ORSA_SUCCESS);
        EXPECT_EQ(common, root + L"/programs/Norvale/Corvane/") << installed;
        EXPECT_EQ(debug, root + L"/programs/Norvale/ORSA/debug") << installed;
        EXPECT_EQ(ui, root + L"/programs/Norvale/Corvane/UiFrmWrk/") << installed;
    }
}

TEST_F(InstallationTest, CachedFolderIsReturnedWithoutLoadingTheLibrariesAgain)
{
    Install(m_root.path().string() + "/first");
    std::wstring folder;
    auto before = LoadsSoFar();
    ASSERT_EQ(GetORSAInstalledFolder(folder, false), ORSA_SUCCESS);
    EXPECT_GT(LoadsSoFar(), before) << "the first look-up loads the installation libraries";
    // Both are freed before the look-up returns.
    EXPECT_FALSE(Mapped("setupinfo.so"));
    EXPECT_FALSE(Mapped("setupcore.so"));

    // The record changes, but the cache answers: nothing is loaded and the first folder comes back.
    Install(m_root.path().string() + "/second");
    auto afterFirst = LoadsSoFar();
    for (int i = 0; i < 3; ++i) {
        std::wstring cached;
        ASSERT_EQ(GetORSAInstalledFolder(cached, true), ORSA_SUCCESS);
        EXPECT_EQ(cached, m_root.path().wstring() + L"/first");
        DWORD length = 0;
        ASSERT_EQ(GetORSAInstalledFolder(nullptr, &length, true), ORSA_SUCCESS);
    }
    std::wstring ui;
    ASSERT_EQ(GetUiFrmwrkFolder(ui), ORSA_SUCCESS);
    EXPECT_EQ(LoadsSoFar(), afterFirst);

    // Without the cache the record is read again, and the cache follows.
    ASSERT_EQ(GetORSAInstalledFolder(folder, false), ORSA_SUCCESS);
    EXPECT_EQ(folder, m_root.path().wstring() + L"/second");
    EXPECT_GT(LoadsSoFar(), afterFirst);
    ASSERT_EQ(GetORSAInstalledFolder(folder, true), ORSA_SUCCESS);
    EXPECT_EQ(folder, m_root.path().wstring() + L"/second");
}

TEST_F(InstallationTest, BufferFormEdgeCases)
{
    testsupport::TempDir logs;
    testsupport::LogCapture log(logs.path(), "paCoreProductAdaptor=2");
    ASSERT_TRUE(log.Ready());
    std::string installed = m_root.path().string() + "/ORSA";
    Install(installed);
    std::wstring expected = fs::path(installed).wstring();
    const auto needed = static_cast<DWORD>(expected.size() + 1);
    std::wstring warm;
    ASSERT_EQ(GetORSAInstalledFolder(warm, false), ORSA_SUCCESS);

    EXPECT_EQ(GetORSAInstalledFolder(nullptr, nullptr, true), ORSA_E_INVALID_ARG);
    EXPECT_TRUE(log.Contains("the parameter pLength can not be NULL"));

    DWORD length = 12345;
    EXPECT_EQ(GetORSAInstalledFolder(nullptr, &length, true), ORSA_SUCCESS);
    EXPECT_EQ(length, needed);

    std::wstring exact(needed, L'#');
    length = needed;
    EXPECT_EQ(GetORSAInstalledFolder(exact.data(), &length, true), ORSA_SUCCESS);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(std::wstring(exact.c_str()), expected);
    EXPECT_EQ(exact[needed - 1], L'\0');

    std::wstring shortBuffer(needed - 1, L'#');
    length = needed - 1;
    EXPECT_EQ(GetORSAInstalledFolder(shortBuffer.data(), &length, true), ORSA_E_BUFFER_TOO_SHORT);
    EXPECT_EQ(shortBuffer, std::wstring(needed - 1, L'#')) << "nothing is written into a short buffer";
    std::ostringstream line;
    line << "buffer is too short, actual size=0x" << std::hex << (needed - 1) << ", expect size=0x" << needed;
    EXPECT_TRUE(log.Contains(line.str())) << line.str();
}

TEST_F(InstallationTest, NoInstallationIsReportedAndLogged)
{
    testsupport::TempDir logs;
    testsupport::LogCapture log(logs.path(), "paCoreProductAdaptor=2");
    ASSERT_TRUE(log.Ready());
    std::wstring folder = L"unchanged";
    // The installer library has the last word: a record naming a folder that does not exist is no installation.
    std::ofstream(m_root.path() / "setup" / "installation") << (m_root.path() / "missing").string();
    EXPECT_EQ(GetORSAInstalledFolder(folder, false), ORSA_E_INSTALLATION_NOT_FOUND);
    EXPECT_EQ(folder, L"unchanged");
    EXPECT_TRUE(log.Contains("can't find ORSA installed folder!!", 5));
    fs::remove(m_root.path() / "setup" / "installation");
    DWORD length = 0;
    EXPECT_EQ(GetORSAInstalledFolder(nullptr, &length, false), ORSA_E_INSTALLATION_NOT_FOUND);

    // The derived folders report the same, as long as no folder was ever found by this process (the cache is
    // never cleared; CTest runs every case in a process of its own).
    if (GetORSAInstalledFolder(folder, true) == ORSA_SUCCESS)
        GTEST_SKIP() << "an earlier case of this process filled the cache";
    std::wstring debug = L"stale";
    std::wstring common;
    std::wstring ui;
    EXPECT_EQ(GetORSADebugFolder(debug), ORSA_E_INSTALLATION_NOT_FOUND);
    EXPECT_EQ(debug, L"");
    EXPECT_EQ(GetCVCommonBaseFolder(common), ORSA_E_INSTALLATION_NOT_FOUND);
    EXPECT_EQ(GetUiFrmwrkFolder(ui), ORSA_E_INSTALLATION_NOT_FOUND);
    EXPECT_TRUE(log.Contains("GetORSABaseFolder() failed to get OrsaInstallFolder! ret = 0xe012000c", 5));
    EXPECT_TRUE(log.Contains("can't find ORSA installed folder, err=0xe012000c", 5));
}
