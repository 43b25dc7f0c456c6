/*
 * Keeps a last-error code per thread and translates errno values into Win32 codes.
 */
#include "os/kernel/LastError.h"

#include <cerrno>

namespace {
// thread_local gives each thread its own code, starting at ERROR_SUCCESS.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

namespace os::kernel {

DWORD Win32ErrorFromErrno(int errnoValue)
{
    // Several errno values share one code; for example EACCES, EPERM and EROFS all give
    // ERROR_ACCESS_DENIED. ESRCH is reported as an invalid parameter, and any value not listed
    // gives ERROR_INVALID_FUNCTION.
    switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ERANGE: return ERROR_INSUFFICIENT_BUFFER;
    case ESRCH: return ERROR_INVALID_PARAMETER;
    default: return ERROR_INVALID_FUNCTION;
    }
}

DWORD SetLastErrorFromErrno()
{
    // errno is read once here and converted, so the returned code and the stored one agree.
    DWORD error = Win32ErrorFromErrno(errno);
    ::SetLastError(error);
    return error;
}

} // namespace os::kernel
