// The position and state calls: rectangles, SetWindowPos and z-order, ShowWindow with minimising and
// maximising, enabled state, layered attributes.

#include <algorithm>

#include "os/kernel/LastError.h"
#include "os/kernel/Thread.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::ThreadQueue;
using os::user::UserState;
using os::user::WindowRecord;
using namespace os::user::internal;

namespace {

// Where a minimised window sits, out of sight, and its size there.
constexpr int kIconicPosition = -32000;
// With kIconicPosition, Minimize passes these to SetWindowPos, giving the rectangle
// (-32000,-32000)-(-31840,-31972). ClientSizeLocked still reports a zero client size while
// WS_MINIMIZE is set.
constexpr int kIconicWidth = 160;
constexpr int kIconicHeight = 28;

// Flags that leave position, size and z-order alone, so the SetWindowPos calls that use them
// change only visibility or activation.
constexpr UINT kInPlace = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;

// A handle FindLocked does not know counts as not topmost.
bool IsTopmostLocked(UserState& state, HWND hwnd)
{
    WindowRecord* window = state.FindLocked(hwnd);
    return window && (window->exStyle & WS_EX_TOPMOST);
}

// Sets or clears WS_EX_TOPMOST on hwnd and on every window for which OwnsLocked(state, hwnd,
// other) holds. Windows with a parent are skipped, so the flag only ever lands on top-level
// windows.
void SetTopmostWithOwnedLocked(UserState& state, HWND hwnd, bool topmost)
{
    for (auto& [other, window] : state.windows) {
        if (other != hwnd && !OwnsLocked(state, hwnd, other))
            continue;
        if (window->parent)
            continue;
        if (topmost)
            window->exStyle |= WS_EX_TOPMOST;
        else
            window->exStyle &= ~WS_EX_TOPMOST;
    }
}

// Follows owner links upward and stops at the first owner FindLocked does not know. The 256-step
// cap bounds the walk even if owner links form a loop. An unknown hwnd is returned as it is.
HWND RootOwnerLocked(UserState& state, HWND hwnd)
{
    WindowRecord* window = state.FindLocked(hwnd);
    for (int depth = 0; window && window->owner && depth < 256; ++depth) {
        WindowRecord* owner = state.FindLocked(window->owner);
        if (!owner)
            break;
        window = owner;
    }
    return window ? window->hwnd : hwnd;
}

// Keeps the order's two rules: topmost windows above the others, and an owned window above its owner
// (within its band). Stable otherwise: nothing moves that does not have to.
void NormalizeOrderLocked(UserState& state, std::vector<HWND>& order)
{
    // Topmost windows go to the front (the top) and the relative order inside each band is kept.
    // For example [A, B*, C, D*] with * topmost becomes [B*, D*, A, C].
    std::stable_partition(order.begin(), order.end(), [&](HWND hwnd) { return IsTopmostLocked(state, hwnd); });
    // Each pass moves at most one owned window and then rescans. The size+1 bound keeps the loop
    // finite even if owner links make the rules impossible to satisfy.
    for (std::size_t pass = 0; pass <= order.size(); ++pass) {
        bool moved = false;
        // Scanning stops after a move, because erase and insert have shifted the indices.
        for (std::size_t i = 0; i < order.size() && !moved; ++i) {
            WindowRecord* window = state.FindLocked(order[i]);
            if (!window || !window->owner)
                continue;
            // Only positions above i (closer to the front) are searched, because an owner found
            // there breaks the rule.
            auto owner = std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(i), window->owner);
            // Nothing moves when the owner is already below, or when the two sit in different
            // bands. Moving across bands would break the topmost rule.
            if (owner == order.begin() + static_cast<std::ptrdiff_t>(i) ||
                IsTopmostLocked(state, *owner) != IsTopmostLocked(state, order[i]))
                continue;
            // The owner is above: the owned window goes right above it.
            HWND hwnd = order[i];
            // i is after ownerIndex, so erasing i leaves ownerIndex valid. Inserting there puts
            // the owned window directly in front of its owner. For example [O, X, W] with O owning
            // W becomes [W, O, X].
            std::size_t ownerIndex = static_cast<std::size_t>(owner - order.begin());
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(ownerIndex), hwnd);
            moved = true;
        }
        // A pass with no move means both rules hold.
        if (!moved)
            return;
    }
}

