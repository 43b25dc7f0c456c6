// InputSimulation: mouse and keyboard input at screen coordinates, as a person gives it, for tests and for
// a person's tools. Each call goes through the window system's input routing (capture, the window under the
// cursor, hit testing, click activation, focus) and returns once the input sits in the receiving thread's
// queue; the window procedures see it when that thread retrieves its messages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "os/user/UserTypes.h"

namespace os::user::input {

enum class Button { Left, Right };

// Moves the cursor: WM_NCHITTEST and WM_SETCURSOR are sent to the window under it (or the capture window),
// and WM_MOUSEMOVE (client coordinates) or WM_NCMOUSEMOVE (screen coordinates, the hit-test code) queued.
void MoveTo(int x, int y);
// Presses or releases a button where the cursor is. A press on a window of a thread that is not in the
// foreground, or on a window that is not active, first sends WM_MOUSEACTIVATE and activates the top-level
// window (WA_CLICKACTIVE) unless the answer says not to; a press on a window disabled by a modal popup
// activates that popup and flashes it instead, and reaches no window.
void Press(Button button = Button::Left);
void Release(Button button = Button::Left);
// Move, press and release.
void Click(int x, int y, Button button = Button::Left);
// Press at `from`, move to `to` in `steps` moves, release there.
void Drag(POINT from, POINT to, int steps = 4);
// Turns the wheel where the cursor is by `delta` (WHEEL_DELTA a notch; positive: away from the user, up the
// page): WM_MOUSEWHEEL, with the delta in the high word of wParam and the cursor in screen coordinates, is
// queued for the window under the cursor (or the capture window); a window disabled by a modal popup gets none.
void Wheel(int delta);
// Key presses go to the focus window of the thread that has the foreground (its active window when nothing
// has the focus). While Alt (VK_MENU) is held, keys come as WM_SYSKEYDOWN/WM_SYSKEYUP with the context bit.
void KeyDown(UINT key);
void KeyUp(UINT key);
// Presses the keys in order and releases them in reverse order (Alt+F4: {VK_MENU, VK_F4}).
void PressKeys(const std::vector<UINT>& keys);
// Drops files at a screen point: the window there, or its nearest ancestor that accepts files
// (WS_EX_ACCEPTFILES, DragAcceptFiles), is posted WM_DROPFILES. False when no window there accepts files.
bool DropFiles(int x, int y, const std::vector<std::wstring>& paths);

// The test of layered windows' pixels: true when the pixel at a client point of a layered window is fully
// transparent, so the mouse passes through to what lies below. Without one every pixel counts. It runs under
// the window system's lock and may call no window function.
using TransparentPixelTest = std::function<bool(HWND hwnd, POINT client)>;
void SetTransparentPixelTest(TransparentPixelTest test);

} // namespace os::user::input
