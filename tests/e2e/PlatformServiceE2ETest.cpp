// Whole-process tests of the platform side: paneHost's exclusion requests to the real platform service, and
// launcher mode starting that service through the service manager and notifying the session agent
// (dockkeeper) across processes.

#include "DebugLog.h"
#include "ProgramRun.h"

#include "os/registry/Registry.h"
#include "support/BuildSigner.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/ServiceControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <cstdlib>
#include <memory>
#include <string>

using e2e::DebugLog;
using e2e::ProgramRun;

namespace {

class PlatformServiceE2E : public testsupport::HostRootFixture {
protected:
    static constexpr const wchar_t* kServiceName = L"orsa";

    testsupport::PlatformLibraries Platform() const override { return testsupport::PlatformLibraries::FromBuild; }

    void SetUp() override
    {
        HostRootFixture::SetUp();
        unsetenv("PANEHOST_ELEVATED");
        m_log = std::make_unique<DebugLog>(Layout().DebugFolder());
        // paneHost and the client library carry the build's signature; this root accepts that signer.
        ASSERT_TRUE(testsupport::AcceptBuildSigner(PANEHOST_SIGNING_PUBLIC_KEY));
        // The service is defined the way a person defines it.
        ProgramRun install("orsa", {"--install"});
        ASSERT_EQ(install.Wait(), 0);
    }

    void TearDown() override
    {
        DWORD state = ServiceState();
        if (state != 0 && state != SERVICE_STOPPED) {
            (void)testsupport::StopServiceAsAdministrator(kServiceName);
            EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_STOPPED; }));
        }
        unsetenv("PANEHOST_ELEVATED");
        HostRootFixture::TearDown();
    }

    DWORD ServiceState() const { return testsupport::ServiceState(kServiceName); }

    // Starts the service and waits until this start (the `instance`th in the test) serves.
    void StartService(std::size_t instance = 1)
    {
        ASSERT_EQ(testsupport::StartServiceAsAdministrator(kServiceName), ERROR_SUCCESS);
        ASSERT_TRUE(m_log->WaitForCount("ready to serve", instance));
    }

    // A dockkeeper that closes paneHost's pipe when its own input ends, which ends paneHost.
    std::unique_ptr<ProgramRun> StartDockKeeper()
    {
        auto run = std::make_unique<ProgramRun>("dockkeeper", std::vector<std::string>{"--close-input"});
        EXPECT_TRUE(run->Started());
        m_paneHostPid = e2e::PaneHostPidOf(run->WaitForLine("paneHost started pid="));
        EXPECT_GT(m_paneHostPid, 0);
        return run;
    }

    // Reads dockkeeper's reports until every one of `lines` has come, in any order (each as often as listed).
    static bool WaitForLines(ProgramRun& run, std::vector<std::string> lines)
    {
        while (!lines.empty()) {
            std::optional<std::string> line = run.ReadLine();
            if (!line) {
                std::string seen;
                for (const std::string& earlier : run.Seen())
                    seen += earlier + "\n";
                ADD_FAILURE() << "still waiting for \"" << lines.front() << "\"; seen before:\n" << seen;
                return false;
            }
            auto found = std::find(lines.begin(), lines.end(), *line);
            if (found != lines.end())
                lines.erase(found);
        }
        return true;
    }

    static DWORD LauncherEnable()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Norvale\\Corvane\\Launcher", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        RegQueryValueExW(key, L"Enable", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        return value;
    }

    std::unique_ptr<DebugLog> m_log;
    int m_paneHostPid = 0;
};

TEST_F(PlatformServiceE2E, StartUpExcludesPaneHostsOwnProcessAndExitTakesItBack)
{
    StartService();
    auto dockKeeper = StartDockKeeper();
    std::string pid = std::to_string(m_paneHostPid);
    ASSERT_TRUE(m_log->WaitFor("exclusion added [pid=" + pid + "]"));
    EXPECT_TRUE(m_log->Contains("RegisterProductInfo [product=w90g3287k7.2.5o7b2a6h3]"));
    EXPECT_FALSE(m_log->Contains("Error add exception pid"));

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_TRUE(m_log->WaitFor("exclusion removed [pid=" + pid + "][excluded=0]"));
    EXPECT_TRUE(m_log->WaitFor("ProductLogOff [status="));
    // The exit's log records come after the removal: the helper left the application's log alone.
    EXPECT_GT(m_log->Find("<== CPaneShellApp::ExitInstance"), m_log->Find("<== CPaneShellApp::RemoveExclusionPid"));
}

