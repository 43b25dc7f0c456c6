// HostRoot: the folder that holds everything the operating-system layer keeps (registry hives, named objects,
// the drive map, the installed platform), chosen by the environment variable PANEHOST_ROOT.
#pragma once

#include <filesystem>
#include <string>

namespace os::kernel {

class HostRoot {
public:
    // The root folder: $PANEHOST_ROOT, else $HOME/.panehost. Read on every call, so a test can switch roots.
    static std::filesystem::path Path();
    // The session that "Local\\" names belong to: $PANEHOST_SESSION, else "1".
    static std::string Session();

    static std::filesystem::path RegistryFolder() { return Path() / "registry"; }
    // "Global\\" objects live in objects/Global, "Local\\" ones in objects/Local/<session>.
    static std::filesystem::path GlobalObjectsFolder() { return Path() / "objects" / "Global"; }
    static std::filesystem::path LocalObjectsFolder() { return Path() / "objects" / "Local" / Session(); }
    static std::filesystem::path DriveMapFile() { return Path() / "drives"; }
    static std::filesystem::path InstallationRecord() { return Path() / "setup" / "installation"; }
    // Where a fresh root puts the installed platform ("InstallDir").
    static std::filesystem::path DefaultInstallFolder() { return Path() / "programs" / "Norvale" / "ORSA"; }
};

} // namespace os::kernel
