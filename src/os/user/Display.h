// Display: the virtual screen the window system shows its windows on: its size, colour depth and work area.
#pragma once

#include "os/user/UserTypes.h"

namespace os::user {

// The default is 1920 x 1080 at 32 bits with a 40-pixel task bar at the bottom; the environment variable
// PANEHOST_SCREEN ("1280x800") chooses another size when the process first asks, with the task bar kept.
struct DisplayMode {
    int width = 1920;
    int height = 1080;
    int bitsPerPixel = 32;
    RECT workArea{0, 0, 1920, 1040};
};

// Process-wide, like the screen it stands for. A test or the session agent changes it; windows learn of it
// as they would of a real display change.
class Display {
public:
    static DisplayMode Current();
    // Top-level windows receive WM_DISPLAYCHANGE (wParam: bits per pixel, lParam: width and height) when the
    // size or depth changes, and WM_SETTINGCHANGE with SPI_SETWORKAREA when the work area changes. The
    // messages are delivered without waiting for the windows' threads.
    static void Change(const DisplayMode& mode);
};

} // namespace os::user
