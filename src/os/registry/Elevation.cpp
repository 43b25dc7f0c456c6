/*
 * Decides administrator rights from one environment variable; only the exact value "1" counts.
 */
#include "os/registry/Elevation.h"

#include <cstdlib>
#include <cstring>

namespace os::registry {

bool Elevation::IsAdministrator()
{
    const char* value = std::getenv("PANEHOST_ELEVATED");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace os::registry
