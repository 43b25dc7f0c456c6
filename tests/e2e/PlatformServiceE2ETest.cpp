// Whole-process tests of the platform side: paneHost's exclusion requests to the real platform service, and
// launcher mode starting that service through the service manager and notifying the session agent
// (dockkeeper) across processes.

#include "DebugLog.h"
#include "ProgramRun.h"

#include "os/kernel/HostRoot.h"
#include "os/kernel/Spawn.h"
#include "os/registry/Registry.h"
#include "support/BuildSigner.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/ServiceControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <memory>
#include <string>

using e2e::DebugLog;
using e2e::ProgramRun;

namespace {

// Each test gets a host root using the build's libraries, with the build signer accepted and the
// service defined by its own install. TearDown stops a service left running, so a test never ends
// with the service still serving.
class PlatformServiceE2E : public testsupport::HostRootFixture {
protected:
    static constexpr const wchar_t* kServiceName = L"orsa";

    testsupport::PlatformLibraries Platform() const override { return testsupport::PlatformLibraries::FromBuild; }

    void SetUp() override
    {
        HostRootFixture::SetUp();
        // Cleared first, so no program starts elevated unless a test sets the variable around one
        // start.
        unsetenv("PANEHOST_ELEVATED");
        m_log = std::make_unique<DebugLog>(Layout().DebugFolder());
        // paneHost and the client library carry the build's signature; this root accepts that signer.
        ASSERT_TRUE(testsupport::AcceptBuildSigner(PANEHOST_SIGNING_PUBLIC_KEY));
        // The service is defined the way an administrator defines it.
        Install({});
    }

    // Runs "orsa --install" with these options as an administrator.
    static void Install(std::vector<std::string> options)
    {
        // "--install" always comes first, followed by the given options; reinstalling with options
        // redefines the service for that test.
        options.insert(options.begin(), "--install");
        // Set before ProgramRun starts the process and cleared right after, so only the install
        // run is elevated.
        setenv("PANEHOST_ELEVATED", "1", 1);
        ProgramRun install("orsa", options);
        unsetenv("PANEHOST_ELEVATED");
        ASSERT_EQ(install.Wait(), 0);
    }

    void TearDown() override
    {
        DWORD state = ServiceState();
        // A state of 0 or SERVICE_STOPPED means there is nothing to stop.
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
        // "ready to serve" is counted over the whole log, so the second start in a test waits for
        // a second record.
        ASSERT_TRUE(m_log->WaitForCount("ready to serve", instance));
    }

    // A dockkeeper that closes paneHost's pipe when its own input ends, which ends paneHost.
    std::unique_ptr<ProgramRun> StartDockKeeper()
    {
        // "--close-input" makes dockkeeper close paneHost's pipe when the test closes its input.
        auto run = std::make_unique<ProgramRun>("dockkeeper", std::vector<std::string>{"--close-input"});
        EXPECT_TRUE(run->Started());
        m_paneHostPid = e2e::PaneHostPidOf(run->WaitForLine("paneHost started pid="));
        EXPECT_GT(m_paneHostPid, 0);
        return run;
    }

