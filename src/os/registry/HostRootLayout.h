// HostRootLayout: where everything lives inside a given host root folder.
#pragma once

#include <filesystem>

namespace os::registry {

// The same places os::kernel::HostRoot names for the root the environment selects, computed for any folder,
// so that a root can be built before (or without) being selected.
struct HostRootLayout {
    explicit HostRootLayout(std::filesystem::path rootFolder) : root(std::move(rootFolder)) {}

    std::filesystem::path root;

    std::filesystem::path RegistryFolder() const { return root / "registry"; }
    std::filesystem::path MachineHive() const { return RegistryFolder() / "HKLM.db"; }
    std::filesystem::path UserHive() const { return RegistryFolder() / "HKCU.db"; }
    std::filesystem::path GlobalObjectsFolder() const { return root / "objects" / "Global"; }
    std::filesystem::path LocalObjectsFolder() const { return root / "objects" / "Local"; }
    std::filesystem::path DriveMapFile() const { return root / "drives"; }
    std::filesystem::path InstallationRecord() const { return root / "setup" / "installation"; }
    // The installed platform folder ("InstallDir") and what the platform derives from it.
    std::filesystem::path InstallFolder() const { return root / "programs" / "Norvale" / "ORSA"; }
    std::filesystem::path DebugFolder() const { return InstallFolder() / "debug"; }
    std::filesystem::path CommonBaseFolder() const { return root / "programs" / "Norvale" / "Corvane"; }
    std::filesystem::path UiFrameworkFolder() const { return CommonBaseFolder() / "UiFrmWrk"; }
    std::filesystem::path WebFolder() const { return UiFrameworkFolder() / "www"; }
};

} // namespace os::registry
