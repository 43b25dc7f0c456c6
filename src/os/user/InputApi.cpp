// Input: the cursor, mouse capture, the window under a point, file drops, and the routing of simulated mouse
// and keyboard input to the thread and window that receive it.

#include <algorithm>
#include <memory>

#include "os/kernel/Clock.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Thread.h"
#include "os/user/InputSimulation.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::ThreadQueue;
using os::user::UserState;
using os::user::WindowRecord;
using namespace os::user::internal;

// The object behind an HDROP. DropFiles allocates it with the dropped paths and the point in the
// accepting window's client coordinates, then passes it in the wParam of WM_DROPFILES. The
// receiver reads it with DragQueryFileW and DragQueryPoint and frees it with DragFinish. If the
// post fails, DropFiles deletes it itself.
struct HDROP__ {
    std::vector<std::wstring> files;
    POINT point{};
};

namespace {

// Half-open test: left and top are inside, right and bottom are not. For {0, 0, 100, 50}, x = 99
// is inside and x = 100 is outside. A rectangle with no width or height contains no point.
bool Contains(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The window's rectangle in screen coordinates. It sits at the point ClientOriginLocked gives and
// takes only the width and height of window.rect. For example, origin (200, 100) with rect {10,
// 10, 310, 210} gives {200, 100, 500, 300}.
RECT ScreenRectLocked(UserState& state, const WindowRecord& window)
{
    POINT origin = ClientOriginLocked(state, window);
    return RECT{origin.x, origin.y, origin.x + (window.rect.right - window.rect.left),
                origin.y + (window.rect.bottom - window.rect.top)};
}

// Whether the mouse stops at `window` at screen point `point`: it must be visible, contain the point, not be
// mouse-transparent, and (for a layered window) not show a transparent pixel there.
bool CatchesLocked(UserState& state, const WindowRecord& window, POINT point)
{
    // Hidden, message-only and WS_EX_TRANSPARENT windows let the mouse through before any geometry
    // is checked.
    if (!window.IsVisibleFlag() || window.messageOnly || (window.exStyle & WS_EX_TRANSPARENT))
        return false;
    RECT rect = ScreenRectLocked(state, window);
    if (!Contains(rect, point))
        return false;
    // The pixel test gets the point relative to the top-left of the screen rectangle. It is asked
    // only for layered windows and only when one is set. It runs with the caller's lock held.
    if ((window.exStyle & WS_EX_LAYERED) && state.transparentPixel &&
        state.transparentPixel(window.hwnd, POINT{point.x - rect.left, point.y - rect.top}))
        return false;
    return true;
}

// The window the mouse reaches at `point`: the first top-level window in z-order that catches it, then its
// deepest child that does. Disabled windows are found too (the caller decides); `topLevel` gets the
// top-level window.
HWND HitLocked(UserState& state, POINT point, HWND* topLevel)
{
    *topLevel = nullptr;
    // The first top-level window in this list that catches the point wins, so the list's order
    // decides which of two overlapping windows the mouse reaches.
    for (HWND hwnd : state.topLevelOrder) {
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window || !CatchesLocked(state, *window, point))
            continue;
        *topLevel = hwnd;
        // Children are listed topmost first.
        for (WindowRecord* current = window;;) {
            // Each round descends one level, into the first child that catches the point. A hidden
            // or transparent child is skipped, so a sibling listed after it can still catch the
            // point.
            WindowRecord* next = nullptr;
            for (HWND child : current->children) {
                WindowRecord* candidate = state.FindLocked(child);
                if (candidate && CatchesLocked(state, *candidate, point)) {
                    next = candidate;
                    break;
                }
            }
            if (!next)
                return current->hwnd;
            current = next;
        }
    }
    // No top-level window caught the point, and *topLevel stays null.
    return nullptr;
}

// True when the window or any window up its parent chain has WS_DISABLED. The walk ends where
// FindLocked finds no record, so an unknown handle counts as enabled.
bool DisabledLocked(UserState& state, HWND hwnd)
{
    for (WindowRecord* window = state.FindLocked(hwnd); window; window = state.FindLocked(window->parent)) {
        if (window->style & WS_DISABLED)
            return true;
    }
    return false;
}

// Where a mouse event goes: the capture window of the thread in the foreground, else the window under the
// cursor.
struct MouseTarget {
    HWND hwnd = nullptr;
    HWND topLevel = nullptr;
    // Set only when the target came from the foreground thread's capture. A captured target is
    // never marked disabled.
    bool captured = false;
    bool disabled = false;
    POINT point{};
};

// Capture is honoured only for the thread that owns the foreground window, and a capture held by
// any other thread is ignored. Cursor, capture and hit are all read in one hold of the lock, so
// they agree with each other.
MouseTarget FindMouseTarget()
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    MouseTarget target;
    target.point = state.cursor;
    if (WindowRecord* foreground = state.FindLocked(state.foreground); foreground && foreground->queue->capture) {
        target.hwnd = foreground->queue->capture;
        target.topLevel = TopLevelLocked(state, target.hwnd);
        target.captured = true;
        return target;
    }
    target.hwnd = HitLocked(state, target.point, &target.topLevel);
    target.disabled = target.hwnd && DisabledLocked(state, target.hwnd);
    return target;
}

