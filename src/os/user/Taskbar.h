// Taskbar: which windows the task bar shows a button for, with the title and icons of each.
#pragma once

#include <string>
#include <vector>

#include "os/user/UserTypes.h"

namespace os::user {

struct TaskbarButton {
    HWND hwnd = nullptr;
    std::wstring title;
    HICON bigIcon = nullptr;   // WM_SETICON ICON_BIG, else the class icon
    HICON smallIcon = nullptr; // WM_SETICON ICON_SMALL, else the class's small icon, else the big one
};

// A visible top-level window gets a button when it has WS_EX_APPWINDOW, or when it is neither owned nor a
// tool window (WS_EX_TOOLWINDOW). Minimised windows keep their button. Buttons come in z-order.
class Taskbar {
public:
    static std::vector<TaskbarButton> Buttons();
};

} // namespace os::user
