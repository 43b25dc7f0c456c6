// Shell32: CShell32, the shell library loaded at run time, with the application identity calls looked up by name.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

// The library is loaded on construction (with the altered DLL search path, so the platform's folder is
// searched first) and freed on destruction. A wrapper whose entry point is missing logs "Function is not
// supported at this platform." and returns 0xE0FF000D; otherwise it returns 0x20FF0000 and hands back the
// call's HRESULT.
class CShell32 {
public:
    CShell32();
    ~CShell32();
    CShell32(const CShell32&) = delete;
    CShell32& operator=(const CShell32&) = delete;

    bool IsLoaded() const { return m_hModule != nullptr; }
    bool HasSetCurrentProcessExplicitAppUserModelID() const { return m_pfnSetAppId != nullptr; }
    bool HasGetCurrentProcessExplicitAppUserModelID() const { return m_pfnGetAppId != nullptr; }

    ORSA_STATUS SetCurrentProcessExplicitAppUserModelID(LPCWSTR pszAppId, HRESULT& hr);
    // On success `ppszAppId` receives the identifier, which the caller frees with CoTaskMemFree.
    ORSA_STATUS GetCurrentProcessExplicitAppUserModelID(LPWSTR* ppszAppId, HRESULT& hr);

private:
    using SetAppIdProc = HRESULT (*)(LPCWSTR);
    using GetAppIdProc = HRESULT (*)(LPWSTR*);

    HMODULE m_hModule = nullptr;
    SetAppIdProc m_pfnSetAppId = nullptr;
    GetAppIdProc m_pfnGetAppId = nullptr;
};
