/*
 * Gives Windows-style variable and current-folder calls over environ, getenv/setenv and
 * getcwd/chdir, converting between UTF-8 and wide text at each boundary. The variable calls
 * resolve names through StoredName while holding one mutex, so among these calls a name lookup and
 * the getenv or setenv that follows see the same set of names. The current-folder calls take no
 * lock. GetEnvironmentVariableW and GetCurrentDirectoryW share CopyOut's size rule, while _wgetcwd
 * follows the C runtime's buffer and errno rules.
 */
#include "os/kernel/Environment.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

// Walked directly to find names that match only without case.
extern char** environ;

namespace {

std::mutex g_environmentLock; // process-wide, as the environment is

// The name under which a variable is stored: `name` itself if set, else a stored name equal to it but for case.
std::optional<std::string> StoredName(const std::string& name)
{
    // Exact match first, so a variable named exactly so wins over one that differs in case.
    // Otherwise the first entry in environ order that EqualsNoCase accepts is returned; entries
    // without '=' are passed over.
    if (std::getenv(name.c_str()))
        return name;
    std::wstring wideName = os::kernel::Utf8ToWide(name);
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (!equals)
            continue;
        std::string stored(*entry, static_cast<std::size_t>(equals - *entry));
        if (os::kernel::EqualsNoCase(os::kernel::Utf8ToWide(stored), wideName))
            return stored;
    }
    return std::nullopt;
}

// The Windows size contract shared by the "get text into a buffer" functions.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    // Text of 3 characters: size 3 returns 4 and leaves the buffer alone; size 4 copies 3
    // characters and the NUL and returns 3. A null buffer always gets the needed size.
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::wmemcpy(buffer, text.data(), text.size());
    buffer[text.size()] = L'\0';
    // An empty value returns 0, so the last error is cleared to tell it apart from a failure.
    if (text.empty())
        SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

std::optional<std::string> CurrentFolder()
{
    // Starts at 256 bytes and doubles while getcwd reports ERANGE. Any other error gives nullopt
    // with errno left for the caller.
    std::string buffer(256, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    // Cut at the NUL getcwd wrote.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

} // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(g_environmentLock);
    std::optional<std::string> stored = StoredName(os::kernel::WideToUtf8(name));
    // getenv's pointer is converted while the lock is still held, so no setenv made through these
    // calls can change it first.
    const char* value = stored ? std::getenv(stored->c_str()) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyOut(os::kernel::Utf8ToWide(value), buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
    if (!name || !*name || std::wcschr(name, L'=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_environmentLock);
    std::string narrowName = os::kernel::WideToUtf8(name);
    // A name that matches only without case keeps its stored spelling; a new name is stored as
    // given.
    std::string target = StoredName(narrowName).value_or(narrowName);
    int rc = value ? setenv(target.c_str(), os::kernel::WideToUtf8(value).c_str(), 1) : unsetenv(target.c_str());
    if (rc != 0) {
        os::kernel::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer)
{
    std::optional<std::string> folder = CurrentFolder();
    if (!folder) {
        os::kernel::SetLastErrorFromErrno();
        return 0;
    }
    return CopyOut(os::kernel::Utf8ToWide(*folder), buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (chdir(os::kernel::WideToUtf8(path).c_str()) != 0) {
        // ENOTDIR becomes ERROR_DIRECTORY; other errors take the general errno mapping.
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : os::kernel::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

wchar_t* _wgetcwd(wchar_t* buffer, int maxLength)
{
    std::optional<std::string> folder = CurrentFolder();
    if (!folder) {
        os::kernel::SetLastErrorFromErrno();
        return nullptr;
    }
    std::wstring wide = os::kernel::Utf8ToWide(*folder);
    std::size_t needed = wide.size() + 1;
    if (!buffer) {
        // The larger of the length needed and maxLength, with a negative maxLength counted as 0.
        std::size_t length = std::max(needed, static_cast<std::size_t>(std::max(maxLength, 0)));
        buffer = static_cast<wchar_t*>(std::malloc(length * sizeof(wchar_t)));
        if (!buffer) {
            errno = ENOMEM;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    } else if (maxLength <= 0 || needed > static_cast<std::size_t>(maxLength)) {
        errno = ERANGE;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    // Copies the NUL too, as `needed` counts it.
    std::wmemcpy(buffer, wide.c_str(), needed);
    return buffer;
}
