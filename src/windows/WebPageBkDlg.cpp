/*
 * Provides a borderless popup frame that owns the HTML dialog and keeps it laid over its own
 * screen rectangle. OnInitDialog gives the HTML dialog its start URI, creates it, sizes it to the
 * frame, centers the frame if the window command asks, then shows the frame. From then on
 * WindowProc makes the HTML dialog follow every move and resize and passes show and activation
 * changes on to it. It also hands Alt+F4 to the parent and reloads the start URI when
 * WM_NVWINDLG_RENAVIGATE arrives.
 */
#include "windows/WebPageBkDlg.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "windows/NvWindowMessages.h"

using diag::module::PaneHost;

namespace {

// Dialog template 129: a borderless popup.
os::ui::DialogTemplate BackgroundTemplate()
{
    os::ui::DialogTemplate dialogTemplate;
    dialogTemplate.style = WS_POPUP;
    // The template's default size is what the HTML dialog copies in OnInitDialog when nothing else
    // has resized the frame.
    dialogTemplate.rect = RECT{0, 0, CWebPageBkDlg::kDefaultWidth, CWebPageBkDlg::kDefaultHeight};
    return dialogTemplate;
}

} // namespace

CWebPageBkDlg::CWebPageBkDlg(JsonWrapper* pWindowCommand)
    : os::ui::Dialog(BackgroundTemplate()), m_pWindowCommand(pWindowCommand), m_htmDlg(pWindowCommand)
{
}

CWebPageBkDlg::~CWebPageBkDlg() = default;

bool CWebPageBkDlg::OnInitDialog()
{
    PH_TRACE(PaneHost, L"CWebPageBkDlg::OnInitDialog");
    os::ui::Dialog::OnInitDialog();

    // The URI is set before Create so that the dialog's first navigation already uses the start
    // URI.
    m_htmDlg.SetURI(m_wstrStartURI);
    if (!m_htmDlg.Create(Handle()))
        PH_LOG(PaneHost, diag::kError) << L"m_htmDlg.Create GetLastError=" << GetLastError();
    RECT rect{};
    GetWindowRect(Handle(), &rect);
    SetWindowPos(m_htmDlg.Handle(), nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    std::wstring wstrPosition;
    if (m_pWindowCommand && m_pWindowCommand->HasMember(ID_DATA_UIFRMWRK_POSITION))
        wstrPosition = (*m_pWindowCommand)[ID_DATA_UIFRMWRK_POSITION].GetString();
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"wstrPosition.c_str()", wstrPosition);
    // Only an exact match with the center value moves the frame. Any other position, or none,
    // leaves the template's placement.
    if (wstrPosition == ID_VALUE_UIFRMWRK_CENTER)
        CenterWindow(GetDesktopWindow());

    // The frame shows itself, and with it the HTML dialog.
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    return true;
}

void CWebPageBkDlg::Redraw(bool)
{
    // No background picture is drawn yet.
}

void CWebPageBkDlg::FollowWithDialog(UINT flags)
{
    if (!IsWindow(m_htmDlg.Handle())) {
        PH_LOG(PaneHost, diag::kTrace) << L"m_htmDlg is not a valid window.";
        return;
    }
    RECT rect{};
    GetWindowRect(Handle(), &rect);
    SetWindowPos(m_htmDlg.Handle(), nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWebPageBkDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOVE:
        // A move copies only the position (SWP_NOSIZE), and a resize below copies only the size
        // (SWP_NOMOVE).
        FollowWithDialog(SWP_NOSIZE);
        break;
    case WM_SIZE:
        FollowWithDialog(SWP_NOMOVE);
        break;
    case WM_SHOWWINDOW:
        if (IsWindow(m_htmDlg.Handle())) {
            ShowWindow(m_htmDlg.Handle(), wParam ? SW_SHOWNOACTIVATE : SW_HIDE);
            PostMessageW(m_htmDlg.Handle(), WM_ACTIVATE, wParam ? WA_ACTIVE : WA_INACTIVE, 0);
        }
        break;
    case WM_ACTIVATE: {
        LRESULT result = os::ui::Dialog::WindowProc(message, wParam, lParam);
        // The state is forwarded only when lParam, the window on the other side of the activation
        // change, is null. Only the low word of wParam is passed on.
        if (!lParam && IsWindow(m_htmDlg.Handle()))
            PostMessageW(m_htmDlg.Handle(), WM_ACTIVATE, wParam & 0xFFFF, 0);
        return result;
    }
    case WM_NCHITTEST:
        // Every point of the frame reports itself as caption, so a press anywhere on it drags the
        // window.
        return HTCAPTION;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PH_LOG(PaneHost, diag::kTrace) << L"ALT + F4 in CWebPageBkDlg";
            // Alt+F4 is redirected to the parent as SC_CLOSE, and returning 0 keeps the frame from
            // closing itself.
            PostMessageW(GetParent(Handle()), WM_SYSCOMMAND, SC_CLOSE, lParam);
            return 0;
        }
        if ((wParam & 0xFFF0) == SC_SIZE) {
            // The counter stays raised for as long as the default handling of the system size
            // command runs.
            ++m_nSystemSizeDepth;
            LRESULT result = os::ui::Dialog::WindowProc(message, wParam, lParam);
            --m_nSystemSizeDepth;
            return result;
        }
        break;
    case WM_NVWINDLG_RENAVIGATE:
        OnReNavigatePopup();
        return 0;
    default:
        break;
    }
    return os::ui::Dialog::WindowProc(message, wParam, lParam);
}

void CWebPageBkDlg::OnReNavigatePopup()
{
    PH_TRACE(PaneHost, L"CWebPageBkDlg::OnReNavigatePopup");
    m_htmDlg.SetURI(m_wstrStartURI);
    m_htmDlg.ReNavigate();
}

void CWebPageBkDlg::OnCancel()
{
    PH_TRACE(PaneHost, L"CWebPageBkDlg::OnCancel");
    // The frame is hidden first, then the HTML dialog gets IDCANCEL synchronously, and only after
    // that is the frame's own cancel run.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, kSwpHideInPlace);
    if (IsWindow(m_htmDlg.Handle()))
        SendMessageW(m_htmDlg.Handle(), WM_COMMAND, IDCANCEL, 0);
    os::ui::Dialog::OnCancel();
}
