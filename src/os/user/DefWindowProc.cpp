// DefWindowProcW: what a window does with a message its own procedure leaves to the system.

#include <algorithm>
#include <cwchar>

#include "os/kernel/LastError.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::UserState;
using os::user::WindowRecord;
using namespace os::user::internal;

namespace {

// A null text is stored as an empty string. An unknown window returns FALSE and stores nothing.
LRESULT SetText(HWND hwnd, LPCWSTR text)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return FALSE;
    window->text = text ? text : L"";
    return TRUE;
}

// capacity counts the terminator: at most capacity - 1 characters are copied and the buffer is
// always terminated. Worked case: text "Hello" with capacity 4 gives "Hel" and returns 3. A null
// buffer or zero capacity writes nothing and returns 0, and an unknown window gets an empty
// string.
LRESULT GetText(HWND hwnd, WPARAM capacity, LPWSTR buffer)
{
    if (!buffer || capacity == 0)
        return 0;
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        buffer[0] = L'\0';
        return 0;
    }
    std::size_t count = std::min<std::size_t>(window->text.size(), capacity - 1);
    std::wmemcpy(buffer, window->text.data(), count);
    buffer[count] = L'\0';
    return static_cast<LRESULT>(count);
}

LRESULT TextLength(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    // The length excludes the terminator; an unknown window reports 0.
    return window ? static_cast<LRESULT>(window->text.size()) : 0;
}

// ICON_BIG picks the big slot and any other kind picks the small one. Returns the slot's previous
// icon; with store false it only reads, which is how WM_GETICON uses it.
LRESULT SwapIcon(HWND hwnd, WPARAM kind, HICON icon, bool store)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return 0;
    HICON& slot = kind == ICON_BIG ? window->bigIcon : window->smallIcon;
    HICON old = slot;
    if (store)
        slot = icon;
    return reinterpret_cast<LRESULT>(old);
}

// For windows with a sizing frame or an overlapped window, the new size is held within the tracking limits
// the window reports through WM_GETMINMAXINFO.
void ApplyTrackingLimits(HWND hwnd, WINDOWPOS* pos)
{
    // A move without a size change keeps its size untouched, and so does a minimised or maximised
    // window.
    if (!pos || (pos->flags & SWP_NOSIZE))
        return;
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    if (style & (WS_MINIMIZE | WS_MAXIMIZE))
        return;
    // Popups and children without a sizing frame are left alone; overlapped windows are limited
    // even without one.
    if (!(style & WS_THICKFRAME) && (style & (WS_POPUP | WS_CHILD)))
        return;
    // Defaults come from the system metrics, and the window may change them in its
    // WM_GETMINMAXINFO handler.
    MINMAXINFO info{};
    info.ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    CallProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The upper bound is never below the lower one, since std::clamp needs lo <= hi, so a reported
    // maximum under the minimum pins the size to the minimum. Worked case: a 1024-pixel-wide
    // display gives a maximum track width of 1036. A requested width of 50 becomes 136 and 2000
    // becomes 1036.
    pos->cx = std::clamp<int>(pos->cx, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    pos->cy = std::clamp<int>(pos->cy, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
}

void ReportPositionChange(HWND hwnd, const WINDOWPOS* pos)
{
    if (!pos)
        return;
    UserState& state = UserState::Instance();
    WPARAM kind = SIZE_RESTORED;
    LPARAM origin = 0;
    LPARAM size = 0;
    {
        // Values are read under the lock and the messages are sent after it is released, so the
        // handlers can call back into the window functions.
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window)
            return;
        if (window->IsIconicFlag())
            kind = SIZE_MINIMIZED;
        else if (window->IsZoomedFlag())
            kind = SIZE_MAXIMIZED;
        // WM_MOVE carries the client area's origin: the screen position of a top-level window, the position
        // in the parent's client area of a child.
        origin = MAKELPARAM(window->rect.left, window->rect.top);
        SIZE client = ClientSizeLocked(*window);
        size = MAKELPARAM(client.cx, client.cy);
    }
    if (!(pos->flags & SWP_NOCLIENTMOVE))
        CallProc(hwnd, WM_MOVE, 0, origin);
    if (!(pos->flags & SWP_NOCLIENTSIZE))
        CallProc(hwnd, WM_SIZE, kind, size);
}

// An owned window hides while its owner is minimised and comes back when the owner is restored.
void FollowOwner(HWND hwnd, WPARAM show, LPARAM status)
{
    UserState& state = UserState::Instance();
    bool hide = false;
    bool reshow = false;
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        // Only top-level windows with an owner follow their owner.
        if (!window || window->parent || !window->owner)
            return;
        if (!show && status == SW_PARENTCLOSING && window->IsVisibleFlag()) {
            // hiddenByOwner marks windows hidden this way, so restoring the owner brings back only
            // those, not windows that their own code hid.
            window->hiddenByOwner = true;
            hide = true;
        } else if (show && status == SW_PARENTOPENING && window->hiddenByOwner && !window->IsVisibleFlag()) {
            window->hiddenByOwner = false;
            reshow = true;
        }
    }
    // Shows or hides in place, without moving, resizing, reordering or activating.
    constexpr UINT kInPlace = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (hide)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kInPlace | SWP_HIDEWINDOW);
    if (reshow)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kInPlace | SWP_SHOWWINDOW);
}

