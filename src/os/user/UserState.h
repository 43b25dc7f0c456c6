// UserState: the window system's process-wide tables (windows, classes, thread queues, z-order, foreground,
// display) and the one lock that guards them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/user/Display.h"
#include "os/user/MenuRecord.h"
#include "os/user/ThreadQueue.h"
#include "os/user/WindowClassRecord.h"
#include "os/user/WindowRecord.h"

namespace os::user {

// Process-wide because windows, classes and the foreground are process-wide in the system this stands in
// for. Lock order: `mutex` before any ThreadQueue's own mutex. Nothing that can run a window procedure or
// wait is called with `mutex` held. The object is never destroyed, so threads still running while the
// process exits find it intact.
class UserState {
public:
    static UserState& Instance();

    // The calling thread's queue, created on first use; null once the thread has started ending.
    static std::shared_ptr<ThreadQueue> CurrentQueue();
    // The calling thread's queue if it has one (without creating it).
    static std::shared_ptr<ThreadQueue> CurrentQueueIfAny();
    // The desktop window: a fixed handle standing for the whole screen, owned by no thread.
    static HWND DesktopHandle();

    std::mutex mutex;

    // All guarded by `mutex`.
    std::unordered_map<HWND, std::shared_ptr<WindowRecord>> windows;
    std::vector<HWND> topLevelOrder; // z-order of top-level windows, topmost first
    std::map<std::wstring, std::shared_ptr<WindowClassRecord>> classes; // by upper-case name
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    std::unordered_map<HMENU, std::shared_ptr<MenuRecord>> menus;
    HWND foreground = nullptr;
    DisplayMode display;
    UINT foregroundLockTimeout = 200000;
    // The system's input state: the cursor, the mouse buttons and keys held down, and the hook that says
    // whether a layered window's pixel lets the mouse through.
    POINT cursor{0, 0};
    bool buttonDown[2] = {false, false};
    bool keyDown[256] = {};
    std::function<bool(HWND, POINT)> transparentPixel;

    WindowRecord* FindLocked(HWND hwnd) const;
    std::shared_ptr<WindowClassRecord> FindClassLocked(LPCWSTR name) const;
    HWND NewHandleLocked() { return reinterpret_cast<HWND>(m_nextHandle += 4); }
    HMENU NewMenuHandleLocked() { return reinterpret_cast<HMENU>(m_nextHandle += 4); }
    ATOM NewAtomLocked() { return m_nextAtom++; }
    std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);
    // Takes a window out of every table and relation; its handle is dead from here on.
    void UnlinkLocked(HWND hwnd);

private:
    UserState();
    friend struct QueueHolder;
    void ThreadEnding(const std::shared_ptr<ThreadQueue>& queue);

    std::uintptr_t m_nextHandle = 0x20000;
    ATOM m_nextAtom = 0xC000;
};

} // namespace os::user
