/*
 * Runs as the invisible, zero-size main window of one UI thread and creates the background window
 * that holds the HTML dialog. The start URI sits under a mutex because other threads set it while
 * this window reads it at creation and on WM_NVWINDLG_RENAVIGATE. Each WM_NVWINDLG_EXECSCRIPT runs
 * one script, taken first from the window's own queue and else from the script source, and offers
 * it to the innermost popup first. The system menu's close only becomes a page event.
 */
#include "windows/InvisibleMainDlg.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "windows/NvWindowMessages.h"
#include "os/kernel/LastError.h"

#include <vector>

namespace {

using diag::module::PaneHost;

// Dialog template 130: a popup of size zero at the screen origin that carries the taskbar button.
os::ui::DialogTemplate MainTemplate()
{
    os::ui::DialogTemplate dialogTemplate;
    dialogTemplate.style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX; // 0x800B0000
    dialogTemplate.exStyle = WS_EX_APPWINDOW;
    dialogTemplate.rect = RECT{0, 0, 0, 0};
    return dialogTemplate;
}

} // namespace

InvisibleMainDlg::InvisibleMainDlg() : os::ui::Dialog(MainTemplate()) {}

InvisibleMainDlg::~InvisibleMainDlg() = default;

void InvisibleMainDlg::SetWindowCommand(const JsonWrapper& jsonWindowCommand)
{
    m_jsonWindowCommand = jsonWindowCommand;
}

void InvisibleMainDlg::SetStartURI(const std::wstring& wstrStartURI)
{
    // Called from other threads through re-navigation while the UI thread reads it, hence the
    // mutex.
    std::lock_guard<std::mutex> guard(m_uriLock);
    m_wstrStartURI = wstrStartURI;
}

std::wstring InvisibleMainDlg::GetStartURI() const
{
    std::lock_guard<std::mutex> guard(m_uriLock);
    return m_wstrStartURI;
}

void InvisibleMainDlg::SetPageData(const std::wstring& wstrPageData)
{
    m_wstrPageData = wstrPageData;
    // Passed on at once, so calling it before DoModal lets the HTML dialog start with it.
    m_bkDlg.GetHtmlDialog().SetPageData(wstrPageData);
}

bool InvisibleMainDlg::OnInitDialog()
{
    PH_TRACE(PaneHost, L"InvisibleMainDlg::OnInitDialog");
    os::ui::Dialog::OnInitDialog();

    // What the background window and its HTML dialog are created with.
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_wstrStartURI", GetStartURI())
                                   << diag::Pair(L"m_wstrPageData", m_wstrPageData);
    // Read once here; later URI changes reach the background window only through
    // OnReNavigatePopup.
    m_bkDlg.SetStartURI(GetStartURI());
    if (!m_bkDlg.Create(Handle()))
        PH_LOG(PaneHost, diag::kError) << L"m_bkDlg.Create GetLastError=" << GetLastError();

    // Missing keys read as 0, so they change nothing.
    DWORD dwAddStyles = 0;
    DWORD dwRemoveStyles = 0;
    if (m_jsonWindowCommand.HasMember(ID_DATA_UIFRMWRK_ADD_STYLES))
        dwAddStyles = m_jsonWindowCommand[ID_DATA_UIFRMWRK_ADD_STYLES].GetUInt();
    if (m_jsonWindowCommand.HasMember(ID_DATA_UIFRMWRK_REMOVE_STYLES))
        dwRemoveStyles = m_jsonWindowCommand[ID_DATA_UIFRMWRK_REMOVE_STYLES].GetUInt();
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"dwRemoveStyles", dwRemoveStyles)
                                   << diag::Pair(L"dwAddStyles", dwAddStyles);
    // Works on extended styles: bits in the remove value are cleared and bits in the add value are
    // set.
    ModifyStyleEx(dwRemoveStyles, dwAddStyles, 0);
    return true;
}