// Any button other than Left maps to the right-button messages. `client` chooses between the
// client and the non-client (WM_NC...) form.
UINT ButtonMessage(os::user::input::Button button, bool down, bool client)
{
    const bool left = button == os::user::input::Button::Left;
    if (client)
        return left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    return left ? (down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP) : (down ? WM_NCRBUTTONDOWN : WM_NCRBUTTONUP);
}

// The state is read when the message is built. Press and Release update buttonDown first, so a
// WM_LBUTTONDOWN carries MK_LBUTTON and a WM_LBUTTONUP does not.
WPARAM MouseKeys()
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return (state.buttonDown[0] ? MK_LBUTTON : 0) | (state.buttonDown[1] ? MK_RBUTTON : 0);
}

// Queues a mouse message on the window's own thread: client coordinates for a client hit (or any captured
// input), screen coordinates and the hit-test code for the rest of the window.
void QueueMouse(HWND hwnd, UINT clientMessage, UINT nonClientMessage, LRESULT hit, POINT screen, bool captured)
{
    std::shared_ptr<ThreadQueue> queue = QueueOfWindow(hwnd);
    // The window died after it was chosen, so the event is dropped without notice.
    if (!queue)
        return;
    MSG msg{hwnd, 0, 0, 0, GetTickCount(), screen};
    // Captured input always takes the client form, even outside the client area, because the hit
    // code is then HTCLIENT.
    if (hit == HTCLIENT || captured) {
        POINT client = screen;
        ScreenToClient(hwnd, &client);
        msg.message = clientMessage;
        msg.wParam = MouseKeys();
        msg.lParam = MAKELPARAM(client.x, client.y);
    } else {
        msg.message = nonClientMessage;
        msg.wParam = static_cast<WPARAM>(hit);
        msg.lParam = MAKELPARAM(screen.x, screen.y);
    }
    queue->PostInput(msg);
}

// A press on a window disabled by a modal popup: the popup its root owner last activated comes forward
// and flashes.
void ActivateModalPopup(HWND disabledTop)
{
    // The popup is looked up from the root owner, or from the clicked window itself when it has
    // none.
    HWND root = GetAncestor(disabledTop, GA_ROOTOWNER);
    HWND popup = GetLastActivePopup(root ? root : disabledTop);
    // Nothing comes forward if the popup is the clicked window itself, or if it is disabled or
    // hidden.
    if (!popup || popup == disabledTop || !IsWindowEnabled(popup) || !IsWindowVisible(popup))
        return;
    LRESULT ignored = 0;
    // Activation and both flashes run on the popup's own thread. The first FlashWindow shows the
    // inverted caption state and the second restores it.
    RunOnOwner(popup, [popup] {
        Activate(popup, WA_ACTIVE, true);
        FlashWindow(popup, TRUE);
        FlashWindow(popup, FALSE);
        return LRESULT{0};
    }, &ignored);
}

