#include "os/kernel/TempFiles.h"

#include "os/kernel/LastError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    const char* env = std::getenv("TMPDIR");
    std::string path = (env && *env) ? env : "/tmp";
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