    // Reads dockkeeper's reports until every one of `lines` has come, in any order (each as often as listed).
    static bool WaitForLines(ProgramRun& run, std::vector<std::string> lines)
    {
        // Each matching report removes one entry, so a line listed twice needs two reports;
        // reports not listed are skipped. When ReadLine gives nothing, the wait fails and prints
        // every report seen.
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

    // What HKLM holds for the service "orsa" under `name` (as text), empty when nothing.
    static std::wstring ServiceValue(const wchar_t* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\orsa", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return {};
        DWORD type = 0;
        wchar_t data[1024] = {};
        // One wchar_t is held back from the zeroed buffer, so a string that fills the rest still
        // ends with a zero.
        DWORD size = sizeof data - sizeof(wchar_t);
        LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return {};
        // DWORD values come back as decimal text, e.g. a Start of 3 as L"3"; any other type is
        // read as the buffer's text.
        if (type == REG_DWORD)
            return std::to_wstring(*reinterpret_cast<DWORD*>(data));
        return data;
    }

    static std::filesystem::path SessionWindowFolder()
    {
        return os::kernel::HostRoot::Path() / "sessions" / os::kernel::HostRoot::Session() / "windows";
    }

    // The listing name ("<pid>-<window>") that the process published its window under, empty when none.
    static std::string ListingOf(int pid)
    {
        std::error_code ec;
        // The error_code form makes a missing folder yield no entries, so the result is empty
        // instead of an exception.
        for (const auto& item : std::filesystem::directory_iterator(SessionWindowFolder(), ec)) {
            std::string stem = item.path().stem().string();
            // Matches a stem starting with "<pid>-" and the .window extension, e.g. "1234-main"
            // for pid 1234.
            if (item.path().extension() == ".window" && stem.rfind(std::to_string(pid) + "-", 0) == 0)
                return stem;
        }
        return {};
    }

    static DWORD LauncherEnable()
    {
        HKEY key = nullptr;
        // Returns 0 when the key is missing; the value also stays 0 if the query fails, since its
        // result is not checked.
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
    // The service records the exclusion for paneHost's own pid.
    ASSERT_TRUE(m_log->WaitFor("exclusion added [pid=" + pid + "]"));
    EXPECT_TRUE(m_log->Contains("RegisterProductInfo [product=w90g3287k7.2.5o7b2a6h3]"));
    EXPECT_FALSE(m_log->Contains("Error add exception pid"));

    // Closing input closes paneHost's pipe, which ends paneHost and sends the removal.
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
    // The second start must write a second "ready to serve".
    StartService(2);

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    // The new service answers the first removal with "not found", since it never got the addition.
    EXPECT_TRUE(m_log->WaitFor("exclusion not found [pid=" + pid + "]"));
    EXPECT_TRUE(m_log->Contains("not register yet. register this client helper to ORSA now. nProductID=0x1", 3));
    // The addition once, the removal twice: refused, then sent again after the new registration.
    EXPECT_EQ(m_log->Count("ExecuteCommand ["), 3u);
    // Only one request found paneHost unregistered: the refused removal.
    EXPECT_EQ(m_log->Count("[registered=0]"), 1u);
    // Registered once with the first service and once more with the new one.
    EXPECT_EQ(m_log->Count("RegisterProductInfo [product=w90g3287k7.2.5o7b2a6h3]"), 2u);
    EXPECT_FALSE(m_log->Contains("Error remove exception pid"));
}

TEST_F(PlatformServiceE2E, AServiceKilledDuringTheExclusionRequestFailsItAndPaneHostGoesOn)
{
    // The service is redefined to delay its answers, so it can be killed while paneHost's addition
    // request waits.
    Install({"--answer-delay", "5000"});
    StartService();
    auto dockKeeper = StartDockKeeper();
    ASSERT_TRUE(m_log->WaitFor("ExecuteCommand ["));
    int servicePid = testsupport::ServiceProcessId(kServiceName);
    ASSERT_GT(servicePid, 0);
    // SIGKILL gives the service no chance to answer or close the connection itself.
    ASSERT_EQ(kill(servicePid, SIGKILL), 0);
    // The request ends with the connection, long before the service would have answered.
    EXPECT_TRUE(m_log->WaitFor("Error add exception pid, err=0xe0f0006d", 5));
    EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_STOPPED; }));

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    // The removal fails too, with another status, because the service is stopped; paneHost still
    // exits with code 0.
    EXPECT_TRUE(m_log->Contains("Error remove exception pid, err=0xe0f00002", 5));
}

