// NvUIThread: CNvUIThread, the abstract UI thread: one GUI thread that owns one top-level window of the user
// interface for its whole life, with its thread name and window context.
#pragma once

#include "os/ui/GuiThread.h"
#include "threads/NvWindowContext.h"

#include <string>

// The thread manager creates the object suspended, names it, gives it its window context and resumes it; name
// and context are set before the thread runs and only read afterwards. The three delivery operations are
// called from other threads (the manager thread, or the thread that pushed a command) while the window may
// still be starting up or already gone; they reach the window only by posting to it.
class CNvUIThread : public os::ui::GuiThread {
public:
    CNvUIThread() = default;
    ~CNvUIThread() override = default;

    // Makes the open window navigate to `wstrUrl`.
    virtual void ReNavigateURL(const std::wstring& wstrUrl) = 0;
    // Tells the window that a callback command waits for it in the thread manager's queue.
    virtual void NotifyQueueChanged() = 0;
    // Asks the window to close (WM_CLOSE).
    virtual void RequestClose() = 0;

    virtual void SetThreadName(const std::wstring& wstrThreadName) { m_wstrThreadName = wstrThreadName; }
    virtual std::wstring GetThreadName() const { return m_wstrThreadName; }
    virtual void SetWindowContext(const NvWindowContext& context) { m_windowContext.CopyFrom(context); }
    virtual const NvWindowContext& GetWindowContext() const { return m_windowContext; }

private:
    std::wstring m_wstrThreadName;
    NvWindowContext m_windowContext;
};
