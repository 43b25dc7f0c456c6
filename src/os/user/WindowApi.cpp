// The window calls: classes, creation and destruction, window longs, relations, text and enumeration.

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"
#include "os/kernel/Thread.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::ThreadQueue;
using os::user::UserState;
using os::user::WindowClassRecord;
using os::user::WindowRecord;
using namespace os::user::internal;

namespace {

// The desktop handle comes from UserState rather than from a window record, so callers compare
// against it directly. CreateWindowExW and SetParent turn it into a null parent, and functions
// that find no parent report it back.
HWND Desktop()
{
    return UserState::DesktopHandle();
}

// Inserts a new top-level window at the top of its group: above every other window when topmost, else
// just below the topmost ones.
void InsertTopLevelLocked(UserState& state, const WindowRecord& window)
{
    // The caller must hold state.mutex, because both the order vector and FindLocked are used
    // directly. topLevelOrder runs from the top of the Z-order to the bottom, with topmost windows
    // first.
    auto& order = state.topLevelOrder;
    if (window.exStyle & WS_EX_TOPMOST) {
        order.insert(order.begin(), window.hwnd);
        return;
    }
    // The first window whose record lacks WS_EX_TOPMOST marks the end of the topmost group, and
    // handles with no record are passed over. If no normal window exists, find_if yields end() and
    // the new window goes last. Example: [T1, T2, N1] becomes [T1, T2, new, N1].
    auto firstNormal = std::find_if(order.begin(), order.end(), [&](HWND hwnd) {
        WindowRecord* other = state.FindLocked(hwnd);
        return other && !(other->exStyle & WS_EX_TOPMOST);
    });
    order.insert(firstNormal, window.hwnd);
}

// Returns a copy of the child list taken under the lock, so the caller can walk it while sending
// messages that may change the tree. An unknown handle yields an empty list.
std::vector<HWND> ChildrenOf(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    return window ? window->children : std::vector<HWND>{};
}

// Sends WM_DESTROY to a window before its children, depth first, without holding the lock, so
// handlers may call back in. Each child is marked Destroying before its own WM_DESTROY, so a
// DestroyWindow call from inside a handler returns TRUE at once instead of starting a second
// teardown.
void SendDestroyTree(HWND hwnd)
{
    CallProc(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : ChildrenOf(hwnd)) {
        {
            UserState& state = UserState::Instance();
            std::lock_guard lock(state.mutex);
            if (WindowRecord* window = state.FindLocked(child))
                window->phase = WindowRecord::Phase::Destroying;
        }
        SendDestroyTree(child);
    }
}

// Frees children before their parent, the reverse of SendDestroyTree's order, so the deepest
// windows get WM_NCDESTROY first.
void FreeTree(HWND hwnd)
{
    for (HWND child : ChildrenOf(hwnd))
        FreeTree(child);
    std::shared_ptr<ThreadQueue> queue = QueueOfWindow(hwnd);
    // Timers are killed and WM_NCDESTROY is sent only when the calling thread owns the window's
    // queue. From any other thread the record is still purged and unlinked, but without these two
    // steps.
    if (queue && queue->ThreadId() == GetCurrentThreadId()) {
        queue->KillTimersOf(hwnd);
        CallProc(hwnd, WM_NCDESTROY, 0, 0);
    }
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // The queue is reached through the record, so this step must come before UnlinkLocked removes
    // the record.
    if (WindowRecord* window = state.FindLocked(hwnd); window && window->queue) {
        window->queue->PurgeWindow(hwnd);
        // A loop of the thread that waits for its window's end (a modal loop) looks again.
        window->queue->NoteWindowGone();
    }
    state.UnlinkLocked(hwnd);
}

// Walks parent links upward from hwnd, so this is true only for strict descendants. A window is
// not its own descendant, owner links are not followed, and a null ancestor never matches because
// the loop stops at a null parent.
bool IsDescendantLocked(UserState& state, HWND ancestor, HWND hwnd)
{
    WindowRecord* window = state.FindLocked(hwnd);
    while (window && window->parent) {
        if (window->parent == ancestor)
            return true;
        window = state.FindLocked(window->parent);
    }
    return false;
}

// Appends descendants in preorder: each child, then that child's whole subtree, in the order of
// each children list. The starting window is not included, and an unknown handle appends nothing.
void CollectDescendantsLocked(UserState& state, HWND hwnd, std::vector<HWND>& out)
{
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return;
    for (HWND child : window->children) {
        out.push_back(child);
        CollectDescendantsLocked(state, child, out);
    }
}

// Works in three steps. It reads the old value under the lock, sends WM_STYLECHANGING unlocked so
// the handler may edit change.styleNew, then stores the possibly edited value and sends
// WM_STYLECHANGED. Any index other than GWL_STYLE is treated as the extended style. It returns the
// old value, or 0 if the window is gone at either locked step.
LONG_PTR ChangeStyle(HWND hwnd, int index, DWORD value)
{
    UserState& state = UserState::Instance();
    STYLESTRUCT change{};
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window)
            return 0;
        change.styleOld = index == GWL_STYLE ? window->style : window->exStyle;
    }
    change.styleNew = value;
    CallProc(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    {
        std::lock_guard lock(state.mutex);
        // Looked up again because the WM_STYLECHANGING handler ran without the lock and may have
        // destroyed the window.
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window)
            return 0;
        if (index == GWL_STYLE) {
            window->style = change.styleNew;
        } else {
            // Topmost state changes only through SetWindowPos, as in the system this stands in for.
            DWORD newStyle = (change.styleNew & ~WS_EX_TOPMOST) | (window->exStyle & WS_EX_TOPMOST);
            // Leaving the layered state forgets the layered attributes; taking it again starts afresh.
            if ((window->exStyle & WS_EX_LAYERED) && !(newStyle & WS_EX_LAYERED)) {
                window->layeredAttributesSet = false;
                window->layeredKey = 0;
                window->layeredAlpha = 0;
                window->layeredFlags = 0;
            }
            window->exStyle = newStyle;
            // Written back so that WM_STYLECHANGED reports the value actually stored. Example: if
            // the old exStyle had WS_EX_TOPMOST and styleNew lacks it, both the record and the
            // message keep the bit.
            change.styleNew = newStyle;
        }
    }
    CallProc(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    return static_cast<LONG_PTR>(change.styleOld);
}

