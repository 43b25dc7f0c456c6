// MenuRecord: the window system's internal state of one menu (a window's system menu).
#pragma once

#include <string>
#include <vector>

#include "os/user/UserTypes.h"

namespace os::user {

// Guarded by the window system's lock; lives as long as the window whose system menu it is.
struct MenuRecord {
    struct Item {
        UINT id = 0;       // command identifier (0 for a separator)
        UINT flags = 0;    // MF_SEPARATOR, MF_GRAYED ...
        std::wstring text;
    };

    HMENU handle = nullptr;
    HWND window = nullptr;
    std::vector<Item> items;
};

} // namespace os::user
