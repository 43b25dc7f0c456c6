/*
 * Builds a host root on disk in a fixed order: first the layout's folders, then both hive files
 * with the machine hive's entries, then the installation record and, when none exists yet, an
 * empty drive map. When a platform folder is given, its libraries are linked into the install
 * folder last. Each step stops the build at its first failure and returns that failure's Win32
 * code, with Fail writing a readable message.
 */
#include "os/registry/HostRootBuilder.h"

#include "os/kernel/Text.h"
#include "os/registry/Hive.h"

#include <fstream>
#include <system_error>

namespace os::registry {

namespace {

namespace fs = std::filesystem;

// Path of the machine key that holds InstallDir; it is marked for administrators once the value
// has been set.
constexpr const wchar_t* kPlatformKey = L"Software\\Norvale\\ORSA";
// Created empty and left without the administrator mark.
constexpr const wchar_t* kConfigurationKey = L"Software\\Norvale\\Corvane";
// What a service runs is decided here, and a service runs with administrator rights.
constexpr const wchar_t* kServicesKey = L"System\\CurrentControlSet\\Services";

// Errors from the generic or system category are treated as errno numbers and converted; any other
// category becomes ERROR_INVALID_FUNCTION.
LSTATUS FromErrorCode(const std::error_code& error)
{
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return static_cast<LSTATUS>(os::kernel::Win32ErrorFromErrno(error.value()));
    return ERROR_INVALID_FUNCTION;
}

// Writes "<what> (error <status>)" into `message` and hands `status` back, so a caller can report
// and return a failure in one statement.
LSTATUS Fail(LSTATUS status, const std::string& what, std::string& message)
{
    message = what + " (error " + std::to_string(status) + ")";
    return status;
}

// Binary mode writes the text byte for byte, and truncation drops any old contents. The stream is
// checked after close, so a failure while flushing is caught as well; every such failure is
// reported as ERROR_CANTWRITE, whatever its cause.
LSTATUS WriteTextFile(const fs::path& file, const std::string& text, std::string& message)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        return Fail(ERROR_CANTWRITE, "cannot write " + file.string(), message);
    return ERROR_SUCCESS;
}

// create_directories makes missing parents and treats a folder that already exists as success, so
// building over an existing root passes. The install folder is created as the parent of the debug
// folder, and the setup folder as the parent of the installation record.
LSTATUS MakeFolders(const HostRootLayout& layout, std::string& message)
{
    for (const fs::path& folder : {layout.RegistryFolder(), layout.GlobalObjectsFolder(), layout.LocalObjectsFolder(),
                                   layout.InstallationRecord().parent_path(), layout.DebugFolder(), layout.WebFolder()}) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return Fail(FromErrorCode(error), "cannot create " + folder.string() + ": " + error.message(), message);
    }
    return ERROR_SUCCESS;
}

// The user hive is created but gets no entries.
LSTATUS MakeHives(const HostRootLayout& layout, std::string& message)
{
    std::shared_ptr<Hive> user;
    if (LSTATUS status = Hive::Create(layout.UserHive(), user); status != ERROR_SUCCESS)
        return Fail(status, "cannot create the hive " + layout.UserHive().string(), message);
    std::shared_ptr<Hive> machine;
    if (LSTATUS status = Hive::Create(layout.MachineHive(), machine); status != ERROR_SUCCESS)
        return Fail(status, "cannot create the hive " + layout.MachineHive().string(), message);

    std::wstring installFolder = os::kernel::Utf8ToWide(layout.InstallFolder().string());
    // The size counts the terminator: a 20-character folder gives (20 + 1) × sizeof(wchar_t)
    // bytes.
    auto size = static_cast<DWORD>((installFolder.size() + 1) * sizeof(wchar_t));
    LSTATUS status = machine->SetValue(kPlatformKey, L"InstallDir", REG_SZ,
                                       reinterpret_cast<const BYTE*>(installFolder.c_str()), size);
    if (status != ERROR_SUCCESS)
        return Fail(status, "cannot set InstallDir", message);
    if (status = machine->MarkForAdministrators(kPlatformKey); status != ERROR_SUCCESS)
        return Fail(status, "cannot mark the platform key for administrators", message);
    if (status = machine->CreateKey(kConfigurationKey); status != ERROR_SUCCESS)
        return Fail(status, "cannot create the configuration key", message);
    if (status = machine->CreateKey(kServicesKey); status != ERROR_SUCCESS)
        return Fail(status, "cannot create the services key", message);
    if (status = machine->MarkForAdministrators(kServicesKey); status != ERROR_SUCCESS)
        return Fail(status, "cannot mark the services key for administrators", message);
    return ERROR_SUCCESS;
}

// Links each library, and each signature file next to it, from the platform folder into the
// install folder. The link target is an absolute path because the source folder is made absolute
// first. A source that is missing or is not a folder gives ERROR_PATH_NOT_FOUND.
LSTATUS LinkPlatform(const fs::path& platformFolder, const fs::path& installFolder, std::string& message)
{
    std::error_code error;
    fs::path source = fs::absolute(platformFolder, error);
    if (error || !fs::is_directory(source, error))
        return Fail(ERROR_PATH_NOT_FOUND, "no platform folder " + platformFolder.string(), message);
    for (const auto& entry : fs::directory_iterator(source, error)) {
        // A signed library's signature goes with it ("<library>.so.sig").
        bool signature = entry.path().extension() == ".sig" && entry.path().stem().extension() == ".so";
        if ((entry.path().extension() != ".so" && !signature) || !entry.is_regular_file(error))
            continue;
        fs::path link = installFolder / entry.path().filename();
        // Any existing entry of that name is removed first, because create_symlink fails when the
        // path already exists. Only the symlink call's error is then checked, since it overwrites
        // whatever remove left in `error`.
        fs::remove(link, error);
        fs::create_symlink(entry.path(), link, error);
        if (error)
            return Fail(FromErrorCode(error), "cannot link " + link.string() + ": " + error.message(), message);
    }
    if (error)
        return Fail(FromErrorCode(error), "cannot list " + source.string() + ": " + error.message(), message);
    return ERROR_SUCCESS;
}

} // namespace

// `message` is cleared first so that it is empty on success. The root is made absolute and
// normalised before any path is derived from it. An empty platform folder skips the linking step.
LSTATUS HostRootBuilder::Create(const fs::path& root, const fs::path& platformFolder, std::string& message)
{
    message.clear();
    std::error_code error;
    fs::path absoluteRoot = fs::absolute(root, error);
    if (error)
        return Fail(FromErrorCode(error), "cannot resolve " + root.string(), message);
    HostRootLayout layout(absoluteRoot.lexically_normal());
    if (LSTATUS status = MakeFolders(layout, message); status != ERROR_SUCCESS)
        return status;
    if (LSTATUS status = MakeHives(layout, message); status != ERROR_SUCCESS)
        return status;
    if (LSTATUS status = WriteTextFile(layout.InstallationRecord(), layout.InstallFolder().string(), message);
        status != ERROR_SUCCESS)
        return status;
    // The drive map starts empty: no drive letters are mapped until someone maps them.
    if (!fs::exists(layout.DriveMapFile(), error)) {
        if (LSTATUS status = WriteTextFile(layout.DriveMapFile(), "", message); status != ERROR_SUCCESS)
            return status;
    }
    if (platformFolder.empty())
        return ERROR_SUCCESS;
    return LinkPlatform(platformFolder, layout.InstallFolder(), message);
}

} // namespace os::registry