LRESULT InvisibleMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NVWINDLG_EXECSCRIPT:
        OnExecScript();
        return 0;
    case WM_NVWINDLG_RENAVIGATE:
        OnReNavigatePopup();
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam, so they are masked off before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            OnSysCommandClose();
            return 0;
        }
        break;
    case WM_ACTIVATE: {
        LRESULT result = os::ui::Dialog::WindowProc(message, wParam, lParam);
        // A nonzero high word means the window is minimized; the low word holds the activation
        // state.
        const bool minimizedActivation = (wParam >> 16) != 0 && (wParam & 0xFFFF) != WA_INACTIVE;
        CNvWinDlg& htmlDialog = m_bkDlg.GetHtmlDialog();
        // Forwarded only when lParam names no other window. Posting lets the HTML dialog handle it
        // after this message returns.
        if (!lParam && !minimizedActivation && htmlDialog.Handle())
            PostMessageW(htmlDialog.Handle(), WM_ACTIVATE, wParam & 0xFFFF, 0);
        return result;
    }
    case WM_WINDOWPOSCHANGING:
        if (!m_bMayShow && lParam) {
            auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
            // While showing is not allowed, a request that would show the window becomes a plain
            // move or size.
            position->flags &= ~SWP_SHOWWINDOW;
        }
        break;
    default:
        break;
    }
    // WM_CLOSE goes to the dialog's default handling, which cancels and so ends the modal run.
    return os::ui::Dialog::WindowProc(message, wParam, lParam);
}

void InvisibleMainDlg::OnExecScript()
{
    PH_TRACE(PaneHost, L"InvisibleMainDlg::OnExecScript");
    std::wstring wstrScript;
    // One script per message: the window's own scripts go first, and only then is the script
    // source asked.
    if (!m_queOwnScripts.empty()) {
        wstrScript = std::move(m_queOwnScripts.front());
        m_queOwnScripts.pop_front();
    } else if (!m_pScriptSource || !m_pScriptSource->TakeNextScript(wstrScript)) {
        return;
    }
    RunScript(wstrScript);
}

void InvisibleMainDlg::OnCancel()
{
    PH_TRACE(PaneHost, L"InvisibleMainDlg::OnCancel");
    if (m_bkDlg.Handle())
        SendMessageW(m_bkDlg.Handle(), WM_COMMAND, IDCANCEL, 0);
    os::ui::Dialog::OnCancel();
}

void InvisibleMainDlg::OnSysCommandClose()
{
    PH_TRACE(PaneHost, L"InvisibleMainDlg::OnSysCommandClose");
    // The window is not closed: the page decides.
    JsonWrapper jsonCommand;
    jsonCommand[L"CMD"] = L"SC_CLOSE";
    m_queOwnScripts.push_back(MakePageEventScript(L"CV_ON_SYSTEM_COMMAND", jsonCommand.ToJsonString()));
    if (!PostMessageW(Handle(), WM_NVWINDLG_EXECSCRIPT, 0, 0)) {
        PH_LOG(PaneHost, diag::kError) << L"PostMessage GetLastError=" << GetLastError();
        // Taken back out so that no script waits without a message to run it.
        m_queOwnScripts.pop_back();
    }
}

void InvisibleMainDlg::OnReNavigatePopup()
{
    PH_TRACE(PaneHost, L"InvisibleMainDlg::OnReNavigatePopup");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_wstrStartURI", GetStartURI());
    m_bkDlg.SetStartURI(GetStartURI());
    if (m_bkDlg.Handle())
        PostMessageW(m_bkDlg.Handle(), WM_NVWINDLG_RENAVIGATE, 0, 0);
}

void InvisibleMainDlg::RunScript(const std::wstring& wstrScript)
{
    // The HTML dialog, then each popup it opened, outermost first.
    std::vector<CNvWinDlg*> dialogs;
    // Example: the HTML dialog D opened popup P, which opened Q. The list is D, P, Q, and the
    // script is tried on Q, then P, then D.
    for (CNvWinDlg* dialog = &m_bkDlg.GetHtmlDialog(); dialog; dialog = dialog->GetPopupWinDlg())
        dialogs.push_back(dialog);
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        CNvWinDlg* dialog = *it;
        if (!dialog->Handle())
            continue;
        dialog->RunHandedScript(wstrScript);
        // A result of 1 means handled and ends the search. When no dialog handles it, the script
        // goes no further.
        if (dialog->GetLastResult() == 1) {
            PH_LOG(PaneHost, diag::kTrace) << L"JavaScript callback is handled by [" << dialog->Text() << L"]";
            return;
        }
    }
}
