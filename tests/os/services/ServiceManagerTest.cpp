// The service control manager: services defined in the registry, started as processes whose state is tracked
// across processes, access rights, and the Windows errors of each call.

#include "os/services/WinSvc.h"

#include "os/kernel/LastError.h"
#include "os/registry/Registry.h"
#include "support/TempDir.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/ServiceControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testsupport::Eventually;

// Holds a manager or service handle and closes it.
class ScHandle {
public:
    // Takes over a handle returned by OpenSCManagerW or OpenServiceW. A null handle, which those
    // calls return on failure, is held but never closed, and operator bool reports it.
    explicit ScHandle(SC_HANDLE handle = nullptr) : m_handle(handle) {}
    ~ScHandle()
    {
        if (m_handle)
            CloseServiceHandle(m_handle);
    }
    // Copying is deleted so that two owners never close the same handle.
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    SC_HANDLE m_handle;
};

// Sets or clears PANEHOST_ELEVATED for the test's life.
class Elevated {
public:
    // The tests set this variable to run calls as administrator and clear it to run them as a
    // standard user. The destructor unsets it in either case, so the next test starts without it.
    explicit Elevated(bool on) { on ? setenv("PANEHOST_ELEVATED", "1", 1) : unsetenv("PANEHOST_ELEVATED"); }
    ~Elevated() { unsetenv("PANEHOST_ELEVATED"); }
};

