/*
 * Reads the root folder and session from the environment, treating unset and empty variables
 * alike.
 */
#include "os/kernel/HostRoot.h"

#include <cstdlib>

namespace os::kernel {

std::filesystem::path HostRoot::Path()
{
    if (const char* root = std::getenv("PANEHOST_ROOT"); root && *root)
        return root;
    const char* home = std::getenv("HOME");
    // Falls back to /tmp when HOME is unset or empty.
    return std::filesystem::path(home && *home ? home : "/tmp") / ".panehost";
}

std::string HostRoot::Session()
{
    if (const char* session = std::getenv("PANEHOST_SESSION"); session && *session)
        return session;
    return "1";
}

} // namespace os::kernel
