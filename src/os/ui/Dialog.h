// Dialog: the framework's dialog window, run modally (DoModal, a nested message loop until EndDialog) or
// modeless (Create), described by a DialogTemplate.
#pragma once

#include <string>

#include "os/ui/Window.h"

namespace os::ui {

// What a dialog window is made from: styles, position and size in pixels, title.
struct DialogTemplate {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    DWORD exStyle = 0;
    RECT rect{0, 0, 0, 0};
    std::wstring title;
};

// A dialog receives WM_INITDIALOG (OnInitDialog) once its window exists. WM_COMMAND with IDOK or IDCANCEL
// runs OnOK or OnCancel, which end the dialog; WM_CLOSE cancels. Escape and Enter pressed in the dialog (or
// a child of it) mean IDCANCEL and IDOK.
//
// DoModal runs on the dialog's own thread. Its owner is the parent given, else the last active popup of the
// thread's main window; the owner is disabled while the dialog runs and enabled again before the dialog
// window goes. The loop takes every message of the thread, waiting in the window system's single wait
// (messages sent from other threads, timers and registered descriptors are served meanwhile), so modal
// loops nest: a dialog opened from a dialog runs its own loop inside the first one's. WM_QUIT ends every
// modal loop it passes through (each gives -1) and reaches the thread's own loop.
class Dialog : public Window {
public:
    explicit Dialog(DialogTemplate dialogTemplate = {});
    ~Dialog() override;

    const DialogTemplate& Template() const { return m_template; }
    void SetTemplate(const DialogTemplate& dialogTemplate) { m_template = dialogTemplate; }

    // The result given to EndDialog; -1 when the window could not be made or WM_QUIT ended the loop.
    INT_PTR DoModal(HWND parent = nullptr);
    // Makes the dialog modeless, with `parent` as parent (WS_CHILD) or owner; shown when the template has
    // WS_VISIBLE.
    bool Create(HWND parent = nullptr);
    // On the dialog's thread: ends a modal dialog's loop with `result`; a modeless dialog is hidden and
    // keeps its window. Other threads end a dialog by posting it WM_CLOSE or WM_COMMAND.
    void EndDialog(INT_PTR result);
    bool InModalLoop() const { return m_inModalLoop; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG& msg) override;

protected:
    // Once the window exists, before it is shown. True lets the framework give the dialog the focus.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // WM_COMMAND; true when handled.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);

private:
    bool CreateDialogWindow(HWND parent);
    HWND ModalOwner(HWND parent) const;

    DialogTemplate m_template;
    bool m_inModalLoop = false;
    bool m_continueModal = false;
    INT_PTR m_result = 0;
};

} // namespace os::ui