// The z-order of top-level windows once `hwnd` is placed after `insertAfter` (HWND_TOP, HWND_TOPMOST,
// HWND_NOTOPMOST, HWND_BOTTOM or a window), its topmost state already set. Unless `alone`, the window moves
// with its whole owner group: the root owner and everything it owns come along, the window and the windows
// it owns at the top of the group.
std::vector<HWND> OrderAfterPlacingLocked(UserState& state, HWND hwnd, HWND insertAfter, bool alone)
{
    // Works on a copy; the caller decides whether to store it. Index 0 is the top.
    std::vector<HWND> order = state.topLevelOrder;
    std::vector<HWND> moving;
    // SWP_NOOWNERZORDER path: only the window itself moves.
    if (alone) {
        moving.push_back(hwnd);
    } else {
        HWND root = RootOwnerLocked(state, hwnd);
        std::vector<HWND> rest;
        // Members keep their current relative order. hwnd and what it owns go to `moving`; the
        // root owner and the rest of its group go to `rest`; every other window stays in place.
        for (HWND other : order) {
            if (other == hwnd || OwnsLocked(state, hwnd, other))
                moving.push_back(other);
            else if (other == root || OwnsLocked(state, root, other))
                rest.push_back(other);
        }
        // hwnd may not yet be in topLevelOrder, so it is put at the head of the block.
        if (std::find(moving.begin(), moving.end(), hwnd) == moving.end())
            moving.insert(moving.begin(), hwnd);
        // Example: root R owns W and X, and W owns Y. With order [X, R, W, Y, Z] the block becomes
        // [W, Y, X, R].
        moving.insert(moving.end(), rest.begin(), rest.end());
    }
    // A reference window that is itself moving is about to be erased, so placement falls back to
    // the top of the band.
    if (std::find(moving.begin(), moving.end(), insertAfter) != moving.end())
        insertAfter = HWND_TOP;
    std::erase_if(order, [&](HWND other) { return std::find(moving.begin(), moving.end(), other) != moving.end(); });
    // The boundary between the bands, taken after the moving block is removed. Band membership
    // uses the topmost flags already updated by PlaceTopLevelLocked.
    auto firstNormal = std::find_if(order.begin(), order.end(), [&](HWND other) { return !IsTopmostLocked(state, other); });
    auto position = order.end();
    // HWND_TOPMOST goes to the very front and HWND_NOTOPMOST to the top of the normal band.
    // HWND_BOTTOM goes to the end, and a listed window puts the block just below it. HWND_TOP, or
    // a handle not in the order, goes to the top of hwnd's own band.
    if (insertAfter == HWND_TOPMOST) {
        position = order.begin();
    } else if (insertAfter == HWND_NOTOPMOST) {
        position = firstNormal;
    } else if (insertAfter == HWND_BOTTOM) {
        position = order.end();
    } else if (auto after = std::find(order.begin(), order.end(), insertAfter);
               insertAfter != HWND_TOP && after != order.end()) {
        position = after + 1;
    } else {
        position = IsTopmostLocked(state, hwnd) ? order.begin() : firstNormal;
    }
    // The block is inserted whole. NormalizeOrderLocked then repairs any band or owner rule the
    // insertion broke, for example a normal window placed below a topmost one that sits further
    // down.
    order.insert(position, moving.begin(), moving.end());
    NormalizeOrderLocked(state, order);
    return order;
}

