/*
 * Loads the shell library once per object and looks up the two application identity entry points
 * by name. Each wrapper checks its own pointer first, so a missing entry point becomes
 * ORSA_E_NOT_SUPPORTED, and a found one reports ORSA_SUCCESS, with the call's own HRESULT passed
 * back separately through `hr`.
 */
#include "app/Shell32.h"

#include "diag/LogRecord.h"
#include "os/kernel/Module.h"

using diag::module::PaneHost;

CShell32::CShell32()
{
    m_hModule = LoadLibraryExW(L"Shell32.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // When loading fails, both pointers stay null, so each wrapper reports that it is not
    // supported.
    if (!m_hModule)
        return;
    m_pfnSetAppId =
        reinterpret_cast<SetAppIdProc>(GetProcAddress(m_hModule, "SetCurrentProcessExplicitAppUserModelID"));
    m_pfnGetAppId =
        reinterpret_cast<GetAppIdProc>(GetProcAddress(m_hModule, "GetCurrentProcessExplicitAppUserModelID"));
}

CShell32::~CShell32()
{
    if (m_hModule)
        FreeLibrary(m_hModule);
}

ORSA_STATUS CShell32::SetCurrentProcessExplicitAppUserModelID(LPCWSTR pszAppId, HRESULT& hr)
{
    if (!m_pfnSetAppId) {
        PH_LOG(PaneHost, diag::kError) << L"Function is not supported at this platform.";
        return ORSA_E_NOT_SUPPORTED;
    }
    hr = m_pfnSetAppId(pszAppId);
    return ORSA_SUCCESS;
}

ORSA_STATUS CShell32::GetCurrentProcessExplicitAppUserModelID(LPWSTR* ppszAppId, HRESULT& hr)
{
    if (!m_pfnGetAppId) {
        PH_LOG(PaneHost, diag::kError) << L"Function is not supported at this platform.";
        return ORSA_E_NOT_SUPPORTED;
    }
    hr = m_pfnGetAppId(ppszAppId);
    return ORSA_SUCCESS;
}
