// Window: the framework's window object, a C++ object bound to one window handle for the handle's life,
// whose messages arrive at a virtual WindowProc.
#pragma once

#include <atomic>
#include <string>

#include "os/user/WinUser.h"

namespace os::ui {

// Created and destroyed on the thread that creates its window (the window system runs a window's messages
// on that thread only). The handle is bound from the window's first message (WM_NCCREATE) to its last
// (WM_NCDESTROY); Handle() may be read from any thread, for instance to post to the window. Destroying the
// object destroys a window still open. When the window is its thread's main window, its end clears the
// thread's main window and asks the thread's loop to quit.
class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return m_hwnd.load(); }
    // The object bound to a window handle of this process; null for windows not made by the framework.
    static Window* FromHandle(HWND hwnd);

    // Creates the window with the framework's window class; `parent` is the parent of a WS_CHILD window and
    // the owner of any other. False (last error set) when the window system refuses, or when the object
    // already has a window.
    bool CreateEx(DWORD exStyle, const std::wstring& title, DWORD style, const RECT& rect, HWND parent,
                  UINT_PTR childId = 0);
    bool Destroy();

    // Changes the style or extended style: removes `remove`, then adds `add`. With non-zero `swpFlags` the
    // window is also repositioned in place with those flags (SWP_FRAMECHANGED, say). True when the style
    // changed.
    bool ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    bool ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    // Centres the window on `alternate` (the desktop window: the work area); without one on its owner (its
    // parent for a child) while that is visible and not minimised, else on the work area. A top-level
    // window is kept inside the work area.
    void CenterWindow(HWND alternate = nullptr);
    std::wstring Text() const;

    // The window's procedure as the framework runs it; a derived class handles what it needs and passes
    // everything else on to its base class.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Offered every message the thread's loop takes for this window or its descendants before it is
    // translated and dispatched; true means handled (not dispatched).
    virtual bool PreTranslateMessage(MSG& msg);

protected:
    // What the window system does with a message (DefWindowProcW).
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window's last message, when the handle is no longer bound; the object may delete
    // itself here.
    virtual void PostNcDestroy() {}

private:
    static LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Bind(HWND hwnd);
    void Unbind();

    std::atomic<HWND> m_hwnd{nullptr};
};

} // namespace os::ui
