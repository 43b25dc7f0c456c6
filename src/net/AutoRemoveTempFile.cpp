/*
 * Makes an empty, freshly named file in the temporary folder and deletes it on destruction unless
 * Keep was called.
 */
#include "net/AutoRemoveTempFile.h"

#include "os/kernel/LastError.h"
#include "os/kernel/TempFiles.h"

CAutoRemoveTempFile::CAutoRemoveTempFile()
{
    DWORD length = GetTempPathA(MAX_PATH, m_szTempPath);
    // A result of MAX_PATH or more means the buffer was too small.
    if (length == 0 || length >= MAX_PATH) {
        m_dwGetTempPathErrCode = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        m_szTempPath[0] = '\0';
        return;
    }
    if (GetTempFileNameA(m_szTempPath, "", 0, m_szTempFile) == 0) {
        m_dwGetTempFileNameErrCode = GetLastError();
        m_szTempFile[0] = '\0';
    }
}

CAutoRemoveTempFile::~CAutoRemoveTempFile()
{
    if (!m_bKeep && m_szTempFile[0] != '\0')
        DeleteFileA(m_szTempFile);
}