// Reads the T at `index` of a window's extra bytes and, when `replacement` is given, writes it there; 0 with
// ERROR_INVALID_INDEX when the index is negative or a T does not fit there.
template <typename T>
T ExchangeExtraLocked(WindowRecord& window, int index, const T* replacement)
{
    // The sum is formed in size_t once the index is known to be non-negative, so it cannot
    // overflow int. Example: with 8 extra bytes, a 4-byte value fits at index 0 or 4 but not at 5,
    // since 5 + 4 > 8; an 8-byte value fits only at index 0.
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(T) > window.extraBytes.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    T old = 0;
    // memcpy allows any byte offset, so unaligned indices work. The old bytes are copied out
    // before the write, so the previous contents are what gets returned.
    std::memcpy(&old, window.extraBytes.data() + index, sizeof old);
    if (replacement)
        std::memcpy(window.extraBytes.data() + index, replacement, sizeof *replacement);
    return old;
}

// The 32-bit window longs kept in the extra bytes; a negative index fails before the window is looked up.
LONG ExchangeExtraLong(HWND hwnd, int index, const LONG* replacement)
{
    if (index < 0) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Only the 4 bytes of a LONG are read or written here; bytes next to them, including the rest
    // of a wider value stored at that offset, stay as they are.
    return ExchangeExtraLocked(*window, index, replacement);
}

} // namespace

namespace os::user::internal {

// Climbs parent links to the outermost window that still has a record. If a parent handle no
// longer resolves, it returns the last window found. A top-level window returns itself, an unknown
// hwnd gives null, and owners are not followed.
HWND TopLevelLocked(UserState& state, HWND hwnd)
{
    WindowRecord* window = state.FindLocked(hwnd);
    while (window && window->parent) {
        WindowRecord* parent = state.FindLocked(window->parent);
        if (!parent)
            break;
        window = parent;
    }
    return window ? window->hwnd : nullptr;
}

// Starts from hwnd's top-level window, so a child counts as owned by whatever owns its root. The
// 256-step cap ends the walk if owner links form a loop. Example: if A owns B and B owns C, asking
// whether A owns C checks C's owner B, then B's owner A, and returns true.
bool OwnsLocked(UserState& state, HWND owner, HWND hwnd)
{
    WindowRecord* window = state.FindLocked(TopLevelLocked(state, hwnd));
    for (int depth = 0; window && window->owner && depth < 256; ++depth) {
        if (window->owner == owner)
            return true;
        window = state.FindLocked(window->owner);
    }
    return false;
}

} // namespace os::user::internal

