#include "os/ui/Dialog.h"

#include "os/kernel/LastError.h"
#include "os/ui/GuiThread.h"

namespace os::ui {

Dialog::Dialog(DialogTemplate dialogTemplate) : m_template(std::move(dialogTemplate)) {}

Dialog::~Dialog()
{
    // The window goes while this object is still a Dialog, so its last messages see a dialog.
    Destroy();
}

HWND Dialog::ModalOwner(HWND parent) const
{
    if (parent)
        return IsWindow(parent) ? parent : nullptr;
    GuiThread* thread = GuiThread::Current();
    HWND main = thread ? thread->MainWindowHandle() : nullptr;
    if (!main)
        return nullptr;
    // The popup most recently active in the main window's chain, or the main window itself.
    return GetLastActivePopup(main);
}

bool Dialog::CreateDialogWindow(HWND parent)
{
    // The window appears only after OnInitDialog, however the template's style reads.
    if (!CreateEx(m_template.exStyle, m_template.title, m_template.style & ~WS_VISIBLE, m_template.rect, parent))
        return false;
    bool focus = SendMessageW(Handle(), WM_INITDIALOG, 0, 0) != 0;
    if (focus && IsWindowVisible(Handle()))
        SetFocus(Handle());
    return Handle() != nullptr;
}

bool Dialog::Create(HWND parent)
{
    if (!CreateDialogWindow(parent))
        return false;
    if (m_template.style & WS_VISIBLE)
        ShowWindow(Handle(), SW_SHOWNORMAL);
    return true;
}

INT_PTR Dialog::DoModal(HWND parent)
{
    if (m_inModalLoop || Handle()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    HWND owner = ModalOwner(parent);
    const bool enableOwner = owner && IsWindowEnabled(owner);
    if (enableOwner)
        EnableWindow(owner, FALSE);

    m_result = -1;
    m_inModalLoop = true;
    m_continueModal = true;
    if (CreateDialogWindow(owner)) {
        HWND hwnd = Handle();
        GuiThread* thread = GuiThread::Current();
        bool shown = false;
        // The loop checks its window after every retrieval, and waits for new input only when nothing is
        // left to take; the wait also ends when a window of the thread is destroyed, so a dialog destroyed
        // by a sent message or a descriptor callback ends the loop at once.
        while (m_continueModal && IsWindow(hwnd)) {
            MSG msg{};
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The dialog shows itself once everything queued while it was being made has been handled.
                if (!shown) {
                    shown = true;
                    if (!IsWindowVisible(hwnd))
                        ShowWindow(hwnd, SW_SHOWNORMAL);
                    continue;
                }
                WaitMessage();
                continue;
            }
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                m_result = -1;
                break;
            }
            bool handled = thread ? thread->PreTranslate(msg) : GuiThread::WalkPreTranslateTree(nullptr, msg);
            if (!handled) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    m_inModalLoop = false;
    m_continueModal = false;

    // The owner is enabled before the dialog hides, so that activation can go back to it.
    if (enableOwner)
        EnableWindow(owner, TRUE);
    if (HWND hwnd = Handle()) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        if (owner && GetActiveWindow() == nullptr)
            SetActiveWindow(GetAncestor(owner, GA_ROOT));
        Destroy();
    }
    return m_result;
}

void Dialog::EndDialog(INT_PTR result)
{
    m_result = result;
    HWND hwnd = Handle();
    if (!m_inModalLoop) {
        if (hwnd)
            ShowWindow(hwnd, SW_HIDE);
        return;
    }
    m_continueModal = false;
    // Wakes the loop when the dialog is ended from inside a message sent by another thread.
    if (hwnd)
        PostMessageW(hwnd, WM_NULL, 0, 0);
}

bool Dialog::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return true;
    case IDCANCEL: OnCancel(); return true;
    default: return false;
    }
}

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_CLOSE:
        // A dialog is cancelled, not destroyed, when asked to close.
        OnCommand(MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    default: break;
    }
    return Window::WindowProc(message, wParam, lParam);
}

bool Dialog::PreTranslateMessage(MSG& msg)
{
    if (msg.message != WM_KEYDOWN)
        return false;
    HWND hwnd = Handle();
    if (msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd))
        return false;
    if (msg.wParam == VK_ESCAPE) {
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return true;
    }
    if (msg.wParam == VK_RETURN) {
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        return true;
    }
    return false;
}

} // namespace os::ui