// The topmost flags must be settled before the order is computed, because OrderAfterPlacingLocked
// and NormalizeOrderLocked read them.
void PlaceTopLevelLocked(UserState& state, WindowRecord& window, HWND insertAfter, bool alone)
{
    HWND hwnd = window.hwnd;
    if (insertAfter == HWND_TOPMOST) {
        SetTopmostWithOwnedLocked(state, hwnd, true);
    } else if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM) {
        SetTopmostWithOwnedLocked(state, hwnd, false);
    } else if (insertAfter != HWND_TOP && state.FindLocked(insertAfter) && insertAfter != hwnd) {
        // Placed among the topmost windows it becomes one, among the others it stops being one.
        SetTopmostWithOwnedLocked(state, hwnd, IsTopmostLocked(state, insertAfter));
    }
    state.topLevelOrder = OrderAfterPlacingLocked(state, hwnd, insertAfter, alone);
}

// Siblings are kept top first. HWND_BOTTOM goes to the end and a listed sibling puts the window
// just after it. Anything else goes to the front, including the window's own handle, since it was
// erased first. A window whose parent is unknown is left where it is.
void PlaceChildLocked(UserState& state, WindowRecord& window, HWND insertAfter)
{
    WindowRecord* parent = state.FindLocked(window.parent);
    if (!parent)
        return;
    auto& siblings = parent->children;
    std::erase(siblings, window.hwnd);
    if (insertAfter == HWND_BOTTOM) {
        siblings.push_back(window.hwnd);
        return;
    }
    auto after = std::find(siblings.begin(), siblings.end(), insertAfter);
    if (after == siblings.end())
        siblings.insert(siblings.begin(), window.hwnd);
    else
        siblings.insert(after + 1, window.hwnd);
}

