// WindowClassRecord: one registered window class of the process (the window system's internal bookkeeping).
#pragma once

#include <string>

#include "os/user/UserTypes.h"

namespace os::user {

// Created by RegisterClassExW and kept until UnregisterClassW; guarded by the window system's lock.
struct WindowClassRecord {
    ATOM atom = 0;
    std::wstring name;
    WNDCLASSEXW info{}; // lpszClassName and lpszMenuName are not kept (they may not outlive the call)
    int windowCount = 0;
};

} // namespace os::user
