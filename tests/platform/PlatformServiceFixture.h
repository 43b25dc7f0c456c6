// PlatformServiceFixture: a fresh host root with the built platform, the build's signer accepted, and the
// platform service "orsa" defined for the service manager, for tests of the client helper and the launcher.
#pragma once

#include "os/Win32Types.h"
#include "support/HostRootFixture.h"
#include "support/LogCapture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platformtest {

class PlatformServiceFixture : public testsupport::HostRootFixture {
protected:
    static constexpr const wchar_t* kServiceName = L"orsa";

    testsupport::PlatformLibraries Platform() const override { return testsupport::PlatformLibraries::FromBuild; }
    void SetUp() override;
    void TearDown() override;

    // Defines "orsa" with these options after the program (ImagePath), as "orsa --install" does.
    void DefineService(const std::string& options = "");
    // Starts it as an administrator and waits until it serves.
    void StartService();
    // Stops it (SIGTERM) and waits until it has ended.
    void StopService();
    DWORD ServiceState() const;
    // The process the service manager recorded for it (0 when none).
    int ServiceProcessId() const;
    // The service's log, all of it.
    std::string ServiceLog() const;
    // How many times `part` occurs in the service's log.
    std::size_t ServiceLogCount(const std::string& part) const;
    // True when a record of this process's log (Orsa_*.log) holds `part`; with a level, only records of that
    // level count (the level is part of what a record says).
    bool HelperLogContains(const std::string& part,
                           std::uint32_t level = testsupport::LogCapture::kAnyLevel) const;

    static void SetElevated(bool elevated);
};

} // namespace platformtest