// Works in two locked phases around WM_WINDOWPOSCHANGING, so the window procedure runs without the
// state mutex held and may rewrite pos. Activation, WM_WINDOWPOSCHANGED and ActivateOther also run
// outside the lock.
BOOL SetWindowPosOnOwner(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    UserState& state = UserState::Instance();
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A visibility change that changes nothing is no change at all.
        if ((pos.flags & SWP_SHOWWINDOW) && window->IsVisibleFlag())
            pos.flags &= ~SWP_SHOWWINDOW;
        // When both show and hide are requested, the one that changes something survives. A
        // visible window is hidden, a hidden one is shown.
        if ((pos.flags & SWP_HIDEWINDOW) && (!window->IsVisibleFlag() || (pos.flags & SWP_SHOWWINDOW)))
            pos.flags &= ~SWP_HIDEWINDOW;
        // A message-only window is never made visible by this call.
        if (window->messageOnly)
            pos.flags &= ~SWP_SHOWWINDOW;
        // Current values are filled in so WM_WINDOWPOSCHANGING sees the real position and size
        // even for ignored fields.
        if (pos.flags & SWP_NOMOVE) {
            pos.x = window->rect.left;
            pos.y = window->rect.top;
        }
        if (pos.flags & SWP_NOSIZE) {
            pos.cx = window->rect.right - window->rect.left;
            pos.cy = window->rect.bottom - window->rect.top;
        }
    }
    // The procedure may change any field of pos, flags included, and the second phase applies what
    // it left.
    if (!(pos.flags & SWP_NOSENDCHANGING))
        CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));

    bool activate = false;
    bool handOnActivation = false;
    WINDOWPOS changed{};
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        // The window may have been destroyed while its procedure ran; FALSE is returned without
        // setting an error.
        if (!window)
            return FALSE;
        RECT oldRect = window->rect;
        SIZE oldClient = ClientSizeLocked(*window);
        RECT newRect = oldRect;
        if (!(pos.flags & SWP_NOMOVE)) {
            newRect.left = pos.x;
            newRect.top = pos.y;
        }
        // Negative sizes clamp to zero, so cx = -5 gives width 0.
        int width = (pos.flags & SWP_NOSIZE) ? oldRect.right - oldRect.left : std::max(pos.cx, 0);
        int height = (pos.flags & SWP_NOSIZE) ? oldRect.bottom - oldRect.top : std::max(pos.cy, 0);
        newRect.right = newRect.left + width;
        newRect.bottom = newRect.top + height;
        window->rect = newRect;
        // normalRect records only the normal placement. ShowWindow sets WS_MINIMIZE or WS_MAXIMIZE
        // before calling SetWindowPos, so the iconic or maximised rectangle never overwrites it,
        // and Restore returns to it.
        if (!window->IsIconicFlag() && !window->IsZoomedFlag())
            window->normalRect = newRect;
        if (!(pos.flags & SWP_NOZORDER) && !window->messageOnly) {
            if (window->parent)
                PlaceChildLocked(state, *window, pos.hwndInsertAfter);
            else
                PlaceTopLevelLocked(state, *window, pos.hwndInsertAfter, (pos.flags & SWP_NOOWNERZORDER) != 0);
        }
        // Read before the flags are applied, so a visible-to-hidden change can be detected.
        bool wasVisible = window->IsVisibleFlag();
        if (pos.flags & SWP_SHOWWINDOW) {
            window->style |= WS_VISIBLE;
            window->hiddenByOwner = false;
        }
        if (pos.flags & SWP_HIDEWINDOW)
            window->style &= ~WS_VISIBLE;
        // Whether a paint is pending follows the window's own WS_VISIBLE bit here.
        if (pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
            window->queue->SetNeedsPaint(hwnd, window->hasUpdate && window->IsVisibleFlag());
        const bool topLevel = !window->parent && !window->messageOnly;
        activate = topLevel && !(pos.flags & SWP_NOACTIVATE) && window->IsVisibleFlag() &&
                   !(window->exStyle & WS_EX_NOACTIVATE);
        // Only a top-level window that really goes from visible to hidden hands its activation on.
        handOnActivation = topLevel && wasVisible && !window->IsVisibleFlag();

        // The report carries the flags the procedure left, with the final rectangle after
        // clamping.
        changed = pos;
        changed.x = newRect.left;
        changed.y = newRect.top;
        changed.cx = width;
        changed.cy = height;
        if (oldRect.left == newRect.left && oldRect.top == newRect.top)
            changed.flags |= SWP_NOCLIENTMOVE;
        SIZE newClient = ClientSizeLocked(*window);
        // A change between minimised, maximised and normal is reported by WM_SIZE even when the client
        // size stays the same.
        if (oldClient.cx == newClient.cx && oldClient.cy == newClient.cy && !window->sizeStateChanged)
            changed.flags |= SWP_NOCLIENTSIZE;
        // Set by SetPlacementStyle and consumed by exactly one SetWindowPos, so only the move that
        // follows a minimise, maximise or restore reports a client-size change.
        window->sizeStateChanged = false;
    }
    // Activation happens after the lock is released and before WM_WINDOWPOSCHANGED.
    if (activate)
        Activate(hwnd, WA_ACTIVE, false);
    CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
    // A window that is hidden hands its activation on only once it is off the screen.
    if (handOnActivation)
        ActivateOther(hwnd);
    return TRUE;
}

// Window state read once under the lock before ShowWindow starts sending messages and calling
// SetWindowPos. Those calls change the live record, so every decision uses the values from before
// the command.
struct Snapshot {
    bool visible = false;
    bool iconic = false;
    bool zoomed = false;
    bool child = false;
    bool restoreToMaximized = false;
    RECT normal{};
    std::vector<HWND> owned;
};

bool TakeSnapshot(HWND hwnd, Snapshot& snapshot)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return false;
    snapshot.visible = window->IsVisibleFlag();
    snapshot.iconic = window->IsIconicFlag();
    snapshot.zoomed = window->IsZoomedFlag();
    snapshot.child = window->parent != nullptr;
    snapshot.restoreToMaximized = window->restoreToMaximized;
    snapshot.normal = window->normalRect;
    // Only top-level windows directly owned by hwnd are collected; they are the ones told when
    // their owner is minimised or restored.
    for (auto& [other, candidate] : state.windows) {
        if (candidate->owner == hwnd && !candidate->parent)
            snapshot.owned.push_back(other);
    }
    return true;
}

