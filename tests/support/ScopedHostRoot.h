// ScopedHostRoot: a fresh host root in a temporary folder, selected through PANEHOST_ROOT while the object lives.
#pragma once

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// Tests run one process per case, so setting the variable affects only the test that made the root.
class ScopedHostRoot {
public:
    ScopedHostRoot()
    {
        if (const char* previous = std::getenv("PANEHOST_ROOT"))
            m_previous = previous;
        setenv("PANEHOST_ROOT", m_dir.path().c_str(), 1);
        std::filesystem::create_directories(InstallFolder());
    }
    ~ScopedHostRoot()
    {
        if (m_previous)
            setenv("PANEHOST_ROOT", m_previous->c_str(), 1);
        else
            unsetenv("PANEHOST_ROOT");
    }
    ScopedHostRoot(const ScopedHostRoot&) = delete;
    ScopedHostRoot& operator=(const ScopedHostRoot&) = delete;

    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path InstallFolder() const { return m_dir.path() / "programs" / "Norvale" / "ORSA"; }

private:
    TempDir m_dir;
    std::optional<std::string> m_previous;
};

} // namespace testsupport