namespace {

// Moves `child` under `newParent` (none: to the top level) on the child's own thread. A visible window is
// hidden while it moves and shown again in its new place, with the position messages of both steps.
HWND SetParentOnOwner(HWND child, HWND newParent)
{
    UserState& state = UserState::Instance();
    bool visible = false;
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(child);
        if (!window || (newParent && !state.FindLocked(newParent))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Refuses a window as its own parent, or a new parent that is one of its descendants,
        // since either would turn the parent chain into a cycle.
        if (newParent == child || (newParent && IsDescendantLocked(state, child, newParent))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Already under the requested parent: nothing moves, and the current parent is returned,
        // with the desktop handle standing for none.
        if (window->parent == newParent)
            return newParent ? newParent : Desktop();
        visible = window->IsVisibleFlag();
    }
    // Hiding and showing keep position, size and Z-order and do not activate, so only visibility
    // changes.
    constexpr UINT kKeepPlace = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    if (visible)
        SetWindowPos(child, nullptr, 0, 0, 0, 0, kKeepPlace | SWP_HIDEWINDOW);
    HWND oldParent = nullptr;
    {
        std::lock_guard lock(state.mutex);
        // The hiding handlers may have destroyed either window or rearranged the tree meanwhile.
        WindowRecord* window = state.FindLocked(child);
        if (!window || (newParent && !state.FindLocked(newParent))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (newParent == child || (newParent && IsDescendantLocked(state, child, newParent))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        oldParent = window->parent;
        if (oldParent != newParent) {
            // A parent with no record means the window was top level, so it is removed from
            // topLevelOrder instead.
            if (WindowRecord* old = state.FindLocked(oldParent))
                std::erase(old->children, child);
            else
                std::erase(state.topLevelOrder, child);
            // The window keeps its coordinates, which from now on are relative to the new parent.
            window->parent = newParent;
            if (newParent) {
                WindowRecord* parentWindow = state.FindLocked(newParent);
                // Put at the front, so it becomes the first child, which is what
                // GetWindow(GW_CHILD) and GetTopWindow return.
                parentWindow->children.insert(parentWindow->children.begin(), child);
                // A child keeps no owner and can no longer be the foreground or active window, so
                // those references to it are cleared.
                window->owner = nullptr;
                if (state.foreground == child)
                    state.foreground = nullptr;
                if (window->queue && window->queue->active == child)
                    window->queue->active = nullptr;
            } else if (!window->messageOnly) {
                // Message-only windows are kept out of topLevelOrder, so EnumWindows and
                // FindWindowW never see them.
                InsertTopLevelLocked(state, *window);
            }
        }
    }
    // IsWindow is checked because the window may have been destroyed after the locked section
    // ended.
    if (visible && IsWindow(child))
        SetWindowPos(child, nullptr, 0, 0, 0, 0, kKeepPlace | SWP_SHOWWINDOW);
    // Returns the previous parent, or the desktop handle when it had none.
    return oldParent ? oldParent : Desktop();
}

} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    // Rejects a missing structure, a wrong cbSize, a missing window procedure, a name given as an
    // integer resource or as an empty string, and negative extra-byte counts.
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName) ||
        windowClass->lpszClassName[0] == L'\0' || windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // Classes are keyed by the upper-cased name, so names that differ only in letter case collide.
    // Registering "Edit" after "EDIT" fails with ERROR_CLASS_ALREADY_EXISTS.
    std::wstring key = os::kernel::ToUpper(windowClass->lpszClassName);
    if (state.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto record = std::make_shared<WindowClassRecord>();
    record->atom = state.NewAtomLocked();
    record->name = windowClass->lpszClassName;
    record->info = *windowClass;
    // Neither of the caller's string pointers is kept in the stored info; the name survives only
    // as the owned copy in record->name.
    record->info.lpszClassName = nullptr;
    record->info.lpszMenuName = nullptr;
    state.classes.emplace(key, record);
    return record->atom;
}

// The HINSTANCE argument is unused; the class is found by the className argument alone.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    auto record = state.FindClassLocked(className);
    if (!record) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // windowCount is raised by CreateWindowExW. A class with a nonzero count stays registered and
    // the call fails.
    if (record->windowCount > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // Erased by the stored name upper-cased, the same key RegisterClassExW built, not by the
    // caller's spelling.
    state.classes.erase(os::kernel::ToUpper(record->name));
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    auto record = state.FindClassLocked(className);
    // When the class is missing, ERROR_CLASS_DOES_NOT_EXIST is reported even if the output pointer
    // is also null.
    if (!record || !windowClass) {
        SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *windowClass = record->info;
    // The caller's own name pointer fills the field that was nulled at registration; lpszMenuName
    // stays null. The class atom is the return value.
    windowClass->lpszClassName = className;
    return record->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int bufferLength)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    // A valid window with a null buffer or a length of zero or less reports
    // ERROR_INSUFFICIENT_BUFFER.
    if (!window || !buffer || bufferLength <= 0) {
        SetLastError(window ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const std::wstring& name = window->windowClass->name;
    // Leaves room for the terminator. Example: a 6-character name with bufferLength 4 copies 3
    // characters and returns 3; with bufferLength 10 it copies all 6 and returns 6.
    int count = std::min<int>(static_cast<int>(name.size()), bufferLength - 1);
    std::wmemcpy(buffer, name.data(), static_cast<std::size_t>(count));
    buffer[count] = L'\0';
    return count;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    // The window is bound to the calling thread's queue. If CurrentQueue gives none, creation
    // fails with ERROR_NOT_ENOUGH_MEMORY.
    if (!self) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    UserState& state = UserState::Instance();
    // HWND_MESSAGE and the desktop both mean no parent. messageOnly remembers the first, so the
    // window stays out of topLevelOrder and is never shown.
    const bool messageOnly = parent == HWND_MESSAGE;
    if (messageOnly || parent == Desktop())
        parent = nullptr;
    auto window = std::make_shared<WindowRecord>();
    {
        std::lock_guard lock(state.mutex);
        auto windowClass = state.FindClassLocked(className);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // Checked after the mapping above, so WS_CHILD with HWND_MESSAGE or the desktop as parent
        // also fails.
        if ((style & WS_CHILD) && !parent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        if (parent && !state.FindLocked(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // CW_USEDEFAULT in x puts the window at 0,0 whatever y says. In width, height is ignored:
        // a child gets an empty size, while other windows get half the display in each direction,
        // for example 960 by 540 on a 1920 by 1080 display.
        if (x == CW_USEDEFAULT) {
            x = 0;
            y = 0;
        }
        if (width == CW_USEDEFAULT) {
            width = (style & WS_CHILD) ? 0 : state.display.width / 2;
            height = (style & WS_CHILD) ? 0 : state.display.height / 2;
        }
        window->hwnd = state.NewHandleLocked();
        window->windowClass = windowClass;
        window->queue = self;
        window->threadId = self->ThreadId();
        window->proc = windowClass->info.lpfnWndProc;
        // Windows start hidden and in the normal state; WS_VISIBLE is honoured by showing the window once it
        // has been created.
        window->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        // Child windows never keep WS_EX_TOPMOST.
        window->exStyle = (style & WS_CHILD) ? (exStyle & ~WS_EX_TOPMOST) : exStyle;
        window->instance = instance;
        // For a child, the menu argument is its control id; other windows get id 0.
        window->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        window->extraBytes.assign(static_cast<std::size_t>(windowClass->info.cbWndExtra), 0);
        // Negative sizes are clamped to zero. Example: x 10, y 20, width 100, height -5 gives {10,
        // 20, 110, 20}.
        window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        window->normalRect = window->rect;
        window->messageOnly = messageOnly;
        if (style & WS_CHILD) {
            window->parent = parent;
            WindowRecord* parentWindow = state.FindLocked(parent);
            parentWindow->children.insert(parentWindow->children.begin(), window->hwnd);
        } else {
            // A parent passed for a non-child window becomes its owner, lifted to that parent's
            // top-level window; no parent link is made.
            window->owner = parent ? TopLevelLocked(state, parent) : nullptr;
        }
        // The record is registered and counted against its class before any message is sent, so it
        // can already be found while WM_NCCREATE runs.
        state.windows.emplace(window->hwnd, window);
        ++windowClass->windowCount;
        if (!(style & WS_CHILD) && !messageOnly)
            InsertTopLevelLocked(state, *window);
    }
    HWND hwnd = window->hwnd;
    RECT rect = window->rect;
    // The fields follow CREATESTRUCTW order, with height, width, y and x in that order. It carries
    // the requested style and exStyle, including WS_VISIBLE, and the parent already mapped to
    // null.
    CREATESTRUCTW create{param,
                         instance,
                         menu,
                         parent,
                         rect.bottom - rect.top,
                         rect.right - rect.left,
                         rect.top,
                         rect.left,
                         static_cast<LONG>(style),
                         windowName,
                         className,
                         exStyle};
    // A zero result from WM_NCCREATE frees the window through FreeTree alone, so no WM_DESTROY is
    // sent, only WM_NCDESTROY.
    if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        FreeTree(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        std::lock_guard lock(state.mutex);
        // The phase becomes Alive only once WM_NCCREATE has succeeded.
        if (WindowRecord* record = state.FindLocked(hwnd))
            record->phase = WindowRecord::Phase::Alive;
    }
    // A WM_CREATE result of -1 takes the full DestroyWindow path, so both WM_DESTROY and
    // WM_NCDESTROY go out.
    if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A handler may destroy the window and still return success, in which case no handle is
    // returned.
    if (!IsWindow(hwnd))
        return nullptr;
    // WM_SIZE and WM_MOVE carry the clamped rectangle computed above, not the raw arguments.
    CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
    CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
    // Message-only windows are not shown, even when WS_VISIBLE was requested.
    if ((style & WS_VISIBLE) && !messageOnly)
        ShowWindow(hwnd, SW_SHOW);
    // Showing runs handlers that may destroy the window, so the handle is checked once more.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::vector<HWND> owned;
    bool visible = false;
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Only the thread recorded at creation may destroy the window; any other thread gets
        // ERROR_ACCESS_DENIED.
        if (window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A window already on its way out (a WM_DESTROY handler destroying it again) is left to that.
        if (window->phase == WindowRecord::Phase::Destroying)
            return TRUE;
        window->phase = WindowRecord::Phase::Destroying;
        visible = window->IsVisibleFlag();
        // Top-level windows owned by this window on the same thread are collected under the lock
        // and destroyed first, after the lock is released. Owned windows of other threads are not
        // destroyed here.
        for (HWND other : state.topLevelOrder) {
            WindowRecord* candidate = state.FindLocked(other);
            if (candidate && candidate->owner == hwnd && candidate->threadId == window->threadId)
                owned.push_back(other);
        }
    }
    for (HWND other : owned)
        DestroyWindow(other);

    // A visible window is hidden before teardown begins.
    if (visible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    ActivateOther(hwnd);

    HWND lostFocus = nullptr;
    {
        std::lock_guard lock(state.mutex);
        std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
        // Focus is cleared when it sits on the window or on any of its descendants. WM_KILLFOCUS
        // then goes to the window that held focus, after the lock is released.
        if (self && self->focus && (self->focus == hwnd || IsDescendantLocked(state, hwnd, self->focus))) {
            lostFocus = self->focus;
            self->focus = nullptr;
        }
    }
    if (lostFocus)
        CallProc(lostFocus, WM_KILLFOCUS, 0, 0);

    // WM_DESTROY reaches the whole tree, parents first, before any record is freed, so handlers
    // can still reach their children.
    SendDestroyTree(hwnd);
    FreeTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    // The desktop handle counts as a window even though FindLocked is never consulted for it.
    if (hwnd == Desktop())
        return TRUE;
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return state.FindLocked(hwnd) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // True only for strict descendants through parent links; neither owned windows nor the window
    // itself count.
    return IsDescendantLocked(state, parent, hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The process id reported is always the calling process's own.
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return window->threadId;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null procedure yields 0 instead of a call.
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
    // Gives the parent for a child window and the owner for a top-level one.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
    case GWLP_ID: return window->id;
    case GWLP_USERDATA: return window->userData;
    default: break;
    }
    // Any other index reads a full LONG_PTR from the extra bytes. A negative or out-of-range index
    // fails with ERROR_INVALID_INDEX.
    return ExchangeExtraLocked<LONG_PTR>(*window, index, nullptr);
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        LRESULT old = 0;
        // Style changes run on the window's own thread through RunOnOwner, because ChangeStyle
        // sends the style messages. If RunOnOwner fails, the call returns 0.
        if (!RunOnOwner(hwnd, [&] { return ChangeStyle(hwnd, index, static_cast<DWORD>(value)); }, &old))
            return 0;
        return old;
    }
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        // A null window procedure is refused, and the old one stays in place.
        if (value == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(window->proc);
        window->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_ID:
        old = window->id;
        window->id = value;
        return old;
    case GWLP_USERDATA:
        old = window->userData;
        window->userData = value;
        return old;
    case GWLP_HWNDPARENT: {
        // On a top-level window this changes the owner.
        HWND owner = reinterpret_cast<HWND>(value);
        // Refused for child windows, for an owner with no record, for the window itself, and for a
        // window it already owns, which would make the owner chain loop. Example: A owns B, so
        // setting B as A's owner fails because OwnsLocked(A, B) is true.
        if (window->parent || (owner && (!state.FindLocked(owner) || owner == hwnd || OwnsLocked(state, hwnd, owner)))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(window->owner);
        // The new owner is lifted to its top-level window. The value returned is the owner stored
        // before the change.
        window->owner = owner ? TopLevelLocked(state, owner) : nullptr;
        return old;
    }
    default: break;
    }
    // Any other index writes the full LONG_PTR into the extra bytes and returns what was there
    // before.
    return ExchangeExtraLocked(*window, index, &value);
}

LONG GetWindowLongW(HWND hwnd, int index)
{
    switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
    case GWL_ID:
    // Only these four indices read from the record, truncated to LONG. Every other index goes to
    // the extra bytes, where a negative one fails with ERROR_INVALID_INDEX.
    case GWL_USERDATA: return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
    default: break;
    }
    return ExchangeExtraLong(hwnd, index, nullptr);
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value)
{
    switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
        // Styles pass through DWORD so a negative LONG keeps its 32-bit pattern instead of being
        // sign-extended. Example: 0x80000000 stays 0x80000000 rather than becoming
        // 0xFFFFFFFF80000000.
        return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    case GWL_ID:
    // The id and user data are sign-extended to LONG_PTR.
    case GWL_USERDATA: return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
    default: break;
    }
    return ExchangeExtraLong(hwnd, index, &value);
}

HWND GetParent(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        // The desktop handle gets null without setting an error.
        if (hwnd != Desktop())
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (window->parent)
        return window->parent;
    // A top-level window reports its owner only when it has WS_POPUP; otherwise the result is
    // null.
    return (window->style & WS_POPUP) ? window->owner : nullptr;
}

HWND SetParent(HWND child, HWND newParent)
{
    // Passing the desktop means moving the window to the top level.
    if (newParent == Desktop())
        newParent = nullptr;
    LRESULT result = 0;
    // The tree changes on the child's own thread, which also receives the messages the change sends.
    if (!RunOnOwner(child, [&] { return reinterpret_cast<LRESULT>(SetParentOnOwner(child, newParent)); }, &result))
        return nullptr;
    return reinterpret_cast<HWND>(result);
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (relation == GW_OWNER)
        return window->parent ? nullptr : window->owner;
    if (relation == GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front();
    if (relation == GW_ENABLEDPOPUP) {
        // Scans top-level windows from the top of the Z-order down and returns the first visible,
        // enabled one owned directly by hwnd.
        for (HWND other : state.topLevelOrder) {
            WindowRecord* candidate = state.FindLocked(other);
            if (candidate && candidate->owner == hwnd && candidate->IsVisibleFlag() &&
                !(candidate->style & WS_DISABLED))
                return other;
        }
        return nullptr;
    }
    // Siblings are the parent's children, or topLevelOrder when there is no parent record. A
    // message-only window is in neither list, so NEXT and PREV give null while FIRST and LAST
    // still answer from topLevelOrder.
    const std::vector<HWND>* siblings = &state.topLevelOrder;
    if (WindowRecord* parent = state.FindLocked(window->parent))
        siblings = &parent->children;
    if (siblings->empty())
        return nullptr;
    auto it = std::find(siblings->begin(), siblings->end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT:
        if (it == siblings->end() || it + 1 == siblings->end())
            return nullptr;
        return *(it + 1);
    case GW_HWNDPREV:
        if (it == siblings->end() || it == siblings->begin())
            return nullptr;
        return *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT kind)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return nullptr;
    switch (kind) {
    // GA_PARENT stops at the top level: a top-level window reports the desktop.
    case GA_PARENT: return window->parent ? window->parent : Desktop();
    case GA_ROOT: return TopLevelLocked(state, hwnd);
    case GA_ROOTOWNER: {
        // Climbs to the top-level window, then follows owners as far as they resolve, capped at
        // 256 steps in case the links loop.
        WindowRecord* root = state.FindLocked(TopLevelLocked(state, hwnd));
        for (int depth = 0; root && root->owner && depth < 256; ++depth) {
            WindowRecord* owner = state.FindLocked(root->owner);
            if (!owner)
                break;
            root = owner;
        }
        return root ? root->hwnd : nullptr;
    }
    // Unknown kinds return null without setting an error.
    default: return nullptr;
    }
}

HWND GetDesktopWindow()
{
    return Desktop();
}

HWND GetTopWindow(HWND parent)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // Null or the desktop picks the first entry of topLevelOrder, the top of the Z-order.
    if (!parent || parent == Desktop())
        return state.topLevelOrder.empty() ? nullptr : state.topLevelOrder.front();
    WindowRecord* window = state.FindLocked(parent);
    return window && !window->children.empty() ? window->children.front() : nullptr;
}

HWND GetLastActivePopup(HWND hwnd)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return nullptr;
    WindowRecord* popup = state.FindLocked(window->lastActivePopup);
    // The recorded popup is returned only while it exists, is visible, is enabled and is owned by
    // hwnd; otherwise hwnd itself is returned.
    if (popup && popup->IsVisibleFlag() && !(popup->style & WS_DISABLED) && OwnsLocked(state, hwnd, popup->hwnd))
        return popup->hwnd;
    return hwnd;
}

namespace {

// Calls back for each window of a list taken under the lock, skipping windows destroyed since; the callback
// runs without the lock, so it may create or destroy windows itself. FALSE once the callback stops it.
BOOL CallForEachWindow(const std::vector<HWND>& windows, WNDENUMPROC callback, LPARAM lParam)
{
    for (HWND hwnd : windows) {
        // IsWindow takes the lock for each window, so every check sees changes made by earlier
        // callbacks.
        if (IsWindow(hwnd) && !callback(hwnd, lParam))
            return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> windows;
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        // Copied so the callbacks run over a snapshot. Windows created during enumeration are not
        // visited.
        windows = state.topLevelOrder;
    }
    return CallForEachWindow(windows, callback, lParam);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> windows;
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        for (HWND hwnd : state.topLevelOrder) {
            if (state.FindLocked(hwnd)->threadId == threadId)
                windows.push_back(hwnd);
        }
    }
    // A thread with no top-level windows gives FALSE without any callback, and child windows are
    // never included.
    if (windows.empty())
        return FALSE;
    return CallForEachWindow(windows, callback, lParam);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> windows;
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        // Covers all descendants in preorder, not just direct children. An unknown parent gives
        // TRUE with no callbacks.
        CollectDescendantsLocked(state, parent, windows);
    }
    return CallForEachWindow(windows, callback, lParam);
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    std::shared_ptr<WindowClassRecord> wanted;
    // An unregistered class name ends the search at once. A null class or a null name matches any
    // window.
    if (className) {
        wanted = state.FindClassLocked(className);
        if (!wanted)
            return nullptr;
    }
    // Searches top-level windows only, from the top of the Z-order, and returns the first match.
    for (HWND hwnd : state.topLevelOrder) {
        WindowRecord* window = state.FindLocked(hwnd);
        if (wanted && window->windowClass != wanted)
            continue;
        // Window text must match exactly, including letter case.
        if (windowName && window->text != windowName)
            continue;
        return hwnd;
    }
    return nullptr;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd) || hwnd == Desktop()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text is set by sending WM_SETTEXT, so the window procedure decides what is stored, and
    // its result becomes the return value.
    return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int bufferLength)
{
    if (!buffer || bufferLength <= 0)
        return 0;
    // The buffer starts empty, so it holds a valid string even if the procedure writes nothing.
    // The count returned is whatever WM_GETTEXT answers.
    buffer[0] = L'\0';
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(bufferLength),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd)
{
    // The length comes from WM_GETTEXTLENGTH, so the window procedure decides it.
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