// Each test runs under the fixture's host root, where the per-service state files are read from
// services/<name>.state under PANEHOST_ROOT.
class ServiceManagerTest : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        // Every test starts with probe defined to run service_probe with the run argument and a
        // Start value of 3, SERVICE_DEMAND_START in the Windows headers.
        Define(L"probe", testsupport::BinaryDir().string() + "/service_probe run", 3);
    }

    void TearDown() override
    {
        // Whatever a test started ends with it (unless the test process recorded itself as the service).
        if (RecordedPid(L"probe") == static_cast<int>(getpid())) {
            HostRootFixture::TearDown();
            return;
        }
        // Stopping needs administrator rights. The result of ControlService is ignored because the
        // service may already be stopped, in which case the call fails with
        // ERROR_SERVICE_NOT_ACTIVE.
        Elevated admin(true);
        ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ScHandle service(OpenServiceW(manager.Get(), L"probe", SERVICE_ALL_ACCESS));
        SERVICE_STATUS status{};
        if (service)
            (void)ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
        HostRootFixture::TearDown();
    }

    // Defines a service as an administrator does (only an administrator may).
    static void Define(const std::wstring& name, const std::string& imagePath, DWORD start)
    {
        // Administrator rights last for the scope of this function, which is what lets the key
        // under HKEY_LOCAL_MACHINE be created and written. A test that calls Define again with an
        // existing name overwrites its ImagePath and Start values.
        testsupport::AsAdministrator administrator;
        HKEY key = nullptr;
        std::wstring path = L"System\\CurrentControlSet\\Services\\" + name;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // Each char is widened on its own, so the path is taken as single-byte characters.
        std::wstring image(imagePath.begin(), imagePath.end());
        // The size counts the terminating zero: for a 10-character path it is 11 * sizeof(wchar_t)
        // bytes.
        ASSERT_EQ(RegSetValueExW(key, L"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                                 static_cast<DWORD>((image.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof(start)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    static DWORD State(SC_HANDLE service)
    {
        SERVICE_STATUS status{};
        // Returns 0 when the query fails, which matches none of the SERVICE_* states, so a failed
        // query never passes for an expected state.
        return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    }

    static int RecordedPid(const std::wstring& name)
    {
        // Reads the first integer of the state file. If the file is missing or does not start with
        // a number, pid stays 0, which the tests treat as nothing recorded.
        std::ifstream in(std::string(std::getenv("PANEHOST_ROOT")) + "/services/" +
                         std::string(name.begin(), name.end()) + ".state");
        int pid = 0;
        in >> pid;
        return pid;
    }
};

// Follows one service from stopped through running and back to stopped. It checks that the
// recorded pid belongs to a live process and that repeated start and stop calls are refused.
TEST_F(ServiceManagerTest, AServiceStartsRunsAndStopsWithARealProcess)
{
    Elevated admin(true);
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager);
    // Names compare case-insensitively, as the registry's do.
    ScHandle service(OpenServiceW(manager.Get(), L"Probe", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service) << GetLastError();
    EXPECT_EQ(State(service.Get()), SERVICE_STOPPED);

    ASSERT_TRUE(StartServiceW(service.Get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(Eventually([&] { return State(service.Get()) == SERVICE_RUNNING; }));
    int pid = RecordedPid(L"probe");
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing; a result of 0 only shows the pid exists and may be signalled.
    EXPECT_EQ(kill(pid, 0), 0);

    // A second start while it runs is refused and starts nothing.
    EXPECT_FALSE(StartServiceW(service.Get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    // The recorded pid is unchanged, so the refused start did not overwrite the state file.
    EXPECT_EQ(RecordedPid(L"probe"), pid);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.Get(), SERVICE_CONTROL_STOP, &status));
    // ControlService reports the state at the moment of the call, stop pending. Stopped is only
    // seen later, through QueryServiceStatus.
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
    EXPECT_TRUE(Eventually([&] { return State(service.Get()) == SERVICE_STOPPED; }));
    // Once stopped, a further stop fails instead of being ignored.
    EXPECT_FALSE(ControlService(service.Get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServiceManagerTest, StateFollowsTheProcessWhetherItReportsExitsOrIsKilled)
{
    Elevated admin(true);
    Define(L"pending", testsupport::BinaryDir().string() + "/service_probe pending", 3);
    Define(L"quitter", testsupport::BinaryDir().string() + "/service_probe exit", 3);
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));

    // Never reports: start pending for as long as it lives, then stopped.
    ScHandle pending(OpenServiceW(manager.Get(), L"pending", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartServiceW(pending.Get(), 0, nullptr));
    // Read straight after the start, with no wait: this service never reports, so it stays start
    // pending until it is killed.
    EXPECT_EQ(State(pending.Get()), SERVICE_START_PENDING);
    int pendingPid = RecordedPid(L"pending");
    ASSERT_GT(pendingPid, 0);
    // SIGKILL gives the process no chance to report, so the change to stopped can only come from
    // the manager noticing that the process is gone.
    ASSERT_EQ(kill(pendingPid, SIGKILL), 0);
    EXPECT_TRUE(Eventually([&] { return State(pending.Get()) == SERVICE_STOPPED; }));

    // Reports running, then ends by itself: stopped, and it can be started again.
    ScHandle quitter(OpenServiceW(manager.Get(), L"quitter", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartServiceW(quitter.Get(), 0, nullptr));
    EXPECT_TRUE(Eventually([&] { return State(quitter.Get()) == SERVICE_STOPPED; }));
    // A service that ended by itself can be started again; its earlier state does not block a new
    // start.
    EXPECT_TRUE(StartServiceW(quitter.Get(), 0, nullptr)) << GetLastError();

    // Killed while running: stopped at once, not running on a dead pid.
    ScHandle probe(OpenServiceW(manager.Get(), L"probe", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartServiceW(probe.Get(), 0, nullptr));
    ASSERT_TRUE(Eventually([&] { return State(probe.Get()) == SERVICE_RUNNING; }));
    // The kill targets the pid the manager recorded, so the wait checks that the manager does not
    // keep reporting running for a dead process.
    ASSERT_EQ(kill(RecordedPid(L"probe"), SIGKILL), 0);
    EXPECT_TRUE(Eventually([&] { return State(probe.Get()) == SERVICE_STOPPED; }));
}

// Without PANEHOST_ELEVATED, a read-only manager handle opens. Requests for all access, or for
// SERVICE_START on a service, are denied.
TEST_F(ServiceManagerTest, AStandardUserMayQueryButNotStartOrOpenForMore)
{
    Elevated user(false);
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
    ASSERT_TRUE(manager) << GetLastError();
    // A refused open returns null and sets ERROR_ACCESS_DENIED. The read-only manager handle
    // opened before it stays usable for the rest of the test.
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    EXPECT_EQ(OpenServiceW(manager.Get(), L"probe", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenServiceW(manager.Get(), L"probe", SERVICE_START), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Opening with GENERIC_READ succeeds and is enough for QueryServiceStatus through State.
    ScHandle service(OpenServiceW(manager.Get(), L"probe", GENERIC_READ));
    ASSERT_TRUE(service);
    EXPECT_EQ(State(service.Get()), SERVICE_STOPPED);
    // A handle without the right is refused by the call that needs it.
    EXPECT_FALSE(StartServiceW(service.Get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(ServiceManagerTest, CallsFailWithTheirWindowsErrors)
{
    Elevated admin(true);
    Define(L"disabled", testsupport::BinaryDir().string() + "/service_probe run", SERVICE_DISABLED);
    Define(L"noimage", "/nonexistent/program", 3);
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));

    struct Case {
        const wchar_t* name;
        DWORD openError;  // 0: opens
        DWORD startError; // when it opens
    };
    // An empty name and a name with a backslash fail as invalid names rather than as missing ones.
    // The disabled and noimage services open but fail to start, each with its own error, and
    // remain stopped.
    const Case cases[] = {
        {L"missing", ERROR_SERVICE_DOES_NOT_EXIST, 0},
        {L"", ERROR_INVALID_NAME, 0},
        {L"a\\b", ERROR_INVALID_NAME, 0},
        {L"disabled", 0, ERROR_SERVICE_DISABLED},
        {L"noimage", 0, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // The trace shows the name's length: 7, 0, 3, 8 and 7 for the five cases in order.
        SCOPED_TRACE(std::wstring(c.name).size());
        ScHandle service(OpenServiceW(manager.Get(), c.name, SERVICE_ALL_ACCESS));
        if (c.openError) {
            EXPECT_FALSE(service);
            EXPECT_EQ(GetLastError(), c.openError);
            continue;
        }
        ASSERT_TRUE(service);
        EXPECT_FALSE(StartServiceW(service.Get(), 0, nullptr));
        EXPECT_EQ(GetLastError(), c.startError);
        EXPECT_EQ(State(service.Get()), SERVICE_STOPPED);
    }

    // Handles of the wrong kind, and closed ones.
    SERVICE_STATUS status{};
    // A manager handle passed where a service handle is needed is rejected with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(QueryServiceStatus(manager.Get(), &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // This handle is opened without ScHandle so that it can be closed by hand and then used after
    // closing.
    SC_HANDLE closed = OpenServiceW(manager.Get(), L"probe", GENERIC_READ);
    ASSERT_TRUE(CloseServiceHandle(closed));
    EXPECT_FALSE(QueryServiceStatus(closed, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Closing a handle a second time fails.
    EXPECT_FALSE(CloseServiceHandle(closed));
    // Only the local machine, given as a null name, is served; a named machine gets no handle.
    EXPECT_EQ(OpenSCManagerW(L"elsewhere", nullptr, GENERIC_READ), nullptr);
}

// The service name a process may report under comes from PANEHOST_SERVICE_NAME, the variable the
// manager puts into the environment of the processes it starts. Registration compares names
// without regard to case.
TEST_F(ServiceManagerTest, AServiceReportsOnlyUnderTheNameItWasStartedWith)
{
    unsetenv("PANEHOST_SERVICE_NAME");
    // With the variable unset, this process counts as no service, so even an existing service's
    // name is refused.
    EXPECT_EQ(RegisterServiceCtrlHandlerW(L"probe", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    setenv("PANEHOST_SERVICE_NAME", "probe", 1);
    // A name other than the one in the environment is refused.
    EXPECT_EQ(RegisterServiceCtrlHandlerW(L"other", nullptr), nullptr);
    SERVICE_STATUS_HANDLE self = RegisterServiceCtrlHandlerW(L"PROBE", nullptr);
    ASSERT_NE(self, nullptr);
    SERVICE_STATUS status{};
    status.dwCurrentState = SERVICE_RUNNING;
    // A status handle is no service handle, and the other way round.
    EXPECT_FALSE(QueryServiceStatus(reinterpret_cast<SC_HANDLE>(self), &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    {
        ScHandle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
        ScHandle service(OpenServiceW(manager.Get(), L"probe", 0));
        ASSERT_TRUE(service);
        EXPECT_FALSE(SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(service.Get()), &status));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // Reporting running through the status handle records this test process's pid in probe's state
    // file. TearDown checks that pid and skips stopping the service.
    ASSERT_TRUE(SetServiceStatus(self, &status));
    // The variable is cleared again so that later calls in this process no longer run as the
    // service.
    unsetenv("PANEHOST_SERVICE_NAME");
    // This process is now the service, as a person running it by hand would be.
    EXPECT_EQ(RecordedPid(L"probe"), static_cast<int>(getpid()));
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
    ScHandle service(OpenServiceW(manager.Get(), L"probe", GENERIC_READ));
    EXPECT_EQ(State(service.Get()), SERVICE_RUNNING);
}

// The started service sees only PANEHOST_ROOT, PANEHOST_SERVICE_NAME and a fixed PATH, with / as
// its working directory. Nothing set in the starting process is passed on.
TEST_F(ServiceManagerTest, AServiceStartsWithACleanEnvironmentNotItsStarters)
{
    std::string file = (std::filesystem::path(std::getenv("PANEHOST_ROOT")) / "probe.environment").string();
    // Redefining probe replaces its ImagePath, so service_probe writes its environment to this
    // file. The quotes keep the file path as one argument.
    Define(L"probe", testsupport::BinaryDir().string() + "/service_probe environment \"" + file + "\"", 3);
    // What a starter could slip into a process that runs with administrator rights.
    setenv("PANEHOST_PLANTED", "1", 1);
    setenv("LD_LIBRARY_PATH", "/planted", 1);
    // PATH is extended at the front rather than replaced, so the test process keeps finding its
    // own programs while a planted entry would still show up in the service's PATH.
    setenv("PATH", ("/planted:" + std::string(std::getenv("PATH"))).c_str(), 1);
    Elevated admin(true);
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ScHandle service(OpenServiceW(manager.Get(), L"probe", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartServiceW(service.Get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(Eventually([&] { return State(service.Get()) == SERVICE_RUNNING; }));

    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Sorting makes the check independent of the order the probe writes its lines in; the expected
    // list is already in sorted byte order.
    std::sort(lines.begin(), lines.end());
    // Made absolute because the service is expected to receive the root as an absolute path, even
    // when the variable holds a relative one.
    std::string root = std::filesystem::absolute(std::getenv("PANEHOST_ROOT")).string();
    std::vector<std::string> expected = {"PANEHOST_ROOT=" + root, "PANEHOST_SERVICE_NAME=probe",
                                         "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "cwd=/"};
    EXPECT_EQ(lines, expected);
}

// For each planted link, starting fails with access denied and the service stays stopped. Nothing
// is written or created through the link.
TEST_F(ServiceManagerTest, AStateFileOrFolderThatIsASymbolicLinkIsNeverFollowed)
{
    namespace fs = std::filesystem;
    testsupport::TempDir elsewhere;
    fs::path victim = elsewhere.path() / "victim";
    // After every case the victim's content is compared with this line, to show that no start
    // wrote through a link.
    std::ofstream(victim) << "precious\n";
    fs::path services = fs::path(std::getenv("PANEHOST_ROOT")) / "services";
    fs::create_directories(services);
    Elevated admin(true);
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ScHandle service(OpenServiceW(manager.Get(), L"probe", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service);

    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // The second case links to a path that does not exist yet, so following it would create a new
    // file there. The third replaces the whole services folder with a link.
    const Case cases[] = {
        {"the state file links to a file", [&] { fs::create_symlink(victim, services / "probe.state"); }},
        {"the state file links to nothing yet",
         [&] { fs::create_symlink(elsewhere.path() / "planted", services / "probe.state"); }},
        {"the services folder links elsewhere",
         [&] {
             // The real folder has to go before a link can take its name.
             fs::remove_all(services);
             fs::create_symlink(elsewhere.path(), services);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        EXPECT_FALSE(StartServiceW(service.Get(), 0, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(State(service.Get()), SERVICE_STOPPED);
        std::ifstream in(victim);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "precious\n");
        EXPECT_FALSE(fs::exists(elsewhere.path() / "planted"));
        EXPECT_FALSE(fs::exists(elsewhere.path() / "probe.state"));
        std::error_code ec;
        // Leaves a real, empty services folder for the next case, whichever kind of entry the case
        // planted.
        if (fs::is_symlink(services))
            fs::remove(services, ec);
        else
            fs::remove_all(services, ec);
        fs::create_directories(services);
    }
    // The real file in the real folder works as before.
    EXPECT_TRUE(StartServiceW(service.Get(), 0, nullptr)) << GetLastError();
}

} // namespace
