// WindowRecord: the window system's internal state of one window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/user/UserConstants.h"
#include "os/user/UserTypes.h"

namespace os::user {

class ThreadQueue;
struct WindowClassRecord;

// One per window, from CreateWindowExW until its WM_NCDESTROY has been handled. Every field is guarded by
// the window system's lock; window procedures are never called with the lock held. `threadId` and `queue`
// never change: a window belongs to the thread that created it.
struct WindowRecord {
    enum class Phase { Creating, Alive, Destroying };

    HWND hwnd = nullptr;
    std::shared_ptr<WindowClassRecord> windowClass;
    std::shared_ptr<ThreadQueue> queue;
    DWORD threadId = 0;
    Phase phase = Phase::Creating;

    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<std::uint8_t> extraBytes;
    std::wstring text;

    HWND parent = nullptr;              // for child windows
    HWND owner = nullptr;               // for top-level windows
    std::vector<HWND> children;         // in z-order, topmost first
    RECT rect{};                        // top-level: screen; child: parent's client coordinates
    RECT normalRect{};                  // the rectangle to restore while minimised or maximised
    HWND lastActivePopup = nullptr;     // kept on the root owner of an owner chain
    bool hiddenByOwner = false;         // hidden because its owner was minimised
    bool restoreToMaximized = false;    // minimised from the maximised state
    bool sizeStateChanged = false;      // minimised, maximised or restored since the last WM_SIZE
    bool messageOnly = false;           // created under HWND_MESSAGE: never shown, listed or activated

    bool hasUpdate = false;             // part of the client area needs painting
    RECT updateRect{};                  // the bounding rectangle of what needs painting (client coordinates)
    bool updateErase = false;           // the background is to be erased first
    int flashCount = 0;                 // FlashWindow calls (a click on a window disabled by a modal popup)

    bool layeredAttributesSet = false;
    COLORREF layeredKey = 0;
    BYTE layeredAlpha = 0;
    DWORD layeredFlags = 0;

    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HMENU systemMenu = nullptr;         // made on the first GetSystemMenu

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    bool IsVisibleFlag() const { return (style & WS_VISIBLE) != 0; }
    bool IsIconicFlag() const { return (style & WS_MINIMIZE) != 0; }
    bool IsZoomedFlag() const { return (style & WS_MAXIMIZE) != 0; }
};

} // namespace os::user
