/*
 * Finds the installation record under the host root and reads the installed folder from its first
 * line; the environment variables are read again on each call.
 */
#include "InstallationRecord.h"

#include "UniText.h"

#include <cstdlib>
#include <fstream>

namespace setuprecord {

std::string InstallationRecord::Path()
{
    std::string root;
    if (const char* env = std::getenv("PANEHOST_ROOT"); env && *env) {
        root = env;
    } else {
        const char* home = std::getenv("HOME");
        // When neither variable is set, or both are empty, the root is /tmp/.panehost.
        root = std::string(home && *home ? home : "/tmp") + "/.panehost";
    }
    return root + "/setup/installation";
}

std::wstring InstallationRecord::InstalledFolder()
{
    std::ifstream in(Path(), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    constexpr const char* kSpace = " \t\r\n";
    size_t first = line.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return {};
    // A non-space character exists here, so the slice is well formed; "  /opt/x \r" becomes
    // "/opt/x".
    line = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
    bool valid = false;
    std::wstring folder = peers::unitext::Utf8ToWide(line, &valid);
    return valid ? folder : std::wstring();
}

} // namespace setuprecord
