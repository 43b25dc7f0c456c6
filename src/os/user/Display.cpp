/*
 * Keeps the display mode and work area in the shared UserState and answers system-metric and
 * parameter queries from them. Display::Change swaps the mode under the mutex, then broadcasts
 * only the parts that changed. SPI_SETWORKAREA broadcasts only when SPIF_SENDCHANGE is given.
 * GetSystemMetrics works on a copy taken through Display::Current.
 */
#include "os/user/Display.h"

#include "os/kernel/LastError.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::UserState;

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void Broadcast(UINT message, WPARAM wParam, LPARAM lParam)
{
    SendNotifyMessageW(HWND_BROADCAST, message, wParam, lParam);
}

} // namespace

namespace os::user {

DisplayMode Display::Current()
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return state.display;
}

void Display::Change(const DisplayMode& mode)
{
    DisplayMode old;
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        old = state.display;
        state.display = mode;
    }
    // Both broadcasts go out after the mutex is released: WM_DISPLAYCHANGE for a change in size or
    // depth, WM_SETTINGCHANGE for a change in the work area.
    if (old.width != mode.width || old.height != mode.height || old.bitsPerPixel != mode.bitsPerPixel)
        Broadcast(WM_DISPLAYCHANGE, static_cast<WPARAM>(mode.bitsPerPixel), MAKELPARAM(mode.width, mode.height));
    if (!SameRect(old.workArea, mode.workArea))
        Broadcast(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
}

} // namespace os::user

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pvParam, UINT winIni)
{
    UserState& state = UserState::Instance();
    switch (action) {
    case SPI_GETWORKAREA: {
        if (!pvParam)
            break;
        std::lock_guard lock(state.mutex);
        *static_cast<RECT*>(pvParam) = state.display.workArea;
        return TRUE;
    }
    case SPI_SETWORKAREA: {
        if (!pvParam)
            break;
        RECT area = *static_cast<const RECT*>(pvParam);
        // An empty or inverted area is refused, such as one with right equal to left.
        if (area.right <= area.left || area.bottom <= area.top)
            break;
        {
            std::lock_guard lock(state.mutex);
            state.display.workArea = area;
        }
        if (winIni & SPIF_SENDCHANGE)
            Broadcast(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
        return TRUE;
    }
    case SPI_GETFOREGROUNDLOCKTIMEOUT: {
        if (!pvParam)
            break;
        std::lock_guard lock(state.mutex);
        *static_cast<DWORD*>(pvParam) = state.foregroundLockTimeout;
        return TRUE;
    }
    case SPI_SETFOREGROUNDLOCKTIMEOUT: {
        // The value is passed in pvParam itself.
        std::lock_guard lock(state.mutex);
        // The value travels in the pointer itself, so no null check applies.
        state.foregroundLockTimeout = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(pvParam));
        return TRUE;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A get or set whose pointer is null, or whose area is refused, ends here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

int GetSystemMetrics(int index)
{
    // A copy is read, so no lock is held while answering.
    os::user::DisplayMode mode = os::user::Display::Current();
    const RECT& work = mode.workArea;
    // There is one monitor at the origin, so the virtual screen is the primary screen. The
    // maximised size follows the work area: a work area from 0,0 to 1024,740 gives 1024 by 740.
    // Any unlisted index returns 0.
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return mode.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return mode.height;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CMONITORS: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXMINTRACK: return 136;
    case SM_CYMINTRACK: return 39;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 28;
    case SM_CXMAXTRACK: return mode.width + 12;
    case SM_CYMAXTRACK: return mode.height + 12;
    case SM_CXMAXIMIZED: return work.right - work.left;
    case SM_CYMAXIMIZED: return work.bottom - work.top;
    default: return 0;
    }
}