void MouseEvent(UINT clientMessage, UINT nonClientMessage, bool press)
{
    MouseTarget target = FindMouseTarget();
    if (!target.hwnd)
        return;
    const POINT screen = target.point;
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    // On a disabled window, moves and releases vanish. A press only sends WM_SETCURSOR with
    // HTERROR to the top-level window, not to the child under the cursor, and then tries to raise
    // the modal popup.
    if (target.disabled) {
        if (!press)
            return;
        LRESULT ignored = 0;
        HWND top = target.topLevel;
        RunOnOwner(top, [top, clientMessage] {
            return CallProc(top, WM_SETCURSOR, reinterpret_cast<WPARAM>(top),
                            MAKELPARAM(static_cast<WORD>(HTERROR), clientMessage));
        }, &ignored);
        ActivateModalPopup(top);
        return;
    }
    // The hit test, the click activation and the cursor run on the window's thread, in that order.
    const HWND hwnd = target.hwnd;
    const HWND top = target.topLevel;
    const bool captured = target.captured;
    LRESULT ignored = 0;
    // Runs on the window's thread: directly when that is the calling thread, otherwise through a
    // send that waits for the answer. The values are captured by copy for that reason.
    RunOnOwner(hwnd, [=] {
        // Captured input skips WM_NCHITTEST and counts as a client hit.
        LRESULT hit = captured ? HTCLIENT : CallProc(hwnd, WM_NCHITTEST, 0, at);
        bool eat = false;
        if (press && top && !captured) {
            HWND active = GetActiveWindow();
            const bool foreground = GetForegroundWindow() == top;
            // A press on a top-level window that is both active and in the foreground sends no
            // WM_MOUSEACTIVATE.
            if (active != top || !foreground) {
                LRESULT answer = CallProc(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                          MAKELPARAM(static_cast<WORD>(hit), clientMessage));
                if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT)
                    Activate(top, WA_CLICKACTIVE, true);
                // An "...ANDEAT" answer swallows the button message itself. Activation still
                // happens for MA_ACTIVATEANDEAT.
                eat = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
            }
        }
        if (!captured)
            CallProc(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(static_cast<WORD>(hit), clientMessage));
        // Activation or the window's own handlers may have destroyed it by now, so nothing is
        // queued for a dead window.
        if (!eat && IsWindow(hwnd))
            QueueMouse(hwnd, clientMessage, nonClientMessage, hit, screen, captured);
        return LRESULT{0};
    }, &ignored);
}

// The key state is recorded even when no window gets the key. A worked example: Alt held, F4
// pressed for the first time gives WM_SYSKEYDOWN with lParam 0x20000001 (repeat 1, context bit
// 29); F4 released gives 0xE0000001 (bits 29, 30 and 31).
void KeyEvent(UINT key, bool down)
{
    UserState& state = UserState::Instance();
    std::shared_ptr<ThreadQueue> queue;
    MSG msg{};
    {
        std::lock_guard lock(state.mutex);
        // The state before this event sets bit 30, so a second KeyDown without KeyUp reports a
        // repeat.
        const bool wasDown = state.keyDown[key & 0xFF];
        state.keyDown[key & 0xFF] = down;
        // Read after the store above, so Alt's own release sees Alt as up and gets no context bit
        // (lParam 0xC0000001).
        const bool alt = state.keyDown[VK_MENU];
        WindowRecord* foreground = state.FindLocked(state.foreground);
        if (!foreground)
            return;
        queue = foreground->queue;
        // Focus first, else the active window. With neither, the key reaches no window.
        HWND target = queue->focus ? queue->focus : queue->active;
        if (!target)
            return;
        // With Alt held, or with no focus window, keys are system keys.
        const bool system = alt || key == VK_MENU || !queue->focus;
        LPARAM lParam = 1;
        if (alt)
            lParam |= LPARAM{1} << 29;
        if (wasDown)
            lParam |= LPARAM{1} << 30;
        if (!down)
            lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
        UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        // Alt released after a key of its own chord ends as a system key; released alone it is a plain one.
        if (key == VK_MENU && !down)
            message = WM_SYSKEYUP;
        // lParam is cut to 32 bits and zero-extended, so bit 31 does not sign-extend on a wide
        // LPARAM.
        msg = MSG{target, message, key, static_cast<LPARAM>(static_cast<DWORD>(lParam)), GetTickCount(), state.cursor};
    }
    // Posted outside the lock, like the other input.
    queue->PostInput(msg);
}

} // namespace

