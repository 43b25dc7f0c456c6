/*
 * Tests CPaneShellApp's command-line parsing and its per-session running lock inside a fresh host
 * root, with a log capture so that records written during a case can be checked. The parsing cases
 * run through a table, each with a new app given a program path followed by its parameters.
 */
#include "app/paneShell.h"

#include "support/HostRootFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PaneShellAppTest : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        // The capture writes under the fixture's root, and Ready is asserted so that later
        // Contains checks rely on a working capture.
        m_log = std::make_unique<testsupport::LogCapture>(Root().Path() / "log");
        ASSERT_TRUE(m_log->Ready());
    }
    void TearDown() override
    {
        // The capture is released before the root it writes into is torn down.
        m_log.reset();
        HostRootFixture::TearDown();
    }

    std::unique_ptr<testsupport::LogCapture> m_log;
};

} // namespace

TEST_F(PaneShellAppTest, ParseCommandLineArgTakesThePidOrSelectsTheLauncher)
{
    struct Case {
        std::vector<std::wstring> parameters;
        ORSA_STATUS status;
        bool launcher;
        DWORD pid;
        const char* logged; // a record the case must leave, or null
        std::uint32_t level = 0; // and its level
    };
    // "-5" becomes 0xFFFFFFFB because the parsed value is stored as a DWORD. An overflowing pid
    // fails with the value clamped to 0x7FFFFFFF and errno 0x22 in the log.
    const Case cases[] = {
        {{}, 0xE0FF0001u, true, 0, "command line has no parameter, so paneHost runs as launcher.", 2},
        {{L"stray"}, 0xE0FF0001u, true, 0, nullptr}, // a value before any option is no parameter
        {{L"-pid", L"42"}, ORSA_SUCCESS, false, 42, nullptr},
        {{L"-x", L"5", L"-pid", L"42"}, ORSA_SUCCESS, false, 42, nullptr},
        {{L"-pid", L"-5"}, ORSA_SUCCESS, false, 0xFFFFFFFBu, nullptr},
        // A missing or non-numeric value converts to 0 without an error; opening process 0 fails later.
        {{L"-pid"}, ORSA_SUCCESS, false, 0, nullptr},
        {{L"-pid", L"abc"}, ORSA_SUCCESS, false, 0, nullptr},
        {{L"-pid", L"12abc"}, ORSA_SUCCESS, false, 12, nullptr},
        {{L"-x", L"1"}, 0xE0FF0001u, false, 0, "Cannot Find -pid Argument.", 5},
        {{L"-PID", L"1"}, 0xE0FF0001u, false, 0, "Cannot Find -pid Argument.", 5},
        {{L"-pid", L"99999999999"}, 0xE0FF0001u, false, 0x7FFFFFFFu, "[strPid=99999999999]_wtoi errno=0x22", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.parameters.size() << " parameters, pid " << c.pid);
        CPaneShellApp app;
        // The program path comes first, as in argv, so parsing starts at the first parameter.
        std::vector<std::wstring> arguments{L"/opt/paneHost"};
        arguments.insert(arguments.end(), c.parameters.begin(), c.parameters.end());
        app.SetArguments(arguments);
        EXPECT_EQ(app.ParseCommandLineArg(), c.status);
        EXPECT_EQ(app.IsLauncher(), c.launcher);
        EXPECT_EQ(app.GetHostProcessId(), c.pid);
        if (c.logged) {
            EXPECT_TRUE(m_log->Contains(c.logged, c.level)) << c.logged;
        }
    }
}

TEST_F(PaneShellAppTest, OnlyOneAppRunningLockPerSession)
{
    CPaneShellApp first;
    CPaneShellApp second;
    EXPECT_EQ(first.InitAppRunningLock(), ORSA_SUCCESS);
    // A second lock in the same session is refused while the first one holds it.
    EXPECT_EQ(second.InitAppRunningLock(), 0xE0FF0001u);
    first.FiniAppRunningLock();
    // The refused one still holds a handle, so the mutex lives on until it is closed too.
    CPaneShellApp third;
    EXPECT_EQ(third.InitAppRunningLock(), 0xE0FF0001u);
    second.FiniAppRunningLock();
    third.FiniAppRunningLock();
    // Once every holder has released its handle, a new lock succeeds again.
    CPaneShellApp fourth;
    EXPECT_EQ(fourth.InitAppRunningLock(), ORSA_SUCCESS);
    fourth.FiniAppRunningLock();
}