// Reports only client or nowhere, judged by the window rectangle with the right and bottom edges
// exclusive. This default therefore never reports a caption or a border.
LRESULT HitTest(HWND hwnd, LPARAM lParam)
{
    RECT rect{};
    if (!GetWindowRect(hwnd, &rect))
        return HTNOWHERE;
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom ? HTCLIENT : HTNOWHERE;
}

LRESULT SystemCommand(HWND hwnd, WPARAM command, LPARAM where)
{
    // The low four bits are masked off for the match because they carry extra data, such as the
    // WMSZ edge added in WM_NCLBUTTONDOWN. RunSizeMoveLoop still gets the whole command.
    switch (command & 0xFFF0) {
    case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
    case SC_MOVE:
    case SC_SIZE: RunSizeMoveLoop(hwnd, command, where); return 0;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
    default: return 0;
    }
}

} // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
            SetText(hwnd, create->lpszName);
        return TRUE;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // A child that does not use the wheel passes it to its parent.
    case WM_MOUSEWHEEL:
        if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && GetParent(hwnd))
            return SendMessageW(GetParent(hwnd), message, wParam, lParam);
        return 0;
    case WM_SETTEXT: return SetText(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT: return GetText(hwnd, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH: return TextLength(hwnd);
    case WM_SETICON: return SwapIcon(hwnd, wParam, reinterpret_cast<HICON>(lParam), true);
    case WM_GETICON: return SwapIcon(hwnd, wParam == ICON_SMALL2 ? ICON_SMALL : wParam, nullptr, false);
    case WM_WINDOWPOSCHANGING: ApplyTrackingLimits(hwnd, reinterpret_cast<WINDOWPOS*>(lParam)); return 0;
    case WM_WINDOWPOSCHANGED: ReportPositionChange(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam)); return 0;
    case WM_SHOWWINDOW:
        // lParam 0 means the window's own show or hide rather than an owner's, which needs nothing
        // here.
        if (lParam != 0)
            FollowOwner(hwnd, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        // The window that becomes active takes the focus, unless it is minimised.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0)
            SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_NCHITTEST: return HitTest(hwnd, lParam);
    case WM_SYSCOMMAND: return SystemCommand(hwnd, wParam, lParam);
    // The hit-test border codes and the WMSZ edges run in the same order. Subtracting HTLEFT and
    // adding WMSZ_LEFT turns HTTOP into WMSZ_TOP and HTBOTTOMRIGHT into WMSZ_BOTTOMRIGHT.
    case WM_NCLBUTTONDOWN:
        // A press on the caption moves the window, on a border sizes it from that edge.
        if (wParam == HTCAPTION)
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (static_cast<int>(wParam) >= HTLEFT && static_cast<int>(wParam) <= HTBOTTOMRIGHT)
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE | (wParam - HTLEFT + WMSZ_LEFT), lParam);
        return 0;
    // Bit 29 of lParam is the context code, set when Alt is held down.
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the window's top-level window to close.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION: return TRUE;
    default: return 0;
    }
}
