// InvisibleMainDlg: the top-level window each UI thread creates first for its HTML window: no visible surface,
// but the window the taskbar button, activation and closing belong to; scripts for the page and re-navigation
// requests are delivered through it.
#pragma once

#include "channel/JsonWrapper.h"
#include "os/ui/Dialog.h"
#include "windows/WebPageBkDlg.h"

#include <deque>
#include <mutex>
#include <string>

// The object is made with its UI thread object (on the thread manager's thread) and its window lives on the UI
// thread, which runs it modally. Everything but the start URI is set before the window exists and used only
// on the UI thread; the start URI is also written by other threads (re-navigation) and is guarded.
//
// Scripts reach the page through WM_NVWINDLG_EXECSCRIPT. The window does not keep a slot that other threads
// fill: each time the message arrives it asks its script source (the UI thread) for the next script, so a
// script is taken out of its queue only by the window that runs it, on the window's own thread. A message
// that arrives after the window has gone takes nothing, and a script never waits in a slot that a second one
// could overwrite.
//
// A script is offered to the window's HTML dialogs innermost popup first, and stops at the first page that
// reports it handled (its last result is 1). Scripts the window raises itself (the close command) wait in a
// queue of its own, filled and drained on its thread.
//
// A modal popup is a second object of this class made on the same thread, with no script source: its
// command and page data are set before it runs.
class InvisibleMainDlg : public os::ui::Dialog {
public:
    // Gives the window its scripts; called on the window's thread.
    class ScriptSource {
    public:
        // The next script to run, if any.
        virtual bool TakeNextScript(std::wstring& wstrScript) = 0;

    protected:
        ~ScriptSource() = default;
    };

    InvisibleMainDlg();
    ~InvisibleMainDlg() override;

    // Before the window is created.
    void SetScriptSource(ScriptSource* pSource) { m_pScriptSource = pSource; }
    void SetWindowCommand(const JsonWrapper& jsonWindowCommand);
    void SetPageData(const std::wstring& wstrPageData);
    const std::wstring& GetPageData() const { return m_wstrPageData; }
    CNvWinDlg& GetHtmlDialog() { return m_bkDlg.GetHtmlDialog(); }
    CWebPageBkDlg& GetBackgroundDialog() { return m_bkDlg; }

    // From any thread.
    void SetStartURI(const std::wstring& wstrStartURI);
    std::wstring GetStartURI() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool OnInitDialog() override;
    // Closing (WM_CLOSE or IDCANCEL) cancels the background window first, which closes any popup its page
    // opened before the page itself: a popup's modal loop runs inside this window's, so this window could
    // not end while one is open.
    void OnCancel() override;

private:
    void OnExecScript();
    void OnReNavigatePopup();
    void OnSysCommandClose();
    // Offers a script to the HTML dialogs, innermost popup first.
    void RunScript(const std::wstring& wstrScript);

    JsonWrapper m_jsonWindowCommand;
    std::deque<std::wstring> m_queOwnScripts;
    mutable std::mutex m_uriLock;
    std::wstring m_wstrStartURI;
    std::wstring m_wstrPageData;
    ScriptSource* m_pScriptSource = nullptr;
    CWebPageBkDlg m_bkDlg{&m_jsonWindowCommand};
    // Nothing shows the window until the page asks for a taskbar button or minimising (not built yet), so
    // the dialog manager's own attempt to show it is taken back.
    bool m_bMayShow = false;
};
