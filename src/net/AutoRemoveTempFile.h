// CAutoRemoveTempFile: a fresh temporary file that is deleted when the object goes, unless it is kept.
#pragma once

#include "os/Win32Types.h"

class CAutoRemoveTempFile {
public:
    // Finds the temporary folder and creates an empty file of a fresh name in it; a failure of either step is
    // recorded in its error code and leaves the name empty.
    CAutoRemoveTempFile();
    ~CAutoRemoveTempFile();
    CAutoRemoveTempFile(const CAutoRemoveTempFile&) = delete;
    CAutoRemoveTempFile& operator=(const CAutoRemoveTempFile&) = delete;

    void Keep() { m_bKeep = true; }

    char m_szTempPath[MAX_PATH] = {};
    char m_szTempFile[MAX_PATH] = {};
    DWORD m_dwGetTempPathErrCode = 0;
    DWORD m_dwGetTempFileNameErrCode = 0;

private:
    bool m_bKeep = false;
};
