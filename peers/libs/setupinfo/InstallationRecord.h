// InstallationRecord: reads which folder the platform is installed in from the host root's installation record.
#pragma once

#include <string>

namespace setuprecord {

class InstallationRecord {
public:
    // "<root>/setup/installation", the root being $PANEHOST_ROOT, else $HOME/.panehost.
    static std::string Path();
    // The folder the record names (its first line, UTF-8, without surrounding spaces); empty when the record
    // is missing, empty or not UTF-8.
    static std::wstring InstalledFolder();
};

} // namespace setuprecord
