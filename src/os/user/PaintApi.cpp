// The painting calls: invalid areas of windows, WM_PAINT, BeginPaint and EndPaint.

#include <algorithm>

#include "os/kernel/LastError.h"
#include "os/kernel/Thread.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::UserState;
using os::user::WindowRecord;
using namespace os::user::internal;

namespace {

bool IsEmpty(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

RECT Intersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

RECT Union(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool VisibleLocked(UserState& state, WindowRecord* window)
{
    for (; window; window = state.FindLocked(window->parent)) {
        if (!window->IsVisibleFlag())
            return false;
    }
    return true;
}

// Adds `rect` (client coordinates; null for the whole client area) to what the window must paint, or takes
// it away. The update area is kept as its bounding rectangle.
BOOL ChangeUpdate(HWND hwnd, const RECT* rect, bool invalidate, bool erase)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SIZE client = ClientSizeLocked(*window);
    RECT whole{0, 0, client.cx, client.cy};
    RECT area = rect ? Intersect(*rect, whole) : whole;
    if (invalidate) {
        if (IsEmpty(area))
            return TRUE;
        window->updateRect = window->hasUpdate ? Union(window->updateRect, area) : area;
        window->hasUpdate = true;
        window->updateErase = window->updateErase || erase;
    } else if (window->hasUpdate) {
        // Validating the part that covers the whole update area empties it; a smaller part leaves the
        // bounding rectangle as it is.
        RECT covered = Intersect(window->updateRect, area);
        if (!IsEmpty(covered) && covered.left == window->updateRect.left && covered.top == window->updateRect.top &&
            covered.right == window->updateRect.right && covered.bottom == window->updateRect.bottom) {
            window->hasUpdate = false;
            window->updateRect = RECT{};
            window->updateErase = false;
        }
    }
    window->queue->SetNeedsPaint(hwnd, window->hasUpdate && VisibleLocked(state, window));
    return TRUE;
}

} // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    return ChangeUpdate(hwnd, rect, true, erase != FALSE);
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    return ChangeUpdate(hwnd, rect, false, false);
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rect)
        *rect = window->hasUpdate ? window->updateRect : RECT{};
    return window->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (!window->hasUpdate || !VisibleLocked(state, window))
            return TRUE;
    }
    // WM_PAINT goes straight to the window procedure, past the queue.
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    bool erase = false;
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window || window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (window->hasUpdate)
            paint->rcPaint = window->updateRect;
        erase = window->updateErase;
        window->hasUpdate = false;
        window->updateRect = RECT{};
        window->updateErase = false;
        window->queue->SetNeedsPaint(hwnd, false);
    }
    // The device context stands for the window's surface; the drawing calls that use it belong to gdi.
    paint->hdc = reinterpret_cast<HDC>(hwnd);
    if (erase)
        paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint)
{
    return paint ? TRUE : FALSE;
}