TEST_F(PlatformServiceE2E, AServiceThatForgotPaneHostGetsItRegisteredAgainAndTheRemovalSentTwice)
{
    StartService();
    auto dockKeeper = StartDockKeeper();
    std::string pid = std::to_string(m_paneHostPid);
    ASSERT_TRUE(m_log->WaitFor("exclusion added [pid=" + pid + "]"));

    // A new service process knows neither the product nor the exclusion.
    ASSERT_EQ(testsupport::StopServiceAsAdministrator(kServiceName), ERROR_SUCCESS);
    ASSERT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_STOPPED; }));
    StartService(2);

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_TRUE(m_log->WaitFor("exclusion not found [pid=" + pid + "]"));
    EXPECT_TRUE(m_log->Contains("not register yet. register this client helper to ORSA now. nProductID=0x1", 3));
    // The addition once, the removal twice: refused, then sent again after the new registration.
    EXPECT_EQ(m_log->Count("ExecuteCommand ["), 3u);
    EXPECT_EQ(m_log->Count("[registered=0]"), 1u);
    EXPECT_EQ(m_log->Count("RegisterProductInfo [product=w90g3287k7.2.5o7b2a6h3]"), 2u);
    EXPECT_FALSE(m_log->Contains("Error remove exception pid"));
}

TEST_F(PlatformServiceE2E, AServiceKilledDuringTheExclusionRequestFailsItAndPaneHostGoesOn)
{
    ProgramRun slow("orsa", {"--install", "--answer-delay", "5000"});
    ASSERT_EQ(slow.Wait(), 0);
    StartService();
    auto dockKeeper = StartDockKeeper();
    ASSERT_TRUE(m_log->WaitFor("ExecuteCommand ["));
    int servicePid = testsupport::ServiceProcessId(kServiceName);
    ASSERT_GT(servicePid, 0);
    ASSERT_EQ(kill(servicePid, SIGKILL), 0);
    // The request ends with the connection, long before the service would have answered.
    EXPECT_TRUE(m_log->WaitFor("Error add exception pid, err=0xe0f0006d", 5));
    EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_STOPPED; }));

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_TRUE(m_log->Contains("Error remove exception pid, err=0xe0f00002", 5));
}

TEST_F(PlatformServiceE2E, LauncherModeStartsTheStoppedServiceAndNotifiesTheSessionAgent)
{
    auto dockKeeper = StartDockKeeper();
    ASSERT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
    setenv("PANEHOST_ELEVATED", "1", 1);
    ProgramRun launcher("paneHost", {});
    unsetenv("PANEHOST_ELEVATED");
    EXPECT_EQ(launcher.Wait(), 0);

    EXPECT_TRUE(WaitForLines(*dockKeeper, {"watchdog reload", "launcher event wParam=0 lParam=0"}));
    EXPECT_EQ(LauncherEnable(), 1u);
    EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_RUNNING; }));
    EXPECT_TRUE(m_log->WaitFor("Start ORSA service.", 2));
    EXPECT_TRUE(m_log->WaitFor("ready to serve"));
    EXPECT_TRUE(m_log->Contains("command line has no parameter, so paneHost runs as launcher.", 2));

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
}

TEST_F(PlatformServiceE2E, ALauncherWithoutRightsRestartsItselfElevatedWhichStartsTheService)
{
    auto dockKeeper = StartDockKeeper();
    ProgramRun launcher("paneHost", {});
    EXPECT_EQ(launcher.Wait(), 0);
    EXPECT_TRUE(m_log->WaitFor("CGenericLauncher::LaunchService, ORSA_STATUS=0xe0110003", 5));
    EXPECT_TRUE(m_log->WaitFor("RunAsAdministrator and retry again.", 2));
    // The elevated process starts the service; each launch notified the agent.
    EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_RUNNING; }));
    EXPECT_TRUE(WaitForLines(*dockKeeper, {"launcher event wParam=0 lParam=0", "launcher event wParam=0 lParam=0",
                                           "watchdog reload", "watchdog reload"}));
    EXPECT_TRUE(m_log->WaitForCount("Start ORSA service.", 1));

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
}

} // namespace
