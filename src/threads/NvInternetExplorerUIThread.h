// NvInternetExplorerUIThread: CNvInternetExplorerUIThread, the UI thread of one HTML window: it runs the
// window's invisible main window modally until the window closes, and delivers window commands to it.
#pragma once

#include "threads/NvUIThread.h"
#include "windows/InvisibleMainDlg.h"

#include <atomic>
#include <string>

// The whole window tree of the thread lives inside the object: its invisible main window is a member, made
// with the object. The object does not delete itself when its thread ends; the thread manager destroys it.
//
// Callback commands: NotifyQueueChanged (on the manager thread) only rings the window: it posts one
// WM_NVWINDLG_EXECSCRIPT unless one is already on its way. The window, on its own thread, then takes the oldest
// queued command from the thread manager (TakeNextScript) and runs it as a CV_NAVIGATE page event. A command
// therefore leaves the manager's queue only when the window that runs it takes it: should the window close
// first, the command stays queued and the manager deals with it as with any command its thread did not take
// (dropped when droppable, else the window is opened again for it). Nothing is lost and nothing runs twice,
// whatever the timing.
class CNvInternetExplorerUIThread : public CNvUIThread, private InvisibleMainDlg::ScriptSource {
public:
    CNvInternetExplorerUIThread();
    ~CNvInternetExplorerUIThread() override;

    void ReNavigateURL(const std::wstring& wstrUrl) override;
    void NotifyQueueChanged() override;
    void RequestClose() override;
    void SetWindowContext(const NvWindowContext& context) override;

protected:
    // Runs the invisible main window modally; always false, so the thread ends when the window has closed.
    bool InitInstance() override;

private:
    bool TakeNextScript(std::wstring& wstrScript) override;

    InvisibleMainDlg m_mainDlg;
    // Set while a WM_NVWINDLG_EXECSCRIPT is on its way to the window and it has not started taking a command.
    std::atomic<bool> m_bExecScriptPosted{false};
};