TEST_F(PlatformServiceE2E, LauncherModeStartsTheStoppedServiceAndNotifiesTheSessionAgent)
{
    // The agent starts first so the launcher has one to notify; SetUp only installs, so the
    // service is stopped.
    auto dockKeeper = StartDockKeeper();
    ASSERT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
    // The launcher runs elevated, so it can start the service itself.
    setenv("PANEHOST_ELEVATED", "1", 1);
    ProgramRun launcher("paneHost", {});
    unsetenv("PANEHOST_ELEVATED");
    EXPECT_EQ(launcher.Wait(), 0);

    // Both reports are accepted in either order.
    EXPECT_TRUE(WaitForLines(*dockKeeper, {"watchdog reload", "launcher event wParam=0 lParam=0"}));
    // The launcher sets Enable to 1 under the current user's key.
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
    // Started without elevation, so starting the service first fails and the launcher restarts
    // itself as administrator.
    ProgramRun launcher("paneHost", {});
    EXPECT_EQ(launcher.Wait(), 0);
    EXPECT_TRUE(m_log->WaitFor("CGenericLauncher::LaunchService, ORSA_STATUS=0xe0110003", 5));
    EXPECT_TRUE(m_log->WaitFor("RunAsAdministrator and retry again.", 2));
    // The elevated process starts the service; each launch notified the agent.
    EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_RUNNING; }));
    // Each of the two launcher processes notified the agent, so each report is expected twice.
    EXPECT_TRUE(WaitForLines(*dockKeeper, {"launcher event wParam=0 lParam=0", "launcher event wParam=0 lParam=0",
                                           "watchdog reload", "watchdog reload"}));
    EXPECT_TRUE(m_log->WaitForCount("Start ORSA service.", 1));

    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
}

TEST_F(PlatformServiceE2E, ASecondServiceStartedByHandRefusesAndTheRunningOneStaysReachable)
{
    StartService();
    ProgramRun byHand("orsa", {});
    // The service started by hand exits with status 3 instead of serving.
    EXPECT_EQ(byHand.Wait(), 3);
    EXPECT_TRUE(m_log->Contains("another instance already serves; this one does not start"));
    // The running service is not disturbed by the refused start.
    EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_RUNNING));

    // paneHost's requests still reach the service that runs.
    auto dockKeeper = StartDockKeeper();
    ASSERT_TRUE(m_log->WaitFor("exclusion added [pid=" + std::to_string(m_paneHostPid) + "]"));
    EXPECT_FALSE(m_log->Contains("Error add exception pid"));
    dockKeeper->CloseInput();
    EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_TRUE(m_log->WaitFor("exclusion removed [pid=" + std::to_string(m_paneHostPid) + "]"));
}

TEST_F(PlatformServiceE2E, APaneHostKilledLeavesNoExclusionOrRegistrationBehind)
{
    StartService();
    auto dockKeeper = StartDockKeeper();
    std::string pid = std::to_string(m_paneHostPid);
    ASSERT_TRUE(m_log->WaitFor("exclusion added [pid=" + pid + "]"));
    // SIGKILL gives paneHost no chance to remove its exclusion, so the service has to drop it when
    // the process ends.
    ASSERT_EQ(kill(m_paneHostPid, SIGKILL), 0);
    // Dropped with the process, so the next process to get its pid is not excluded.
    EXPECT_TRUE(m_log->WaitFor("process ended: what it left is dropped [pid=" + pid + "][registrations=1][exclusion=1]"));
}

