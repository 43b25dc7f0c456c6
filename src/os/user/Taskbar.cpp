/*
 * Builds the task bar's button list by walking top-level windows in the shared window state's
 * order while holding its mutex. Each visible window that has WS_EX_APPWINDOW, or is unowned and
 * not a tool window, gets a button carrying its title and its icons, with class icons as the
 * fallback.
 */
#include "os/user/Taskbar.h"

#include "os/user/UserState.h"
#include "os/user/WinUser.h"

namespace os::user {

std::vector<TaskbarButton> Taskbar::Buttons()
{
    std::vector<TaskbarButton> buttons;
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    for (HWND hwnd : state.topLevelOrder) {
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window || !window->IsVisibleFlag())
            continue;
        bool appWindow = (window->exStyle & WS_EX_APPWINDOW) != 0;
        bool plain = !window->owner && !(window->exStyle & WS_EX_TOOLWINDOW);
        if (!appWindow && !plain)
            continue;
        TaskbarButton button;
        button.hwnd = hwnd;
        button.title = window->text;
        const WNDCLASSEXW& info = window->windowClass->info;
        button.bigIcon = window->bigIcon ? window->bigIcon : info.hIcon;
        // Order of fallbacks: the window's small icon, then the class small icon, then the big
        // icon resolved above. That big icon may itself be the class icon, or null when neither
        // the window nor the class has one.
        button.smallIcon = window->smallIcon ? window->smallIcon : (info.hIconSm ? info.hIconSm : button.bigIcon);
        buttons.push_back(button);
    }
    return buttons;
}

} // namespace os::user
