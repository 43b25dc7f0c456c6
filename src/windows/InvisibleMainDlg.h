// InvisibleMainDlg: the top-level window each UI thread creates first for its HTML window: no visible surface,
// but the window the taskbar button, activation and closing belong to; scripts for the page and re-navigation
// requests are delivered through it.
#pragma once

#include "channel/JsonWrapper.h"
#include "os/ui/Dialog.h"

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
// Until pages exist (the background window and the HTML dialog come later) running a script records it in the
// debug log as a level-2 record "script: " followed by the script text; no page runs it yet.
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
    void SetPageData(const std::wstring& wstrPageData) { m_wstrPageData = wstrPageData; }
    const std::wstring& GetPageData() const { return m_wstrPageData; }

    // From any thread.
    void SetStartURI(const std::wstring& wstrStartURI);
    std::wstring GetStartURI() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool OnInitDialog() override;

private:
    void OnExecScript();
    void OnReNavigatePopup();
    void RunScript(const std::wstring& wstrScript);

    JsonWrapper m_jsonWindowCommand;
    mutable std::mutex m_uriLock;
    std::wstring m_wstrStartURI;
    std::wstring m_wstrPageData;
    ScriptSource* m_pScriptSource = nullptr;
    // Nothing shows the window until the page asks for a taskbar button or minimising (not built yet), so
    // the dialog manager's own attempt to show it is taken back.
    bool m_bMayShow = false;
};