// Style bits are set before the SetWindowPos that moves the window. This lets SetWindowPosOnOwner
// keep normalRect intact, and sizeStateChanged forces a client-size report.
void SetPlacementStyle(HWND hwnd, DWORD add, DWORD remove, bool restoreToMaximized)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    if (WindowRecord* window = state.FindLocked(hwnd)) {
        window->style = (window->style & ~remove) | add;
        window->restoreToMaximized = restoreToMaximized;
        window->sizeStateChanged = true;
    }
}

// Each owned popup is told, through wParam and an lParam of SW_PARENTOPENING or SW_PARENTCLOSING,
// whether its owner is opening or closing.
void ShowOwnedPopups(const Snapshot& snapshot, bool show)
{
    for (HWND owned : snapshot.owned)
        Notify(owned, WM_SHOWWINDOW, show ? TRUE : FALSE, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
}

void Minimize(HWND hwnd, const Snapshot& snapshot, int command)
{
    // Only SW_SHOWMINIMIZED activates. SW_MINIMIZE also hands activation to another window once
    // the window is iconic.
    const bool activate = command == SW_SHOWMINIMIZED;
    // An already iconic window is only shown, and activated if asked, in place.
    if (snapshot.iconic) {
        UINT flags = kInPlace | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE);
        if (!snapshot.visible)
            CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
        return;
    }
    ShowOwnedPopups(snapshot, false);
    if (!snapshot.visible)
        CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
    // A maximised window that is minimised remembers it, so a later restore maximises it again.
    SetPlacementStyle(hwnd, WS_MINIMIZE, WS_MAXIMIZE, snapshot.zoomed);
    UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | SWP_FRAMECHANGED | (activate ? 0 : SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, kIconicPosition, kIconicPosition, kIconicWidth, kIconicHeight, flags);
    if (command == SW_MINIMIZE)
        ActivateOther(hwnd);
}

void Maximize(HWND hwnd, const Snapshot& snapshot)
{
    RECT work{};
    // The work area is the default maximised rectangle. WM_GETMINMAXINFO may change ptMaxPosition
    // and ptMaxSize, and those values are what gets applied.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    MINMAXINFO info{};
    info.ptMaxPosition = POINT{work.left, work.top};
    info.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    CallProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!snapshot.visible)
        CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
    // Clearing restoreToMaximized means the next minimise records it afresh.
    SetPlacementStyle(hwnd, WS_MAXIMIZE, WS_MINIMIZE, false);
    SetWindowPos(hwnd, HWND_TOP, info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x, info.ptMaxSize.y,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    if (snapshot.iconic)
        ShowOwnedPopups(snapshot, true);
}

void Restore(HWND hwnd, const Snapshot& snapshot, bool activate)
{
    // A procedure that answers WM_QUERYOPEN with zero keeps the window minimised; nothing else
    // happens.
    if (snapshot.iconic && !CallProc(hwnd, WM_QUERYOPEN, 0, 0))
        return;
    // A window minimised from maximised goes back to maximised. Maximize also notifies owned
    // popups, because snapshot.iconic is set.
    if (snapshot.iconic && snapshot.restoreToMaximized) {
        Snapshot unzoomed = snapshot;
        Maximize(hwnd, unzoomed);
        return;
    }
    if (!snapshot.visible)
        CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
    SetPlacementStyle(hwnd, 0, WS_MINIMIZE | WS_MAXIMIZE, false);
    const RECT& normal = snapshot.normal;
    // Child windows, and restores without activation, neither activate nor change the z-order.
    UINT flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | (activate && !snapshot.child ? 0 : SWP_NOACTIVATE | SWP_NOZORDER);
    SetWindowPos(hwnd, HWND_TOP, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top, flags);
    if (snapshot.iconic)
        ShowOwnedPopups(snapshot, true);
}

void Show(HWND hwnd, const Snapshot& snapshot, bool activate)
{
    if (!snapshot.visible)
        CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
    UINT flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
    // Position and size never change here. Only a top-level window being activated is raised.
    if (!activate || snapshot.child)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
}