BOOL GetCursorPos(POINT* point)
{
    // A null pointer fails with ERROR_INVALID_PARAMETER.
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    *point = state.cursor;
    return TRUE;
}

SHORT GetKeyState(int key)
{
    std::shared_ptr<ThreadQueue> queue = UserState::CurrentQueue();
    // Reads the calling thread's queue and reports only the down bit 0x8000, never a toggle bit.
    // It gives 0 when there is no queue.
    return queue && queue->KeyDown(key) ? static_cast<SHORT>(0x8000) : SHORT{0};
}

BOOL SetCursorPos(int x, int y)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // Clamped into the display. With width 1920, x = 5000 becomes 1919 and x = -3 becomes 0. The
    // max with 0 keeps a zero-sized display at the point 0. No mouse message is produced here;
    // MoveTo adds one.
    state.cursor = POINT{std::clamp(x, 0, std::max(state.display.width - 1, 0)),
                         std::clamp(y, 0, std::max(state.display.height - 1, 0))};
    return TRUE;
}

HWND SetCapture(HWND hwnd)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self)
        return nullptr;
    UserState& state = UserState::Instance();
    HWND previous = nullptr;
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        // Only a window of the calling thread may take the capture. Any other window fails with
        // ERROR_INVALID_WINDOW_HANDLE.
        if (!window || window->threadId != self->ThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        previous = self->capture;
        self->capture = hwnd;
    }
    // The losing window is told outside the lock, with the new capture in lParam. Setting the same
    // window again sends nothing.
    if (previous && previous != hwnd)
        CallProc(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL ReleaseCapture()
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self)
        return FALSE;
    UserState& state = UserState::Instance();
    HWND previous = nullptr;
    {
        std::lock_guard lock(state.mutex);
        previous = self->capture;
        self->capture = nullptr;
    }
    // Succeeds even when nothing was captured. The former capture window gets WM_CAPTURECHANGED
    // with lParam 0.
    if (previous)
        CallProc(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    // A thread without a queue has no capture. Only the calling thread's capture is reported.
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
    if (!self)
        return nullptr;
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return self->capture;
}

HWND WindowFromPoint(POINT point)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    HWND top = nullptr;
    HWND hwnd = HitLocked(state, point, &top);
    if (!hwnd)
        return nullptr;
    // A disabled window is not reported; a disabled child leaves its nearest enabled ancestor.
    if (DisabledLocked(state, top))
        return nullptr;
    // The top-level window is known to be enabled here, so this climb stops at or before it.
    while (hwnd && DisabledLocked(state, hwnd))
        hwnd = state.FindLocked(hwnd)->parent;
    return hwnd;
}

BOOL FlashWindow(HWND hwnd, BOOL invert)
{
    bool active = false;
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The return value says whether the window is both its thread's active window and the
        // foreground.
        active = window->queue->active == hwnd && state.foreground == hwnd;
        if (invert)
            ++window->flashCount;
    }
    // The caption shows the other state for a moment, then its own again.
    LRESULT ignored = 0;
    // invert TRUE sends the opposite of the real caption state and counts a flash; FALSE sends the
    // real state. The call runs on the window's thread.
    RunOnOwner(hwnd, [hwnd, invert, active] {
        return CallProc(hwnd, WM_NCACTIVATE, invert ? !active : active, 0);
    }, &ignored);
    return active ? TRUE : FALSE;
}

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // An unknown handle is ignored and no error is set.
    if (WindowRecord* window = state.FindLocked(hwnd)) {
        if (accept)
            window->exStyle |= WS_EX_ACCEPTFILES;
        else
            window->exStyle &= ~WS_EX_ACCEPTFILES;
    }
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT bufferLength)
{
    if (!drop)
        return 0;
    // Index 0xFFFFFFFF asks for the number of files.
    if (index == 0xFFFFFFFF)
        return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size())
        return 0;
    const std::wstring& file = drop->files[index];
    // A null buffer asks for the length without the terminator.
    if (!buffer)
        return static_cast<UINT>(file.size());
    if (bufferLength == 0)
        return 0;
    // The copy leaves room for the terminator. A 10-character path with bufferLength 5 copies 4
    // characters and returns 4.
    std::size_t count = std::min<std::size_t>(file.size(), bufferLength - 1);
    std::copy_n(file.data(), count, buffer);
    buffer[count] = L'\0';
    return static_cast<UINT>(count);
}

