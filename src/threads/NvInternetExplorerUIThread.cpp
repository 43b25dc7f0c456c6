#include "threads/NvInternetExplorerUIThread.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "threads/UIThreadManager.h"
#include "windows/NvWindowMessages.h"

using diag::module::PaneHost;

CNvInternetExplorerUIThread::CNvInternetExplorerUIThread()
{
    m_mainDlg.SetScriptSource(this);
}

CNvInternetExplorerUIThread::~CNvInternetExplorerUIThread() = default;

bool CNvInternetExplorerUIThread::InitInstance()
{
    PH_TRACE(PaneHost, L"CNvInternetExplorerUIThread::InitInstance");
    const NvWindowContext& context = GetWindowContext();
    // The start URI was set with the context (a re-navigation may have replaced it since).
    m_mainDlg.SetWindowCommand(context.jsonTemplate);

    // The first queued command becomes the page's start-up data; with nothing queued the page gets the text of
    // an empty JSON value.
    std::wstring wstrPageData;
    if (!CUIThreadManager::PopCommand(context.wstrThreadName, wstrPageData))
        wstrPageData = JsonWrapper().ToJsonString();
    m_mainDlg.SetPageData(wstrPageData);

    SetMainWindow(&m_mainDlg);
    INT_PTR nResponse = m_mainDlg.DoModal();
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"nResponse", nResponse);
    return false;
}

void CNvInternetExplorerUIThread::SetWindowContext(const NvWindowContext& context)
{
    CNvUIThread::SetWindowContext(context);
    // Set here, before the thread runs, so that a re-navigation that comes before the window exists is kept.
    m_mainDlg.SetStartURI(context.wstrURI);
}

void CNvInternetExplorerUIThread::NotifyQueueChanged()
{
    HWND hwnd = MainWindowHandle();
    if (!hwnd) {
        // Still starting up (or already closing): the next maintenance pass tries again.
        PH_LOG(PaneHost, diag::kError) << L"m_pMainWnd is NULL.";
        return;
    }
    if (m_bExecScriptPosted.exchange(true))
        return;
    if (!PostMessageW(hwnd, WM_NVWINDLG_EXECSCRIPT, 0, 0)) {
        DWORD dwErr = GetLastError();
        m_bExecScriptPosted = false;
        // The command is still queued: nothing was taken, so nothing is lost.
        PH_LOG(PaneHost, diag::kError) << L"pWnd->PostMessage(WM_NVWINDLG_EXECSCRIPT) Err=" << dwErr;
    }
}

bool CNvInternetExplorerUIThread::TakeNextScript(std::wstring& wstrScript)
{
    // Cleared before taking, so a command queued from now on rings the window again.
    m_bExecScriptPosted = false;
    std::wstring wstrJsonData;
    if (!CUIThreadManager::PopCommand(GetWindowContext().wstrThreadName, wstrJsonData))
        return false;
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"wstrJsonData.c_str()", wstrJsonData);
    wstrScript = MakePageEventScript(CV_NAVIGATE, wstrJsonData);
    return true;
}

void CNvInternetExplorerUIThread::ReNavigateURL(const std::wstring& wstrUrl)
{
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"wstrUrl.c_str()", wstrUrl);
    m_mainDlg.SetStartURI(wstrUrl);
    // While the window does not exist yet nothing is delivered; it will start with the new URI.
    if (HWND hwnd = MainWindowHandle())
        (void)PostMessageW(hwnd, WM_NVWINDLG_RENAVIGATE, 0, 0);
}

void CNvInternetExplorerUIThread::RequestClose()
{
    HWND hwnd = MainWindowHandle();
    if (!hwnd)
        return; // nothing to close yet; the manager asks again on its next stopping pass
    if (!PostMessageW(hwnd, WM_CLOSE, 0, 0))
        PH_LOG(PaneHost, diag::kError) << L"PostMessage GetLastError=" << GetLastError();
}
