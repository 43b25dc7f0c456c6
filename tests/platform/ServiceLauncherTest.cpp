// The service launcher and the service control: what a launch writes, sets and posts, when it starts the service
// and when it leaves that to others, and the wait for a service to run.

#include "PlatformServiceFixture.h"

#include "os/kernel/Handle.h"
#include "os/kernel/Synch.h"
#include "os/registry/Registry.h"
#include "os/services/WinSvc.h"
#include "os/user/SessionWindows.h"
#include "os/user/WinUser.h"
#include "platform/GenericLauncher.h"
#include "platform/Service.h"
#include "platform/ServiceCVControl.h"
#include "support/TempDir.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

using platformtest::PlatformServiceFixture;

// The window procedure is a free function, so it counts through globals that each AgentStandIn
// resets.
std::atomic<int> g_launcherEvents{0};
// Filled in at run time, because the message id comes from registering the launcher's message
// name.
UINT g_launcherMessage = 0;

LRESULT AgentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the launcher's message with both parameters zero counts as an event.
    if (message == g_launcherMessage && wParam == 0 && lParam == 0)
        ++g_launcherEvents;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A session agent's message window on this thread, and its watchdog event.
class AgentStandIn {
public:
    AgentStandIn()
    {
        g_launcherEvents = 0;
        // The message name is registered before the window exists, so AgentProc can recognise the
        // message as soon as it arrives.
        g_launcherMessage = RegisterWindowMessageW(CGenericLauncher::kLauncherEventMessage);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = AgentProc;
        windowClass.lpszClassName = CGenericLauncher::kSessionAgentClass;
        RegisterClassExW(&windowClass);
        m_window = CreateWindowExW(0, CGenericLauncher::kSessionAgentClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
        // An auto-reset event (manual reset FALSE), so ReloadSet's wait consumes the signal and a
        // second call returns false.
        m_reload = CreateEventW(nullptr, FALSE, FALSE, CorvaneUtility::Service::kWatchdogReloadEvent);
    }
    ~AgentStandIn()
    {
        DestroyWindow(m_window);
        CloseHandle(m_reload);
    }
    // A zero time-out only polls the event and never blocks.
    bool ReloadSet() const { return WaitForSingleObject(m_reload, 0) == WAIT_OBJECT_0; }
    // Delivers what was posted to the window.
    static void Pump()
    {
        MSG message{};
        // Drains the queue without blocking. Posted messages reach AgentProc only through this
        // loop, so tests must pump before reading the counter.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

private:
    HWND m_window = nullptr;
    HANDLE m_reload = nullptr;
};

// Returns 0 when the key is missing or the value is not a DWORD. The query's result is ignored,
// but `type` stays 0 on failure, which also yields 0.
DWORD LauncherEnable()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CGenericLauncher::kLauncherKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    RegQueryValueExW(key, L"Enable", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return type == REG_DWORD ? value : 0;
}

class ServiceLauncherTest : public PlatformServiceFixture {};

TEST_F(ServiceLauncherTest, ALaunchWithTheServiceStoppedNotifiesTheAgentAndStartsIt)
{
    // The agent is created before the launch, so its window and its event exist when the launcher
    // notifies.
    AgentStandIn agent;
    // Elevated, so the launcher may start the service itself.
    SetElevated(true);
    EXPECT_EQ(CGenericLauncher::LaunchService(), ORSA_SUCCESS);
    EXPECT_EQ(LauncherEnable(), 1u);
    EXPECT_TRUE(agent.ReloadSet());
    AgentStandIn::Pump();
    EXPECT_EQ(g_launcherEvents, 1);
    // Eventually, because the service reaches RUNNING only some time after the launch returns.
    EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_RUNNING; }));
}

TEST_F(ServiceLauncherTest, ALaunchWithTheServiceRunningStillWritesSetsAndNotifiesButStartsNothing)
{
    StartService();
    // An unchanged process id afterwards shows the launch did not restart the running service.
    int pidBefore = ServiceProcessId();
    AgentStandIn agent;
    SetElevated(false); // not even rights are needed then
    EXPECT_EQ(CGenericLauncher::LaunchService(), ORSA_SUCCESS);
    EXPECT_EQ(LauncherEnable(), 1u);
    EXPECT_TRUE(agent.ReloadSet());
    AgentStandIn::Pump();
    EXPECT_EQ(g_launcherEvents, 1);
    EXPECT_EQ(ServiceProcessId(), pidBefore);
}

