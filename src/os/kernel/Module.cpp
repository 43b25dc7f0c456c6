/*
 * Gives Windows-style library loading on top of dlopen. ResolveLibraryPath turns a name into a
 * file: backslashes become slashes, "name.dll" is also tried as "name.so", and names are matched
 * without regard to case. A bare name is searched for in the SetDllDirectoryW folder, the
 * program's folder, the current folder and then PATH. LoadLibraryExW opens that file, and its
 * dlopen handle is the HMODULE that GetProcAddress, FreeLibrary and GetModuleFileNameW hand back
 * to dlsym, dlclose and dlinfo. The built-in kernel32 module is the address of a static int, which
 * these functions check for before any dl call. The DLL directory is one process-wide string,
 * guarded by a mutex.
 */
#include "os/kernel/Module.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <link.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Guards g_dllDirectory; DllDirectory copies the string under it, so a reader never sees it
// halfway through a change.
std::mutex g_dllDirectoryLock;
std::wstring g_dllDirectory; // process-wide, as SetDllDirectory is on Windows

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix)
{
    // The size test comes first, so the substr offset is never negative. For example, "a.DLL" (5)
    // against ".dll" (4) compares the tail from offset 1.
    return text.size() >= suffix.size() &&
           os::kernel::EqualsNoCase(std::wstring_view(text).substr(text.size() - suffix.size()), suffix);
}

// "name.dll" is looked for as "name.so"; other names stay as they are.
std::wstring LinuxFileName(const std::wstring& name)
{
    // Cuts the last four characters whatever their case, so "Setup.DLL" becomes "Setup.so".
    if (EndsWithNoCase(name, L".dll"))
        return name.substr(0, name.size() - 4) + L".so";
    return name;
}

// The file in `folder` whose name equals `name`, ignoring case, as Windows file systems do.
fs::path FindInFolder(const fs::path& folder, const std::wstring& name)
{
    std::error_code ec;
    // The exact spelling is tried first, which saves listing the folder in the common case.
    fs::path exact = folder / os::kernel::WideToUtf8(name);
    if (fs::is_regular_file(exact, ec))
        return exact;
    // A folder that is missing or unreadable sets ec, which ends the loop with nothing found. When
    // only case variants exist, the first one the listing yields wins, and an entry that is not a
    // regular file is passed over.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (os::kernel::EqualsNoCase(os::kernel::Utf8ToWide(it->path().filename().string()), name) &&
            it->is_regular_file(ec))
            return it->path();
    }
    // An empty path means not found; every caller tests it with empty().
    return {};
}

fs::path ProgramFolder()
{
    std::error_code ec;
    // On failure the empty path goes into the search list, and the loop skips it.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// True when the file starts like an ELF object; used to tell "not found" from "not a library".
bool LooksLikeElf(const fs::path& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char magic[SELFMAG] = {};
    // A file shorter than SELFMAG bytes counts as not ELF.
    bool elf = read(fd, magic, SELFMAG) == SELFMAG && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
    close(fd);
    return elf;
}

// The built-in "kernel32.dll": a module handle no dlopen can return (dlopen handles are heap addresses), and
// the functions of this layer that programs look up by name in it.
int g_kernel32Anchor;
// The address of a static variable stays the same for the life of the process and can never equal
// a dlopen handle.
HMODULE Kernel32Module()
{
    return reinterpret_cast<HMODULE>(&g_kernel32Anchor);
}

struct BuiltinExport {
    const char* name;
    FARPROC function;
};

// GetProcAddress scans this table with a case-sensitive strcmp.
const BuiltinExport kKernel32Exports[] = {
    {"SetDllDirectoryW", reinterpret_cast<FARPROC>(&SetDllDirectoryW)},
    {"GetDllDirectoryW", reinterpret_cast<FARPROC>(&GetDllDirectoryW)},
};

bool IsKernel32Name(const std::wstring& name)
{
    // Matches with or without the extension and in any case. A name with a folder part, such as
    // "dir\\kernel32.dll", does not match.
    return os::kernel::EqualsNoCase(name, L"kernel32.dll") || os::kernel::EqualsNoCase(name, L"kernel32");
}

} // namespace