// The result is the visibility before the command, not after it.
BOOL ShowWindowOnOwner(HWND hwnd, int command)
{
    Snapshot snapshot;
    if (!TakeSnapshot(hwnd, snapshot)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    switch (command) {
    case SW_HIDE:
        // Hiding a window that is already hidden sends nothing and returns FALSE.
        if (!snapshot.visible)
            return FALSE;
        CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kInPlace | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: Minimize(hwnd, snapshot, command); break;
    case SW_SHOWMAXIMIZED: Maximize(hwnd, snapshot); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE: {
        bool activate = command != SW_SHOWNOACTIVATE;
        // Restore is used only when the window is minimised or maximised. Otherwise these commands
        // just show it.
        if (snapshot.iconic || snapshot.zoomed)
            Restore(hwnd, snapshot, activate);
        else
            Show(hwnd, snapshot, activate);
        break;
    }
    case SW_SHOW: Show(hwnd, snapshot, true); break;
    case SW_SHOWNA: Show(hwnd, snapshot, false); break;
    // An unknown command sets an error; the window is left untouched.
    default: SetLastError(ERROR_INVALID_SHOWWIN_COMMAND); return FALSE;
    }
    return snapshot.visible ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call. A call that changes nothing sends no
// WM_ENABLE.
BOOL EnableWindowOnOwner(HWND hwnd, BOOL enable)
{
    UserState& state = UserState::Instance();
    bool wasDisabled = false;
    HWND lostFocus = nullptr;
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (window->style & WS_DISABLED) != 0;
        // Example: enabling an enabled window gives false == false, so the call returns FALSE at
        // once.
        if (wasDisabled == !enable)
            return wasDisabled ? TRUE : FALSE;
        if (enable)
            window->style &= ~WS_DISABLED;
        else
            window->style |= WS_DISABLED;
        // A disabled window cannot keep the focus.
        if (!enable && window->queue->focus) {
            HWND focus = window->queue->focus;
            // Walks up from the focus window through its parents. The focus is dropped if it is
            // the window itself or one of its descendants.
            WindowRecord* walk = state.FindLocked(focus);
            while (walk && walk->hwnd != hwnd)
                walk = state.FindLocked(walk->parent);
            if (walk)
                lostFocus = focus;
        }
    }
    // SetFocus runs after the lock is released.
    if (lostFocus)
        SetFocus(nullptr);
    CallProc(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// Fills `rect` under the state lock: for the desktop the whole display, for a window `measure(state, window)`.
template <typename Measure>
BOOL MeasureWindow(HWND hwnd, RECT* rect, Measure&& measure)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // The desktop is not in the window table; its rectangle comes from the display size.
    if (hwnd == UserState::DesktopHandle()) {
        *rect = RECT{0, 0, state.display.width, state.display.height};
        return TRUE;
    }
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = measure(state, *window);
    return TRUE;
}

} // namespace

namespace os::user::internal {

// Tries placing the window at HWND_TOP with its owner group and compares the result with the
// current order; nothing is stored. Child and message-only windows always give false.
bool RaiseWouldMoveLocked(UserState& state, HWND hwnd)
{
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window || window->messageOnly || window->parent)
        return false;
    return OrderAfterPlacingLocked(state, hwnd, HWND_TOP, false) != state.topLevelOrder;
}

// window.rect is relative to the parent, so the offsets are added up the parent chain. Example: a
// child at left 10 in a parent at left 100 on the desktop gives x = 110.
POINT ClientOriginLocked(UserState& state, const WindowRecord& window)
{
    POINT origin{window.rect.left, window.rect.top};
    for (WindowRecord* parent = state.FindLocked(window.parent); parent; parent = state.FindLocked(parent->parent)) {
        origin.x += parent->rect.left;
        origin.y += parent->rect.top;
    }
    return origin;
}

// The client area is the whole window rectangle, since no frame is subtracted, and it is zero
// while minimised.
SIZE ClientSizeLocked(const WindowRecord& window)
{
    if (window.IsIconicFlag())
        return SIZE{0, 0};
    return SIZE{window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
}

} // namespace os::user::internal

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow(hwnd, rect, [](UserState& state, const WindowRecord& window) {
        POINT origin = ClientOriginLocked(state, window);
        return RECT{origin.x, origin.y, origin.x + (window.rect.right - window.rect.left),
                    origin.y + (window.rect.bottom - window.rect.top)};
    });
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow(hwnd, rect, [](UserState&, const WindowRecord& window) {
        SIZE size = ClientSizeLocked(window);
        return RECT{0, 0, size.cx, size.cy};
    });
}

