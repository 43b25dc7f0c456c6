/*
 * Sets up a fixture for tests of the platform service on top of the host root. It accepts the
 * build's signing key, points library lookup at the install folder, opens the process log in the
 * debug folder, and writes the "orsa" service entry into the registry. Tests then start and stop
 * the service through the administrator helpers and poll with Eventually until its state or its
 * log shows the expected change. TearDown undoes this in reverse: it stops a service still
 * running, clears the elevation variable, destroys the default log handle, and then hands back to
 * the host root.
 */
#include "PlatformServiceFixture.h"

#include "diag/TraceKit.h"
#include "os/kernel/Module.h"
#include "os/registry/Registry.h"
#include "support/BuildSigner.h"
#include "support/Eventually.h"
#include "support/ServiceControl.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace platformtest {

namespace {

// Joins the contents of every file in `folder` whose name starts with `prefix`, in directory
// iteration order. If the folder is missing, the error code ends the loop at once and the result
// is empty.
std::string ReadFiles(const fs::path& folder, const std::string& prefix)
{
    std::string all;
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(folder, ec)) {
        // A match must begin at position 0, so this is a prefix test: "OrsaService_1.log" passes
        // for "OrsaService_", and "xOrsaService_" does not.
        if (file.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        std::ifstream in(file.path());
        all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return all;
}

} // namespace

// Elevation is a process-wide environment variable, so it stays in effect for everything in the
// process until it is cleared, including later tests unless TearDown resets it.
void PlatformServiceFixture::SetElevated(bool elevated)
{
    if (elevated)
        setenv("PANEHOST_ELEVATED", "1", 1);
    else
        unsetenv("PANEHOST_ELEVATED");
}

void PlatformServiceFixture::SetUp()
{
    HostRootFixture::SetUp();
    // A failed ASSERT here ends SetUp early, so the service is never defined for that test.
    ASSERT_TRUE(testsupport::AcceptBuildSigner(PANEHOST_SIGNING_PUBLIC_KEY));
    // The platform's libraries are found in the installed folder, as paneHost finds them.
    ASSERT_TRUE(SetDllDirectoryW(Layout().InstallFolder().wstring().c_str()));
    // The process's log, set up before any helper exists, as paneHost sets it up.
    diag::TraceKit& traceKit = diag::TraceKit::Instance();
    // The log must exist before any helper is created; later lookups in this file find it only
    // through TraceKit's default handle.
    ORSA_LOG_HANDLE log = traceKit.ConstructServer(Layout().InstallFolder().wstring());
    ASSERT_NE(log, nullptr);
    (void)traceKit.SetLogFilePath(log, Layout().DebugFolder().wstring(), L"Orsa");
    // Defining the service comes last, so the library path and the log are already in place when
    // it is written.
    DefineService();
}

void PlatformServiceFixture::TearDown()
{
    // A test that never started the service skips StopService, so StopService's expectations
    // cannot fail in that case.
    if (ServiceState() != SERVICE_STOPPED)
        StopService();
    // Leaving the variable set would make the next test in the process run as elevated.
    SetElevated(false);
    diag::TraceKit& traceKit = diag::TraceKit::Instance();
    if (ORSA_LOG_HANDLE log = traceKit.DefaultHandle())
        traceKit.Destroy(log);
    HostRootFixture::TearDown();
}

void PlatformServiceFixture::DefineService(const std::string& options)
{
    // `options` is appended straight after the closing quote, so it must begin with a space. For
    // example, BinaryDir "/b" and options " -v" give "\"/b/orsa\" -v".
    std::string image = "\"" + testsupport::BinaryDir().string() + "/orsa\"" + options;
    // Widens byte by byte, which keeps the text intact only for ASCII paths.
    std::wstring wide(image.begin(), image.end());
    // The administrator scope lasts until the function returns and covers the HKLM writes below.
    testsupport::AsAdministrator administrator;
    HKEY key = nullptr;
    // Creates the key, or opens it if it already exists, so calling this again only rewrites the
    // two values.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\orsa", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // 3 is the service manager's demand start, so the service runs only when something starts it.
    DWORD start = 3;
    // The size is in bytes and includes the terminating wide null.
    ASSERT_EQ(RegSetValueExW(key, L"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                             static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void PlatformServiceFixture::StartService()
{
    ASSERT_EQ(testsupport::StartServiceAsAdministrator(kServiceName), ERROR_SUCCESS);
    // The log line is checked first and the RUNNING state second; each wait polls on its own.
    ASSERT_TRUE(testsupport::Eventually([this] { return ServiceLog().find("listening [") != std::string::npos; }));
    ASSERT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_RUNNING; }));
}

void PlatformServiceFixture::StopService()
{
    // EXPECT rather than ASSERT, so a failed stop from TearDown still lets the rest of the cleanup
    // run.
    EXPECT_EQ(testsupport::StopServiceAsAdministrator(kServiceName), ERROR_SUCCESS);
    EXPECT_TRUE(testsupport::Eventually([this] { return ServiceState() == SERVICE_STOPPED; }));
}

DWORD PlatformServiceFixture::ServiceState() const
{
    return testsupport::ServiceState(kServiceName);
}

int PlatformServiceFixture::ServiceProcessId() const
{
    return testsupport::ServiceProcessId(kServiceName);
}

std::string PlatformServiceFixture::ServiceLog() const
{
    // Files named "OrsaService_" are disjoint from the helper's "Orsa_" records, because the fifth
    // character differs.
    return ReadFiles(Layout().DebugFolder(), "OrsaService_");
}

std::size_t PlatformServiceFixture::ServiceLogCount(const std::string& part) const
{
    std::string log = ServiceLog();
    std::size_t count = 0;
    // Each search resumes after the previous match, so matches never overlap: "aaa" holds "aa"
    // once.
    for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + part.size()))
        ++count;
    return count;
}

bool PlatformServiceFixture::HelperLogContains(const std::string& part, std::uint32_t level) const
{
    // Reads this process's own records, not the service's, because the prefix is "Orsa_".
    return testsupport::LogCapture::AnyContains(testsupport::LogCapture::RecordsIn(Layout().DebugFolder(), "Orsa_"),
                                                part, level);
}

} // namespace platformtest