namespace os::kernel {

std::wstring DllDirectory()
{
    std::lock_guard<std::mutex> lock(g_dllDirectoryLock);
    return g_dllDirectory;
}

std::wstring ResolveLibraryPath(const std::wstring& fileName)
{
    std::wstring name = fileName;
    // Converting first sends "sub\\x.dll" down the folder branch below.
    for (auto& c : name) {
        if (c == L'\\')
            c = L'/';
    }
    // With a folder part, only that folder is searched, for the name as given and then its .so
    // form: "libs/a.dll" tries "libs/a.dll" and then "libs/a.so".
    if (name.find(L'/') != std::wstring::npos) {
        fs::path given(WideToUtf8(name));
        fs::path found = FindInFolder(given.parent_path().empty() ? fs::path(".") : given.parent_path(),
                                      given.filename().wstring());
        if (found.empty())
            found = FindInFolder(given.parent_path(), LinuxFileName(given.filename().wstring()));
        return found.empty() ? std::wstring() : Utf8ToWide(found.string());
    }
    std::wstring linuxName = LinuxFileName(name);
    std::vector<fs::path> folders;
    // Empty when SetDllDirectoryW was never called or was given null; the folder is then left out.
    if (std::wstring dir = DllDirectory(); !dir.empty())
        folders.emplace_back(WideToUtf8(dir));
    folders.push_back(ProgramFolder());
    std::error_code ec;
    // On failure current_path gives an empty path, which the loop skips.
    folders.push_back(fs::current_path(ec));
    if (const char* path = std::getenv("PATH")) {
        std::string list(path);
        // Splits on both ':' and ';'. Using <= lets the piece after the last separator be read.
        // For "/a:/b", end=2 gives "/a", then end=5 gives "/b", then start=6 stops the loop. Empty
        // pieces, as in "a::b", are dropped.
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find_first_of(":;", start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                folders.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const auto& folder : folders) {
        if (folder.empty())
            continue;
        fs::path found = FindInFolder(folder, linuxName);
        // Within each folder the .so form goes before the name as given, so a folder earlier in
        // the order wins even if only its .dll spelling exists.
        if (found.empty() && linuxName != name)
            found = FindInFolder(folder, name);
        if (!found.empty())
            return Utf8ToWide(found.string());
    }
    return {};
}

} // namespace os::kernel

// The reserved handle and the flags are ignored.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Checked before resolving, so no file is looked for.
    if (IsKernel32Name(fileName)) {
        SetLastError(ERROR_SUCCESS);
        return Kernel32Module();
    }
    std::wstring path = os::kernel::ResolveLibraryPath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string narrow = os::kernel::WideToUtf8(path);
    // RTLD_NOW makes a missing symbol fail here rather than at the first call. RTLD_LOCAL keeps
    // the library's symbols out of the global scope seen by later loads.
    void* handle = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The file was found, so if it is ELF the failure is reported as a module not found (for
        // instance a dependency); otherwise it is not a library.
        SetLastError(LooksLikeElf(narrow) ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(handle);
}

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    return LoadLibraryExW(fileName, nullptr, 0);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (!module || !procName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (module == Kernel32Module()) {
        for (const BuiltinExport& entry : kKernel32Exports) {
            if (std::strcmp(entry.name, procName) == 0)
                return entry.function;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // The handle is the dlopen handle unchanged. For GetModuleHandleW(nullptr) that is the
    // program's global scope.
    void* symbol = dlsym(reinterpret_cast<void*>(module), procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    // The built-in module is never closed, so any number of FreeLibrary calls on it succeed.
    if (module && module == Kernel32Module())
        return TRUE;
    if (!module || dlclose(reinterpret_cast<void*>(module)) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL SetDllDirectoryW(LPCWSTR pathName)
{
    std::lock_guard<std::mutex> lock(g_dllDirectoryLock);
    // A null argument clears the folder. The next ResolveLibraryPath reads the stored copy.
    g_dllDirectory = pathName ? pathName : L"";
    return TRUE;
}

DWORD GetDllDirectoryW(DWORD size, LPWSTR buffer)
{
    std::wstring folder = os::kernel::DllDirectory();
    // Gives the size needed when the buffer is short. For "/opt/x" (6 characters), size 6 returns
    // 7, and size 7 copies and returns 6. An empty folder with size 0 returns 1.
    if (!buffer || size < folder.size() + 1) {
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(folder.size() + 1);
    }
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(folder.size());
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (!moduleName) {
        // dlopen(NULL) names the program and its global scope; it is always open, so no reference is kept.
        void* self = dlopen(nullptr, RTLD_NOW);
        if (self)
            dlclose(self);
        return reinterpret_cast<HMODULE>(self);
    }
    if (IsKernel32Name(moduleName))
        return Kernel32Module();
    std::wstring path = os::kernel::ResolveLibraryPath(moduleName);
    // RTLD_NOLOAD returns a handle only for a library already loaded, and never loads one.
    void* handle = path.empty() ? nullptr : dlopen(os::kernel::WideToUtf8(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD still counted a reference; GetModuleHandle hands out none.
    dlclose(handle);
    return reinterpret_cast<HMODULE>(handle);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    std::string path;
    // Both the null module and kernel32 give the program's own path.
    if (!module || module == Kernel32Module()) {
        std::error_code ec;
        path = fs::read_symlink("/proc/self/exe", ec).string();
        if (ec) {
            SetLastError(os::kernel::Win32ErrorFromErrno(ec.value()));
            return 0;
        }
    } else {
        link_map* map = nullptr;
        if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = map->l_name;
    }
    std::wstring wide = os::kernel::Utf8ToWide(path);
    // Nothing is written when there is no buffer or its size is 0.
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Example: a 10-character path with size 8 copies 7 characters and the NUL, then returns 8.
    if (wide.size() + 1 > size) {
        wide.copy(fileName, size - 1);
        fileName[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    wide.copy(fileName, wide.size());
    fileName[wide.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}