TEST_F(PlatformServiceE2E, AStandardUserCanNeitherDefineNorRedirectTheService)
{
    std::wstring image = ServiceValue(L"ImagePath");
    // The image path is taken before any attempt so it can be compared afterwards; it must name
    // the orsa program in quotes.
    ASSERT_NE(image.find(L"/orsa\""), std::wstring::npos);
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> arguments;
    };
    // Each case runs without elevation: reinstalling, pointing ImagePath at another program,
    // disabling via Start 4, and adding a new service key.
    const Case cases[] = {
        {"orsa --install", "orsa", {"--install", "--never-ready"}},
        {"another program", "hostroot",
         {"set-value", "HKLM", "System\\CurrentControlSet\\Services\\orsa", "ImagePath", "REG_SZ", "/bin/planted"}},
        {"disabled", "hostroot",
         {"set-value", "HKLM", "System\\CurrentControlSet\\Services\\orsa", "Start", "REG_DWORD", "4"}},
        {"a new service", "hostroot",
         {"set-value", "HKLM", "System\\CurrentControlSet\\Services\\planted", "ImagePath", "REG_SZ", "/bin/planted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun attempt(c.program, c.arguments);
        int status = attempt.Wait();
        EXPECT_NE(status, 0);
        // Every attempt must end with a nonzero status of its own.
        EXPECT_NE(status, -1); // it ended, refused
    }
    EXPECT_EQ(ServiceValue(L"ImagePath"), image);
    // Start is still the "3" the administrator's install wrote.
    EXPECT_EQ(ServiceValue(L"Start"), L"3");
    HKEY planted = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\planted", 0, KEY_READ, &planted),
              ERROR_FILE_NOT_FOUND);

    // The launcher's restart with administrator rights starts what the administrator defined.
    ProgramRun launcher("paneHost", {});
    // Started without elevation, so the launcher restarts elevated and starts the defined service.
    EXPECT_EQ(launcher.Wait(), 0);
    EXPECT_TRUE(m_log->WaitFor("ready to serve"));
}

TEST_F(PlatformServiceE2E, ALauncherEventReachesTheLiveSessionAgentNotTheListingOfAKilledOne)
{
    // A session agent killed outright leaves its window listing, and its pid goes to another process.
    auto killed = StartDockKeeper();
    // The agent's own pid is the one its window listing is named after.
    int killedPid = killed->Pid();
    std::string listing;
    ASSERT_TRUE(testsupport::Eventually([&] { return !(listing = ListingOf(killedPid)).empty(); }));
    // SIGKILL leaves the listing in place, and the agent's paneHost then ends.
    ASSERT_EQ(kill(killedPid, SIGKILL), 0);
    ASSERT_TRUE(e2e::WaitForProcessEnd(m_paneHostPid));
    // A sleeping process gets a live pid; the listing files are renamed to that pid, so a stale
    // listing names a living process.
    os::kernel::ChildProcess successor;
    os::kernel::SpawnRequest sleeper;
    sleeper.program = "/bin/sleep";
    sleeper.arguments = {"sleep", "60"};
    ASSERT_EQ(os::kernel::ChildProcess::Start(sleeper, successor), 0);
    // Keeps the "-<window>" part and swaps the pid, e.g. "1234-abc" with successor 5678 gives
    // "5678-abc".
    std::string reused = std::to_string(successor.Pid()) + listing.substr(listing.find('-'));
    for (const char* extension : {".window", ".sock"})
        std::filesystem::rename(SessionWindowFolder() / (listing + extension), SessionWindowFolder() / (reused + extension));

    auto live = StartDockKeeper();
    ASSERT_TRUE(testsupport::Eventually([&] { return !ListingOf(live->Pid()).empty(); }));
    setenv("PANEHOST_ELEVATED", "1", 1);
    ProgramRun launcher("paneHost", {});
    unsetenv("PANEHOST_ELEVATED");
    EXPECT_EQ(launcher.Wait(), 0);
    EXPECT_TRUE(WaitForLines(*live, {"launcher event wParam=0 lParam=0"}));
    EXPECT_FALSE(m_log->Contains("Cannot post message to session agent"));
    // The stale listing's files must be gone, removed by the launcher's lookup.
    EXPECT_FALSE(std::filesystem::exists(SessionWindowFolder() / (reused + ".window")));
    EXPECT_FALSE(std::filesystem::exists(SessionWindowFolder() / (reused + ".sock")));

    // The sleeper is killed and waited for, so it does not outlive the test.
    successor.Kill();
    successor.Wait(10000);
    live->CloseInput();
    EXPECT_EQ(live->WaitForLine("paneHost "), "paneHost exited code=0");
}

} // namespace
