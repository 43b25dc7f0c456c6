// The modal move and size loop that a press on a caption or a border (or SC_MOVE / SC_SIZE) enters.

#include <algorithm>

#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

namespace {

bool IsMouse(UINT message)
{
    // Both the client and the non-client mouse ranges count, because the loop may be entered from
    // a press on the caption or on a border.
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

bool IsButtonUp(UINT message)
{
    // Only a left-button release ends the loop.
    return message == WM_LBUTTONUP || message == WM_NCLBUTTONUP;
}

// The rectangle of a window being sized by `edge` (a WMSZ_* code) with the cursor moved by (dx, dy), held to
// the tracking limits.
RECT SizedRect(const RECT& start, WPARAM edge, int dx, int dy, const MINMAXINFO& limits)
{
    RECT rect = start;
    // A corner code sets two flags and a side code sets one. An edge whose flag is unset keeps its
    // starting coordinate.
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    const int minWidth = limits.ptMinTrackSize.x;
    // The maximum is raised to the minimum when it is smaller, so each clamp's low bound never
    // exceeds its high bound. For example, with a left edge, left 100 and right 500, limits 200 to
    // 300, and dx of -250, the candidate -150 is clamped to [200, 300], giving 200 and a width of
    // 300.
    const int maxWidth = std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
    const int minHeight = limits.ptMinTrackSize.y;
    const int maxHeight = std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
    if (left)
        rect.left = std::clamp<LONG>(start.left + dx, start.right - maxWidth, start.right - minWidth);
    if (right)
        rect.right = std::clamp<LONG>(start.right + dx, start.left + minWidth, start.left + maxWidth);
    if (top)
        rect.top = std::clamp<LONG>(start.top + dy, start.bottom - maxHeight, start.bottom - minHeight);
    if (bottom)
        rect.bottom = std::clamp<LONG>(start.bottom + dy, start.top + minHeight, start.top + maxHeight);
    return rect;
}

} // namespace

namespace os::user::internal {

void RunSizeMoveLoop(HWND hwnd, WPARAM command, LPARAM where)
{
    // Only SC_SIZE sizes; any other command moves the window. For SC_SIZE, the low nibble must be
    // a WMSZ code, or the function returns before taking the capture.
    const bool sizing = (command & 0xFFF0) == SC_SIZE;
    const WPARAM edge = command & 0x000F;
    if (sizing && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT))
        return;
    RECT start{};
    POINT anchor{};
    if (!GetWindowRect(hwnd, &start) || !GetCursorPos(&anchor))
        return;
    // Entered by a press of the mouse, the loop starts from where the press was.
    if (where != 0)
        anchor = POINT{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    MINMAXINFO limits{};
    // Starts from the system metrics. The window can adjust the limits through WM_GETMINMAXINFO,
    // but only when sizing.
    limits.ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    limits.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    limits.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    if (sizing)
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));

    // Taking the capture and sending WM_ENTERSIZEMOVE before the loop is matched by ReleaseCapture
    // and WM_EXITSIZEMOVE after it.
    SetCapture(hwnd);
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    bool cancel = false;
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        // Checked before every message, so a window that loses the capture or is destroyed cancels
        // the loop.
        if (GetCapture() != hwnd || !IsWindow(hwnd)) {
            cancel = true; // the capture went elsewhere
            break;
        }
        MSG msg{};
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Blocks until the queue has input, then tries again.
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The WM_QUIT taken out here is posted again at the end, so the caller's message loop
            // still sees it.
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            cancel = true;
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            cancel = true;
            break;
        }
        // Enter ends the loop and keeps the rectangle the window has now.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN)
            break;
        if (!IsMouse(msg.message)) {
            // Other messages are dispatched, so windows keep painting and processing while the
            // loop runs.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        // Every mouse message carries the cursor's screen position; the loop follows it.
        const int dx = msg.pt.x - anchor.x;
        const int dy = msg.pt.y - anchor.y;
        RECT rect = sizing ? SizedRect(start, edge, dx, dy, limits)
                           : RECT{start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
        // The handler of WM_SIZING or WM_MOVING may change `rect` before it is applied.
        SendMessageW(hwnd, sizing ? WM_SIZING : WM_MOVING, sizing ? edge : 0, reinterpret_cast<LPARAM>(&rect));
        // When moving, SWP_NOSIZE keeps the size and changes only the position.
        SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (sizing ? 0 : SWP_NOSIZE));
        // The release is applied like any other mouse message first, so the final position comes
        // from it.
        if (IsButtonUp(msg.message))
            break;
    }
    // A cancel puts the window back at its starting rectangle.
    if (cancel && IsWindow(hwnd))
        SetWindowPos(hwnd, nullptr, start.left, start.top, start.right - start.left, start.bottom - start.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (IsWindow(hwnd))
        SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
    if (quit)
        PostQuitMessage(quitCode);
}

} // namespace os::user::internal
