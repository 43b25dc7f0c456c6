#include "windows/InvisibleMainDlg.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "windows/NvWindowMessages.h"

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
    std::lock_guard<std::mutex> guard(m_uriLock);
    m_wstrStartURI = wstrStartURI;
}

std::wstring InvisibleMainDlg::GetStartURI() const
{
    std::lock_guard<std::mutex> guard(m_uriLock);
    return m_wstrStartURI;
}

bool InvisibleMainDlg::OnInitDialog()
{
    PH_TRACE(PaneHost, L"InvisibleMainDlg::OnInitDialog");
    os::ui::Dialog::OnInitDialog();

    // What the background window and its HTML dialog will be created with.
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_wstrStartURI", GetStartURI())
                                   << diag::Pair(L"m_wstrPageData", m_wstrPageData);

    // Missing keys read as 0, so they change nothing.
    DWORD dwAddStyles = 0;
    DWORD dwRemoveStyles = 0;
    if (m_jsonWindowCommand.HasMember(ID_DATA_UIFRMWRK_ADD_STYLES))
        dwAddStyles = m_jsonWindowCommand[ID_DATA_UIFRMWRK_ADD_STYLES].GetUInt();
    if (m_jsonWindowCommand.HasMember(ID_DATA_UIFRMWRK_REMOVE_STYLES))
        dwRemoveStyles = m_jsonWindowCommand[ID_DATA_UIFRMWRK_REMOVE_STYLES].GetUInt();
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"dwRemoveStyles", dwRemoveStyles)
                                   << diag::Pair(L"dwAddStyles", dwAddStyles);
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
    case WM_WINDOWPOSCHANGING:
        if (!m_bMayShow && lParam) {
            auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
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
    if (m_pScriptSource && m_pScriptSource->TakeNextScript(wstrScript))
        RunScript(wstrScript);
}

void InvisibleMainDlg::OnReNavigatePopup()
{
    PH_TRACE(PaneHost, L"InvisibleMainDlg::OnReNavigatePopup");
    // The background window that would navigate again is not built yet; the new URI is only recorded.
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_wstrStartURI", GetStartURI());
}

void InvisibleMainDlg::RunScript(const std::wstring& wstrScript)
{
    PH_LOG(PaneHost, diag::kTrace) << L"script: " << wstrScript;
}
