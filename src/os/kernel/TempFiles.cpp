#include "os/kernel/TempFiles.h"

#include "os/kernel/LastError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder nobody but this user can change: a real folder (not a link) that the user owns, without write
// permission for group or others.
bool IsPrivateFolder(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's temporary folder: TMPDIR (else /tmp) when only the user can write there, otherwise the
// folder "panehost-<uid>" inside it, made for the user alone. Empty (with the last error set) when that
// folder exists but belongs to someone else or is open to others.
std::string PrivateTempFolder()
{
    const char* env = std::getenv("TMPDIR");
    std::string base = (env && *env) ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (IsPrivateFolder(base))
        return base;
    std::string own = base + "/panehost-" + std::to_string(geteuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        os::kernel::SetLastErrorFromErrno();
        return {};
    }
    if (!IsPrivateFolder(own)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return own;
}

} // namespace

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    std::string path = PrivateTempFolder();
    if (path.empty())
        return 0;
    if (path.back() != '/')
        path += '/';
    if (!buffer || bufferLength < path.size() + 1)
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName)
{
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = pathName;
    if (!name.empty() && name.back() != '/')
        name += '/';
    if (prefixString)
        name.append(prefixString, strnlen(prefixString, 3));
    if (unique != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFFu);
        name += hex;
        name += ".tmp";
        if (name.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique;
    }
    name += "XXXXXX.tmp";
    if (name.size() + 1 > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        os::kernel::SetLastErrorFromErrno();
        return 0;
    }
    close(fd);
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return 1;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(fileName) != 0) {
        os::kernel::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}