TEST_F(ServiceLauncherTest, AStandardUserGetsTheRightsStatusUnlessAPrivilegedStarterOffersItself)
{
    SetElevated(false);
    // No agent: both notifications fail, which only logs.
    EXPECT_EQ(CGenericLauncher::LaunchService(), ORSA_E_CLIENT_NOT_INITIALIZED);
    EXPECT_EQ(LauncherEnable(), 1u);

    // A privileged component listens on its event: the launcher sets it and leaves the start to it.
    HANDLE starter = CreateEventW(nullptr, FALSE, FALSE, CGenericLauncher::kStartWithoutUacEvent);
    ASSERT_NE(starter, nullptr);
    // The same standard user now succeeds, because a listener on the starter event exists.
    EXPECT_EQ(CGenericLauncher::LaunchService(), ORSA_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(starter, 0), WAIT_OBJECT_0);
    CloseHandle(starter);
    // Still stopped: the launcher only signalled the starter and did not start the service itself.
    EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
}

TEST_F(ServiceLauncherTest, AServiceStuckStartingIsNotStartedAgainAndTheWaitEndsAtItsTimeOut)
{
    // A program that never reports: start pending for as long as it lives.
    std::string probe = testsupport::BinaryDir().string() + "/service_probe pending";
    // The image is not quoted, and "pending" follows as the probe's argument.
    std::wstring image(probe.begin(), probe.end());
    SetElevated(true);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\orsa", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                   static_cast<DWORD>((image.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ASSERT_EQ(CGenericLauncher::LaunchService(), ORSA_SUCCESS);
    // Checked directly, without Eventually, right after the launch returns.
    ASSERT_EQ(ServiceState(), SERVICE_START_PENDING);
    int pid = ServiceProcessId();
    // A second launch while start is pending must not replace the process, so the pid stays the
    // same.
    EXPECT_EQ(CGenericLauncher::LaunchService(), ORSA_SUCCESS);
    EXPECT_EQ(ServiceProcessId(), pid);

    // The name differs in case from "orsa"; the ORSA lookup below also relies on names matching
    // regardless of case.
    CorvaneUtility::Service::CVControl control(L"Orsa");
    ASSERT_TRUE(control.Initialize());
    DWORD current = 0;
    // A time-out of 0 still queries once and sleeps once.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(control.WaitForServiceToReachState(SERVICE_RUNNING, 0, current));
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(current, SERVICE_START_PENDING);
    // 950 ms leaves a margin below a full second for the single sleep the time-out still performs.
    EXPECT_GE(elapsed.count(), 950);
    // Running out of time is not a Windows error, so the last error stays 0.
    EXPECT_EQ(control.GetLastError(), 0u);
}

TEST_F(ServiceLauncherTest, TheServiceControlKeepsTheWindowsErrorOfEachFailure)
{
    struct Case {
        const wchar_t* name;
        bool initialize;
        DWORD error;
    };
    // The cases are: uninitialised control gives an invalid handle, an empty name gives bad
    // arguments, and an unknown name reports that the service does not exist.
    const Case cases[] = {
        {L"orsa", false, ERROR_INVALID_HANDLE},
        {L"", true, ERROR_BAD_ARGUMENTS},
        {L"nosuchservice", true, ERROR_SERVICE_DOES_NOT_EXIST},
    };
    for (const Case& c : cases) {
        CorvaneUtility::Service::Control control(c.name);
        if (c.initialize) {
            ASSERT_TRUE(control.Initialize());
        }
        DWORD state = 0;
        EXPECT_FALSE(control.QueryMyService(state));
        EXPECT_EQ(control.GetLastError(), c.error);
    }
    // Uppercase "ORSA" still finds the service defined as "orsa".
    CorvaneUtility::Service::Control control(L"ORSA");
    ASSERT_TRUE(control.Initialize());
    DWORD state = 0;
    EXPECT_TRUE(control.QueryMyService(state));
    EXPECT_EQ(state, SERVICE_STOPPED);
    EXPECT_EQ(control.GetLastError(), 0u);
    EXPECT_FALSE(CorvaneUtility::Service::IsServiceStarted(L"orsa"));
    // This test never sets elevation. Full access is refused, while read access to a missing
    // service reports that it is absent.
    EXPECT_EQ(CorvaneUtility::Service::CheckServiceExists(L"orsa", SERVICE_ALL_ACCESS), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CorvaneUtility::Service::CheckServiceExists(L"nosuchservice", GENERIC_READ), ERROR_SERVICE_DOES_NOT_EXIST);
}

} // namespace
