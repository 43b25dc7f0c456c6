// Published session windows: a listing left behind by a process that was killed is never taken for a live
// window, also once its pid belongs to another process.

#include "os/kernel/HostRoot.h"
#include "os/kernel/LastError.h"
#include "os/kernel/ProcessIdentity.h"
#include "os/kernel/Spawn.h"
#include "os/user/SessionWindows.h"
#include "support/HostRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class SessionWindowsTest : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        os::kernel::SpawnRequest request;
        request.program = "/bin/sleep";
        request.arguments = {"sleep", "60"};
        ASSERT_EQ(os::kernel::ChildProcess::Start(request, m_other), 0);
        fs::create_directories(Folder());
    }
    void TearDown() override
    {
        m_other.Kill();
        m_other.Wait(10000);
        HostRootFixture::TearDown();
    }

    static fs::path Folder()
    {
        return os::kernel::HostRoot::Path() / "sessions" / os::kernel::HostRoot::Session() / "windows";
    }

    // A listing as a publishing process leaves it (with its socket file); `lines` after the class and text.
    static std::string List(int pid, const std::string& className, const std::string& lines)
    {
        std::string name = std::to_string(pid) + "-2a";
        std::ofstream(Folder() / (name + ".window")) << className << "\n\n" << lines;
        std::ofstream(Folder() / (name + ".sock")) << "";
        return name;
    }

    static bool Listed(const std::string& name)
    {
        return fs::exists(Folder() / (name + ".window")) || fs::exists(Folder() / (name + ".sock"));
    }

    os::kernel::ChildProcess m_other;
};

TEST_F(SessionWindowsTest, AListingOfAnEndedProcessOrOfAnotherProcessUnderItsPidIsSkippedAndRemoved)
{
    std::uint64_t otherStart = os::kernel::ProcessIdentity::StartTimeOf(m_other.Pid());
    ASSERT_NE(otherStart, 0u);
    os::kernel::ChildProcess ended;
    os::kernel::SpawnRequest request;
    request.program = "/bin/true";
    ASSERT_EQ(os::kernel::ChildProcess::Start(request, ended), 0);
    ASSERT_TRUE(ended.Wait(10000));

    struct Case {
        const char* what;
        int pid;
        std::string startLine;
    };
    const Case cases[] = {
        {"its pid now names another process", m_other.Pid(), std::to_string(otherStart + 1) + "\n"},
        {"no start time recorded", m_other.Pid(), ""},
        {"its process has ended", ended.Pid(), std::to_string(otherStart) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = List(c.pid, "Test.AgentClass", c.startLine);
        SetLastError(0);
        EXPECT_EQ(os::user::SessionWindows::Find(L"Test.AgentClass", nullptr), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_FALSE(Listed(name));
    }

    // The listing of the process that really runs under that pid is found and stays.
    std::string live = List(m_other.Pid(), "Test.AgentClass", std::to_string(otherStart) + "\n");
    HWND found = os::user::SessionWindows::Find(L"Test.AgentClass", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(Listed(live));
    // Gone once that process has ended: a post to the handle found earlier fails.
    m_other.Kill();
    ASSERT_TRUE(m_other.Wait(10000));
    EXPECT_FALSE(os::user::SessionWindows::Post(found, 0xC000, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

} // namespace
