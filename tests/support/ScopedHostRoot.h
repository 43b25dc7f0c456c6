// ScopedHostRoot: a fresh, populated host root in a temporary folder, selected (PANEHOST_ROOT) while it lives.
#pragma once

#include "os/registry/HostRootLayout.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

enum class PlatformLibraries { None, FromBuild };

// Built with the same code as "hostroot create". The previous PANEHOST_ROOT comes back on destruction, so
// roots may follow one another in one process; they must not overlap (the environment is process-wide).
class ScopedHostRoot {
public:
    // FromBuild links every *.so of the build's program folder into the installed folder. Throws
    // std::runtime_error when the root cannot be made.
    explicit ScopedHostRoot(PlatformLibraries platform = PlatformLibraries::None);
    ~ScopedHostRoot();
    ScopedHostRoot(const ScopedHostRoot&) = delete;
    ScopedHostRoot& operator=(const ScopedHostRoot&) = delete;

    const std::filesystem::path& Path() const { return m_layout.root; }
    const os::registry::HostRootLayout& Layout() const { return m_layout; }

private:
    TempDir m_folder;
    os::registry::HostRootLayout m_layout;
    std::optional<std::string> m_previousRoot;
};

} // namespace testsupport
