// The user's temporary folder and the files made in it: a folder others may write into is never handed out.
#include "os/kernel/LastError.h"
#include "os/kernel/TempFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Points TMPDIR at a folder for the test and puts the old value back afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    // Each test gets a fresh TMPDIR, so GetTempPathA judges only m_dir.
    void SetUp() override
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        // A separate flag is needed because m_old alone cannot tell an unset TMPDIR from an empty
        // one.
        m_hadOld = std::getenv("TMPDIR") != nullptr;
        setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    std::string TempPath()
    {
        char buffer[MAX_PATH] = {};
        DWORD length = GetTempPathA(MAX_PATH, buffer);
        // GetTempPathA returns the length without the NUL: 0 on failure, and MAX_PATH or more when
        // the buffer is too small; both cases become "".
        return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
    }

    static unsigned Mode(const std::string& path)
    {
        struct stat status {};
        // lstat reports a symlink as itself, not its target; a failed call gives 0, so S_ISDIR is
        // false for a missing path.
        return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
    }

    testsupport::TempDir m_dir;
    // This is the per-user subfolder expected inside a shared TMPDIR, keyed by effective uid; it
    // is declared after m_dir, so m_dir is ready first.
    std::string m_own = (m_dir.path() / ("panehost-" + std::to_string(geteuid()))).string();

private:
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace

TEST_F(TempFolderTest, AFolderOnlyTheUserCanWriteIsUsedAsItIs)
{
    // With mode 0700, TMPDIR itself is returned and no subfolder is made.
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0700), 0);
    EXPECT_EQ(TempPath(), m_dir.path().string() + "/");
    EXPECT_FALSE(fs::exists(m_own));
}

TEST_F(TempFolderTest, ASharedFolderGetsAFolderOfTheUsersOwnInside)
{
    // As /tmp is: everyone may create files there.
    ASSERT_EQ(chmod(m_dir.path().c_str(), 01777), 0);
    EXPECT_EQ(TempPath(), m_own + "/");
    EXPECT_TRUE(S_ISDIR(Mode(m_own)));
    EXPECT_EQ(Mode(m_own) & 0777, 0700u);
    // A second call reuses the existing subfolder instead of refusing it.
    EXPECT_EQ(TempPath(), m_own + "/"); // found again the next time

    char file[MAX_PATH] = {};
    // GetTempFileNameA creates the file in the private subfolder with mode 0600.
    ASSERT_NE(GetTempFileNameA(TempPath().c_str(), "", 0, file), 0u);
    EXPECT_EQ(fs::path(file).parent_path().string(), m_own);
    EXPECT_EQ(Mode(file) & 0777, 0600u);
    EXPECT_TRUE(DeleteFileA(file));
}

TEST_F(TempFolderTest, AFolderOfThatNameThatOthersPlantedIsRefused)
{
    ASSERT_EQ(chmod(m_dir.path().c_str(), 01777), 0);
    testsupport::TempDir elsewhere;
    struct Case {
        const char* name;
        void (*plant)(const std::string& own, const fs::path& elsewhere);
    } cases[] = {
        {"a link to another folder",
         [](const std::string& own, const fs::path& to) { fs::create_directory_symlink(to, own); }},
        {"a folder open to everyone",
         [](const std::string& own, const fs::path&) {
             fs::create_directory(own);
             chmod(own.c_str(), 0777);
         }},
        {"a file", [](const std::string& own, const fs::path&) { std::ofstream(own) << "x"; }},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Clears what the last case planted; ec absorbs the error when nothing is there.
        fs::remove_all(m_own, ec);
        c.plant(m_own, elsewhere.path());
        // Resetting the error first proves that TempPath itself set ERROR_ACCESS_DENIED.
        SetLastError(0);
        EXPECT_EQ(TempPath(), "") << c.name;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.name;
        fs::remove_all(m_own, ec);
    }
}
