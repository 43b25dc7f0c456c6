/*
 * Builds a populated host root under a temporary folder and points PANEHOST_ROOT at it while the
 * object lives. On destruction it restores the earlier value, or removes the variable if there was
 * none.
 */
#include "support/ScopedHostRoot.h"

#include "os/registry/HostRootBuilder.h"

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

// m_layout is built from m_folder's path, which works because m_folder is declared first and so is
// constructed first.
ScopedHostRoot::ScopedHostRoot(PlatformLibraries platform) : m_layout(m_folder.path() / "root")
{
    std::string message;
    std::filesystem::path platformFolder = platform == PlatformLibraries::FromBuild ? BinaryDir() : "";
    if (os::registry::HostRootBuilder::Create(m_layout.root, platformFolder, message) != ERROR_SUCCESS)
        throw std::runtime_error("cannot make a host root: " + message);
    if (const char* previous = std::getenv("PANEHOST_ROOT"))
        m_previousRoot = previous;
    setenv("PANEHOST_ROOT", m_layout.root.c_str(), 1);
}

ScopedHostRoot::~ScopedHostRoot()
{
    if (m_previousRoot)
        setenv("PANEHOST_ROOT", m_previousRoot->c_str(), 1);
    else
        unsetenv("PANEHOST_ROOT");
}

} // namespace testsupport
