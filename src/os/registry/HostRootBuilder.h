// HostRootBuilder: makes a fresh, populated host root, as an installer would leave a machine.
#pragma once

#include "os/registry/HostRootLayout.h"
#include "os/registry/Registry.h"

#include <filesystem>
#include <string>

namespace os::registry {

// The root gets every folder of its layout, both hives, an empty drive map, the installation record (the
// installed folder as text) and, in HKEY_LOCAL_MACHINE, "Software\\Norvale\\ORSA" with "InstallDir" (REG_SZ,
// the installed folder) marked for administrators, the empty configuration key "Software\\Norvale\\Corvane", and
// the services key "System\\CurrentControlSet\\Services" marked for administrators. Building over an existing root
// keeps what its hives and drive map hold and rewrites the rest.
class HostRootBuilder {
public:
    // `root` is made absolute. With a platform folder, every "*.so" in it is linked into the installed folder
    // (so the platform libraries load from "InstallDir"). Returns ERROR_SUCCESS or the Win32 code of the first
    // failure, with `message` saying what failed.
    static LSTATUS Create(const std::filesystem::path& root, const std::filesystem::path& platformFolder,
                          std::string& message);
};

} // namespace os::registry