BOOL DragQueryPoint(HDROP drop, POINT* point)
{
    if (!drop || !point)
        return FALSE;
    *point = drop->point;
    return TRUE;
}

void DragFinish(HDROP drop)
{
    // The handle must not be used after this.
    delete drop;
}

namespace os::user::input {

void MoveTo(int x, int y)
{
    // The cursor is clamped first, so the hit test uses the clamped point.
    SetCursorPos(x, y);
    MouseEvent(WM_MOUSEMOVE, WM_NCMOUSEMOVE, false);
}

void Press(Button button)
{
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        state.buttonDown[button == Button::Left ? 0 : 1] = true;
    }
    MouseEvent(ButtonMessage(button, true, true), ButtonMessage(button, true, false), true);
}

void Release(Button button)
{
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        state.buttonDown[button == Button::Left ? 0 : 1] = false;
    }
    MouseEvent(ButtonMessage(button, false, true), ButtonMessage(button, false, false), false);
}

void Click(int x, int y, Button button)
{
    MoveTo(x, y);
    Press(button);
    Release(button);
}

void Drag(POINT from, POINT to, int steps)
{
    MoveTo(from.x, from.y);
    Press(Button::Left);
    // A step count below 1 counts as 1. Integer interpolation from (0, 0) to (10, 5) in 4 steps
    // moves to (2, 1), (5, 2), (7, 3) and (10, 5), so the last move always lands on `to`.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        MoveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    Release(Button::Left);
}

void Wheel(int delta)
{
    // The wheel skips WM_NCHITTEST, WM_SETCURSOR and click activation; it only queues the message.
    MouseTarget target = FindMouseTarget();
    if (!target.hwnd || target.disabled)
        return;
    std::shared_ptr<ThreadQueue> queue = QueueOfWindow(target.hwnd);
    if (!queue)
        return;
    // Clamped to the high word of wParam: 40000 becomes 32767.
    short notches = static_cast<short>(std::clamp(delta, -32768, 32767));
    MSG msg{target.hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeys()), notches),
            MAKELPARAM(target.point.x, target.point.y), GetTickCount(), target.point};
    queue->PostInput(msg);
}

void KeyDown(UINT key)
{
    KeyEvent(key, true);
}

void KeyUp(UINT key)
{
    KeyEvent(key, false);
}

void PressKeys(const std::vector<UINT>& keys)
{
    for (UINT key : keys)
        KeyDown(key);
    // Keys are released in reverse, so a modifier pressed first is released last.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        KeyUp(*it);
}

bool DropFiles(int x, int y, const std::vector<std::wstring>& paths)
{
    UserState& state = UserState::Instance();
    HWND target = nullptr;
    POINT client{};
    {
        std::lock_guard lock(state.mutex);
        HWND top = nullptr;
        // The hit test here does not check whether windows are disabled. The climb starts at the
        // window under the point and takes the first one with WS_EX_ACCEPTFILES.
        HWND hwnd = HitLocked(state, POINT{x, y}, &top);
        for (WindowRecord* window = state.FindLocked(hwnd); window; window = state.FindLocked(window->parent)) {
            if (window->exStyle & WS_EX_ACCEPTFILES) {
                target = window->hwnd;
                POINT origin = ClientOriginLocked(state, *window);
                client = POINT{x - origin.x, y - origin.y};
                break;
            }
        }
    }
    if (!target)
        return false;
    auto* drop = new HDROP__{paths, client};
    // On success the receiver owns the drop and frees it with DragFinish.
    if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        delete drop;
        return false;
    }
    return true;
}

void SetTransparentPixelTest(TransparentPixelTest test)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // An empty function turns the pixel test off, since it is checked for emptiness before each
    // call.
    state.transparentPixel = std::move(test);
}

} // namespace os::user::input