// The client origin equals the window's screen origin here, so the window rectangle's top-left is
// the offset. A null point returns FALSE without setting an error.
BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    RECT rect{};
    if (!point || !GetWindowRect(hwnd, &rect))
        return FALSE;
    point->x += rect.left;
    point->y += rect.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    RECT rect{};
    if (!point || !GetWindowRect(hwnd, &rect))
        return FALSE;
    point->x -= rect.left;
    point->y -= rect.top;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // The desktop cannot be moved or shown.
    if (hwnd == UserState::DesktopHandle()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (flags & SWP_ASYNCWINDOWPOS) {
        std::shared_ptr<ThreadQueue> queue = QueueOfWindow(hwnd);
        if (!queue) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // From another thread the call is queued to the owner's thread, and the result is only
        // whether delivery succeeded, not whether the move did.
        if (queue->ThreadId() != GetCurrentThreadId()) {
            auto sent = std::make_shared<os::user::SentMessage>();
            UINT syncFlags = flags & ~SWP_ASYNCWINDOWPOS;
            sent->task = [=] { return SetWindowPosOnOwner(hwnd, insertAfter, x, y, cx, cy, syncFlags); };
            return queue->Deliver(std::move(sent)) ? TRUE : FALSE;
        }
        // On the owning thread an asynchronous request simply runs synchronously.
        flags &= ~SWP_ASYNCWINDOWPOS;
    }
    LRESULT result = FALSE;
    if (!RunOnOwner(hwnd, [&] { return SetWindowPosOnOwner(hwnd, insertAfter, x, y, cx, cy, flags); }, &result))
        return FALSE;
    return static_cast<BOOL>(result);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // No z-order change and no activation. SWP_NOREDRAW is added when repaint is FALSE.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
    return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

BOOL ShowWindow(HWND hwnd, int command)
{
    LRESULT result = FALSE;
    // The desktop is refused without setting an error.
    if (hwnd == UserState::DesktopHandle() || !RunOnOwner(hwnd, [&] { return ShowWindowOnOwner(hwnd, command); }, &result))
        return FALSE;
    return static_cast<BOOL>(result);
}

BOOL IsWindowVisible(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    if (hwnd == UserState::DesktopHandle())
        return TRUE;
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return FALSE;
    // Visible only if the window and every ancestor carry WS_VISIBLE.
    for (; window; window = state.FindLocked(window->parent)) {
        if (!window->IsVisibleFlag())
            return FALSE;
    }
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    LRESULT result = FALSE;
    if (!RunOnOwner(hwnd, [&] { return EnableWindowOnOwner(hwnd, enable); }, &result))
        return FALSE;
    return static_cast<BOOL>(result);
}

BOOL IsWindowEnabled(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    return window && window->IsIconicFlag() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    return window && window->IsZoomedFlag() ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd)
{
    // Unlike MoveWindow, no SWP_NOACTIVATE is passed, so raising may also activate the window.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Requires WS_EX_LAYERED and allows no flag bits beyond LWA_COLORKEY and LWA_ALPHA.
    if (!(window->exStyle & WS_EX_LAYERED) || (flags & ~(LWA_COLORKEY | LWA_ALPHA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Marks the values as set, so GetLayeredWindowAttributes fails until this has succeeded once.
    window->layeredAttributesSet = true;
    window->layeredKey = key;
    window->layeredAlpha = alpha;
    window->layeredFlags = flags;
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(window->exStyle & WS_EX_LAYERED) || !window->layeredAttributesSet) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each output pointer is optional; null ones are skipped.
    if (key)
        *key = window->layeredKey;
    if (alpha)
        *alpha = window->layeredAlpha;
    if (flags)
        *flags = window->layeredFlags;
    return TRUE;
}
